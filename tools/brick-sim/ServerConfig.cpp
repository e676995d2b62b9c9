#include "ServerConfig.h"

#include "link/Bodies.h"
#include "link/LinkSettings.h"
#include "link/LocalKey.h"
#include "link/SocketDir.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

namespace brickSim {

namespace {
bool keyFits(const QByteArray& key, const QString& from, QString* error)
{
    if (key.size() <= dravik::link::kMaxKey)
        return true;
    *error = QStringLiteral("%1: der Schlüssel ist %2 Bytes lang; eine Verbindung trägt höchstens %3, so könnte "
                            "sich niemand verbinden.")
                 .arg(from)
                 .arg(key.size())
                 .arg(dravik::link::kMaxKey);
    return false;
}

bool loadKey(QByteArray* key, QString* error)
{
    const QByteArray env = qgetenv("DRAVIK_LINK_KEY");
    if (!env.isEmpty()) {
        if (!dravik::link::decodeStrictText(env)) {
            *error = QStringLiteral("DRAVIK_LINK_KEY ist kein gültiger UTF-8-Text (ungültige Bytes oder ein "
                                    "Byte-Order-Zeichen am Anfang).");
            return false;
        }
        *key = env;
        return keyFits(env, QStringLiteral("DRAVIK_LINK_KEY"), error);
    }
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/Dravik/brick-sim.conf");
    if (!QFileInfo::exists(path))
        return true;
    if (const QString problem = dravik::link::LinkSettings::textProblem(path); !problem.isEmpty()) {
        *error = problem;
        return false;
    }
    QSettings file(path, QSettings::IniFormat);
    if (!file.contains(QStringLiteral("server/key")))
        return true;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 077) != 0) {
        *error = QStringLiteral("%1 enthält einen Schlüssel und ist für andere lesbar; bitte mit „chmod 600“ schützen.")
                     .arg(path);
        return false;
    }
    const QVariant v = file.value(QStringLiteral("server/key"));
    if (v.typeId() == QMetaType::QStringList) {
        *error = QStringLiteral("%1: der Schlüssel enthält ein Komma; bitte in Anführungszeichen setzen.").arg(path);
        return false;
    }
    *key = v.toString().toUtf8();
    return keyFits(*key, path, error);
}
} // namespace

bool ServerConfig::parse(const QStringList& arguments, QString* error, bool* help)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Virtueller Baustein, über die Baustein-Verbindung erreichbar."));
    const QCommandLineOption socketOpt(QStringLiteral("socket"), QStringLiteral("Lokaler Socket."), QStringLiteral("PATH"));
    const QCommandLineOption serialOpt(QStringLiteral("serial"), QStringLiteral("Serielle Schnittstelle."),
                                       QStringLiteral("DEVICE"));
    const QCommandLineOption baudOpt(QStringLiteral("baud"), QStringLiteral("Baudrate."), QStringLiteral("N"));
    const QCommandLineOption tcpOpt(QStringLiteral("tcp"), QStringLiteral("Über TCP bedienen."));
    const QCommandLineOption listenOpt(QStringLiteral("listen"), QStringLiteral("Adresse für TCP."),
                                       QStringLiteral("ADDR"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("TCP-Port."), QStringLiteral("N"));
    const QCommandLineOption idleOpt(QStringLiteral("idle-exit"),
                                     QStringLiteral("Nach so vielen Sekunden ohne Verbindung enden."),
                                     QStringLiteral("SECONDS"));
    const QCommandLineOption queryOpt(QStringLiteral("query"), QStringLiteral("Zustand eines laufenden Servers ausgeben."));
    const QCommandLineOption helpOpt(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                     QStringLiteral("Diese Hilfe."));
    p.addOptions({socketOpt, serialOpt, baudOpt, tcpOpt, listenOpt, portOpt, idleOpt, queryOpt, helpOpt});
    if (!p.parse(arguments)) {
        *error = p.errorText();
        return false;
    }
    if (p.isSet(helpOpt)) {
        *help = true;
        *error = p.helpText();
        return false;
    }
    if (!p.positionalArguments().isEmpty()) {
        *error = QStringLiteral("Unerwartetes Argument: %1").arg(p.positionalArguments().first());
        return false;
    }
    const int modes = int(p.isSet(serialOpt)) + int(p.isSet(tcpOpt)) + int(p.isSet(queryOpt));
    if (modes > 1) {
        *error = QStringLiteral("--serial, --tcp und --query schließen einander aus.");
        return false;
    }
    mode = p.isSet(queryOpt) ? Mode::Query : p.isSet(serialOpt) ? Mode::Serial : p.isSet(tcpOpt) ? Mode::Tcp : Mode::Local;
    socketPath = p.isSet(socketOpt) ? p.value(socketOpt) : dravik::link::defaultSocketPath();
    if (socketPath.isEmpty()) {
        *error = QStringLiteral("--socket braucht einen Pfad.");
        return false;
    }
    const auto number = [&](const QCommandLineOption& o, long lo, long hi, long* out) {
        bool ok = false;
        const long v = p.value(o).toLong(&ok);
        if (!ok || v < lo || v > hi) {
            *error = QStringLiteral("--%1 %2: erwartet wird eine Zahl von %3 bis %4.")
                         .arg(o.names().first(), p.value(o))
                         .arg(lo)
                         .arg(hi);
            return false;
        }
        *out = v;
        return true;
    };
    long v = 0;
    serial.device = p.value(serialOpt);
    if (p.isSet(baudOpt)) {
        if (!number(baudOpt, 1, 4000000, &v))
            return false;
        serial.baud = static_cast<qint32>(v);
    }
    if (p.isSet(portOpt)) {
        if (!number(portOpt, 0, 65535, &v))
            return false;
        port = static_cast<quint16>(v);
    }
    if (p.isSet(idleOpt)) {
        if (!number(idleOpt, 1, 86400, &v))
            return false;
        idleExitS = static_cast<int>(v);
    }
    if (p.isSet(listenOpt)) {
        if (!listen.setAddress(p.value(listenOpt))) {
            *error = QStringLiteral("--listen %1 ist keine IP-Adresse.").arg(p.value(listenOpt));
            return false;
        }
    }
    if (!loadKey(&key, error))
        return false;
    // TCP always needs a key; on loopback this user's own client finds a made one.
    if (mode == Mode::Tcp && key.isEmpty() && listen.isLoopback()) {
        const auto made = dravik::link::serverLocalKey(error);
        if (!made)
            return false;
        key = *made;
    }
    return true;
}

} // namespace brickSim
