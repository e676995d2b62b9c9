/*
 * Builds the connection settings in two layers: the stored bytes are decoded first, then the
 * values of an INI file are laid over them. load() runs fromBytes() and then applyFile(), which
 * lets textProblem() check the file before QSettings parses it. Problems are collected by
 * addError() into one text while reading goes on where it can, and a kind, baud or port that fails
 * its check leaves the earlier value standing. The last methods derive what a connection needs,
 * working out defaults when asked.
 */
#include "link/LinkSettings.h"

#include "common/RegularFile.h"
#include "link/Bodies.h"
#include "link/LocalKey.h"
#include "link/SocketDir.h"
#include "link/TcpTransport.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

namespace dravik::link {

namespace {
constexpr int kSettingsBytes = LinkSettingsWords::kSize;
constexpr int kPersistedBytes = PersistedWords::kSize;
constexpr int kSettingsOffset = PersistedWords::kSettingsOffset;
constexpr qint64 kMaxSettingsBytes = 64 * 1024;  // a few lines; anything larger is not a settings file

// The keys of the settings file's [link] group; anything else is a mistake to report,
// not to ignore (a misspelt device would silently fall back to the default one).
const QStringList kFileKeys{QStringLiteral("kind"), QStringLiteral("socket"), QStringLiteral("device"),
                            QStringLiteral("baud"),  QStringLiteral("host"),   QStringLiteral("port"),
                            QStringLiteral("key"),  QStringLiteral("scene")};
} // namespace

// Appends instead of replacing, so several problems reach the user as one line of sentences. The
// first non-empty text also turns valid() false, and nothing here clears it again.
void LinkSettings::addError(const QString& text)
{
    if (!m_error.isEmpty())
        m_error += QLatin1Char(' ');
    m_error += text;
}

// The link type is written unchecked; fromBytes() is where an unknown one gets reported.
QByteArray LinkSettings::toBytes(quint16 comPortNo, quint16 linkType, quint16 pBrick)
{
    LinkSettingsWords words;
    words.comPortNo = comPortNo;
    words.linkType = linkType;
    words.pBrick = pBrick;
    return words.toBytes();
}

// The length alone decides how the bytes are read: the whole persisted block is cut down to its
// settings part, and a block of just the settings size is taken as it is. Empty input yields the
// defaults without an error, while another length, say 15, yields the defaults with one.
LinkSettings LinkSettings::fromBytes(const QByteArray& bytes)
{
    LinkSettings s;
    QByteArray ten;
    if (bytes.size() == kPersistedBytes)
        ten = bytes.mid(kSettingsOffset, kSettingsBytes);
    else if (bytes.size() == kSettingsBytes)
        ten = bytes;
    else if (!bytes.isEmpty()) {
        s.addError(QStringLiteral("Die gespeicherten Verbindungseinstellungen sind beschädigt (%1 statt %2 Bytes).")
                       .arg(bytes.size())
                       .arg(kSettingsBytes));
        return s;
    }
    if (ten.isEmpty())
        return s;
    const auto words = LinkSettingsWords::read(ten);
    s.comPortNo = words.comPortNo;
    const quint16 linkType = words.linkType;
    s.pBrick = words.pBrick;
    // Checked before the cast, so that kind never holds a value outside the enum. A stored 3
    // becomes Tcp; a stored 7 keeps the default Local and records an error, though the port number
    // and brick read above stay.
    if (linkType <= static_cast<quint16>(LinkKind::Tcp))
        s.kind = static_cast<LinkKind>(linkType);
    else
        s.addError(QStringLiteral("Die gespeicherte Verbindungsart %1 ist unbekannt (0 seriell, 1 lokal, 2 virtuell, "
                                  "3 TCP).")
                       .arg(linkType));
    return s;
}

QString LinkSettings::settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Dravik/brick.conf");
}

// The order matters: the file is applied second so that its values win. Damaged bytes do not stop
// the file from being read, and errors of both steps add up.
LinkSettings LinkSettings::load(const QByteArray& settingsBytes)
{
    LinkSettings s = fromBytes(settingsBytes);
    s.applyFile(settingsFilePath());
    return s;
}

QString LinkSettings::fileProblem(const QString& path)
{
    // A missing file is no problem, since the settings file is optional.
    const dravik::Result<dravik::FileContents> file = dravik::readRegularFile(path, kMaxSettingsBytes, dravik::FollowLinks::Yes);
    if (file.ok() || file.value.missing)
        return {};
    return QStringLiteral("Die Einstellungsdatei %1 ist %2.").arg(path, file.description);
}

QString LinkSettings::textProblem(const QString& path)
{
    const dravik::Result<dravik::FileContents> file = dravik::readRegularFile(path, kMaxSettingsBytes, dravik::FollowLinks::Yes);
    if (file.value.missing)
        return {};  // the settings reader says so
    if (!file.ok())
        return QStringLiteral("Die Einstellungsdatei %1 ist %2.").arg(path, file.description);
    // Decoded from the bytes just read, before QSettings sees the file, so that a faulty encoding
    // is reported instead of being altered unnoticed.
    const auto text = decodeStrictText(file.value.bytes);
    if (!text)
        return notStrictTextError(path);
    // The reader drops a byte-order mark at the start of a value without a word.
    if (text->contains(QChar(0xFEFF)))
        return QStringLiteral("%1 enthält ein Byte-Order-Zeichen (U+FEFF); bitte ohne speichern.").arg(path);
    return {};
}

void LinkSettings::applyFile(const QString& path)
{
    // exists() follows links and is false for a dangling one; the second test keeps such a link
    // from passing as no file at all.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return;
    // A problem here rejects the whole file, so the values set before this call remain untouched.
    if (const QString problem = textProblem(path); !problem.isEmpty()) {
        addError(problem);
        return;
    }
    QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError) {
        addError(QStringLiteral("Die Einstellungsdatei %1 lässt sich nicht lesen.").arg(path));
        return;
    }
    // Runs before beginGroup(), as allKeys() would then list that group alone and miss stray keys
    // elsewhere. "link/baud" is cut to "baud" and found; a key outside [link] gives an empty name,
    // which is not in the list, and is reported. Known keys are still applied after such an error.
    for (const QString& k : file.allKeys()) {
        const QString inLink = k.startsWith(QLatin1String("link/")) ? k.mid(5) : QString();
        if (!kFileKeys.contains(inLink))
            addError(QStringLiteral("%1: der Schlüssel „%2“ ist unbekannt; erlaubt sind in [link]: %3.")
                         .arg(path, k.startsWith(QLatin1String("link/")) ? QStringLiteral("[link] ") + inLink : k,
                              kFileKeys.join(QStringLiteral(", "))));
    }
    file.beginGroup(QStringLiteral("link"));
    // An unquoted INI value with a comma reads back as a trimmed list: the text as
    // written is lost, so say so rather than guess.
    const auto text = [&](const char* name) {
        const QVariant v = file.value(QLatin1String(name));
        if (v.typeId() == QMetaType::QStringList) {
            addError(QStringLiteral("%1: der Wert von %2 enthält ein Komma; bitte in Anführungszeichen setzen.")
                         .arg(path, QLatin1String(name)));
            // The empty text goes on to the caller like a written empty value: a socket path with
            // an unquoted comma falls back to the default path, but the recorded error makes the
            // settings invalid.
            return QString();
        }
        return v.toString().trimmed();
    };
    const auto has = [&](const char* name) { return file.contains(QLatin1String(name)); };

    if (has("kind")) {
        const QString k = text("kind").toLower();
        if (k == QLatin1String("serial")) kind = LinkKind::Serial;
        else if (k == QLatin1String("local")) kind = LinkKind::Local;
        else if (k == QLatin1String("virtual")) kind = LinkKind::Virtual;
        else if (k == QLatin1String("tcp")) kind = LinkKind::Tcp;
        else
            addError(QStringLiteral("%1: kind=%2 ist unbekannt; erlaubt sind serial, local, virtual, tcp.")
                         .arg(path, k));
    }
    if (has("scene")) {
        scene = text("scene");
        // Set only along with a scene from this file, so a relative scene path does not depend on
        // the process's working directory.
        sceneBaseDir = QFileInfo(path).absolutePath();
    }
    if (has("socket"))
        socketPath = text("socket");
    if (has("device"))
        device = text("device");
    if (has("baud")) {
        bool ok = false;
        const int b = text("baud").toInt(&ok);
        // Text that is no number, zero, negatives and rates above 4000000 are refused, and baud
        // keeps its earlier value.
        if (ok && b > 0 && b <= 4000000)
            baud = b;
        else
            addError(QStringLiteral("%1: baud=%2 ist keine gültige Baudrate.").arg(path, text("baud")));
    }
    if (has("host")) {
        host = text("host");
        if (host.isEmpty())
            addError(QStringLiteral("%1: host ist leer.").arg(path));
    }
    if (has("port")) {
        bool ok = false;
        const uint p = text("port").toUInt(&ok);
        // The range is tested on the wider type before narrowing: 65536 would otherwise turn into
        // port 0.
        if (ok && p >= 1 && p <= 65535)
            port = static_cast<quint16>(p);
        else
            addError(QStringLiteral("%1: port=%2 ist keine gültige Portnummer (1 bis 65535).").arg(path, text("port")));
    }
    if (has("key")) {
        // A key that others can read is no secret: refuse it rather than send it.
        struct stat st {};
        // stat() follows links, so the mode of the real file counts. The mask covers all group and
        // other bits, not just reading: 0640 leaves 040 and the key is refused, 0600 leaves 0. The
        // length limit below counts UTF-8 bytes, so an umlaut takes two.
        if (::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 077) != 0)
            addError(QStringLiteral("%1 enthält einen Schlüssel und ist für andere lesbar; bitte mit „chmod 600“ "
                                    "schützen.")
                         .arg(path));
        else if (const QByteArray k = text("key").toUtf8(); k.size() > kMaxKey)
            addError(QStringLiteral("%1: der Schlüssel ist %2 Bytes lang; eine Verbindung trägt höchstens %3.")
                         .arg(path)
                         .arg(k.size())
                         .arg(kMaxKey));
        else
            key = k;
    }
    file.endGroup();
}

// A configured key is returned for every kind and host. Without one, the local key is looked up
// only for TCP to a loopback host, and if there is none the result is empty.
QByteArray LinkSettings::helloKey() const
{
    if (!key.isEmpty() || kind != LinkKind::Tcp || !isLoopbackHost(host))
        return key;  // the local key never goes to another machine
    return clientLocalKey().value_or(QByteArray());
}

QString LinkSettings::serialDevice() const
{
    // The port number is used without a shift: 1 gives /dev/ttyS1, and the default 0 gives
    // /dev/ttyS0.
    return device.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(comPortNo) : device;
}

QString LinkSettings::localSocketPath() const
{
    return socketPath.isEmpty() ? defaultSocketPath() : socketPath;
}

} // namespace dravik::link
