/*
 * Turns the command line, the DRAVIK_LINK_KEY variable and the settings file into the fields of a
 * ServerConfig. parse() first calls parseArguments(), which settles the mode and checks each
 * value, and then fills in key, scene and seed from the settings; a scene or seed given as an
 * option wins. Last, TCP on loopback without a key gets a local one. The first error ends the work
 * and comes back with a German text; fields set before it stay set, so the result is of use only
 * after success.
 */
#include "ServerConfig.h"

#include "link/Bodies.h"
#include "link/LinkSettings.h"
#include "link/LocalKey.h"
#include "link/SocketDir.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

namespace brickSim {

using Failure = dravik::Result<>;

namespace {
QString settingsPath()
{
    // On Linux this is usually ~/.config/Dravik/brick-sim.conf.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Dravik/brick-sim.conf");
}

// Checked at the start, so that an overlong key ends in one clear error here and not in
// connections that fail later. A key of exactly kMaxKey bytes still fits, and an empty one passes.
// Failure is a Result<>, so it carries success as well.
Failure keyFits(const QByteArray& key, const QString& from)
{
    if (key.size() <= dravik::link::kMaxKey)
        return dravik::success();
    return Failure::failure(QStringLiteral("%1: der Schlüssel ist %2 Bytes lang; eine Verbindung trägt höchstens %3, so könnte "
                                           "sich niemand verbinden.")
                                .arg(from)
                                .arg(key.size())
                                .arg(dravik::link::kMaxKey));
}

// The key: DRAVIK_LINK_KEY, else [server] key of the settings file at `path`
// (`file`: nullptr where there is none).
Failure loadKey(const QSettings* file, const QString& path, QByteArray* key)
{
    const QByteArray env = qgetenv("DRAVIK_LINK_KEY");
    // An empty variable counts as not set. One with content ends the search: the file's key and
    // the checks on it below are then not reached.
    if (!env.isEmpty()) {
        // The decoding serves as a check only; the key is the variable's bytes as they are.
        if (!dravik::link::decodeStrictText(env))
            return Failure::failure(dravik::link::notStrictTextError(QStringLiteral("DRAVIK_LINK_KEY")));
        *key = env;
        return keyFits(env, QStringLiteral("DRAVIK_LINK_KEY"));
    }
    // No key is not an error here; what that means depends on the mode, which parse() looks at
    // afterwards.
    if (!file)
        return dravik::success();
    if (const QString problem = dravik::link::LinkSettings::textProblem(path); !problem.isEmpty())
        return Failure::failure(problem);
    // Asked before the permissions, so a settings file without a key may be readable by others.
    if (!file->contains(QStringLiteral("server/key")))
        return dravik::success();
    struct stat st {};
    // Any right for group or others is refused: mode 0640 leaves 040 under the mask, mode 0600
    // leaves 0.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 077) != 0) {
        return Failure::failure(
            QStringLiteral("%1 enthält einen Schlüssel und ist für andere lesbar; bitte mit „chmod 600“ schützen.")
                .arg(path));
    }
    const QVariant v = file->value(QStringLiteral("server/key"));
    // QSettings reads an unquoted comma in an INI value as a list: key=ab,cd arrives as the two
    // texts ab and cd, and toString() would make an empty key of them. In quotes it stays one
    // text.
    if (v.typeId() == QMetaType::QStringList) {
        return Failure::failure(
            QStringLiteral("%1: der Schlüssel enthält ein Komma; bitte in Anführungszeichen setzen.").arg(path));
    }
    *key = v.toString().toUtf8();
    return keyFits(*key, path);
}

// The scene named in the settings file, if any; a relative path is taken from the file's folder.
bool loadScene(const QSettings* file, const QString& path, QString* scene, QString* baseDir)
{
    // The outputs are written only when the result is true, so without a named scene the caller's
    // default stays.
    if (!file)
        return false;
    const QString named = file->value(QStringLiteral("server/scene")).toString();
    // An empty entry counts as no entry.
    if (named.isEmpty())
        return false;
    *scene = named;
    *baseDir = QFileInfo(path).absolutePath();
    return true;
}

// An option's name as typed: one dash for a letter, two for a word.
QString dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

QString optionNames(const QCommandLineOption& o)
{
    // Gives for example "-h, --help" or "--scene SZENE".
    QStringList names;
    for (const QString& n : o.names())
        names << dashed(n);
    QString s = names.join(QStringLiteral(", "));
    if (!o.valueName().isEmpty())
        s += QLatin1Char(' ') + o.valueName();
    return s;
}

// QCommandLineParser's own help and errors are English: ours are built from the same options.
QString helpText(const QList<QCommandLineOption>& options)
{
    QString s = QStringLiteral(
        "Aufruf: brick-sim [Optionen]\n"
        "Ein virtueller Baustein in einer simulierten Welt, über die Baustein-Verbindung erreichbar.\n"
        "Wo ein Bildschirm ist, zeigt ein Fenster die Szene, das Fahrzeug und den Zustand des Bausteins;\n"
        "mit --headless (oder ohne Bildschirm) läuft er ohne Fenster.\n\nOptionen:\n");
    // The widest name column is measured first so that the descriptions line up.
    qsizetype width = 0;
    for (const auto& o : options)
        width = std::max(width, optionNames(o).size());
    // A negative field width makes arg() pad on the right: with a width of 12, "--port N" gets
    // four spaces after it.
    for (const auto& o : options)
        s += QStringLiteral("  %1  %2\n").arg(optionNames(o), -int(width)).arg(o.description());
    s += QStringLiteral("\nEinstellungen in %1, Gruppe [server]: scene (wie --scene), key (der Schlüssel für TCP);\n"
                        "Gruppe [world]: seed (wie --seed).\n")
             .arg(settingsPath());
    return s;
}

// Call only after p.parse() has failed. The kind of fault is told by the start of Qt's English
// text, so a translated text would end at the general message below.
QString parseError(const QCommandLineParser& p)
{
    if (!p.unknownOptionNames().isEmpty()) {
        return QStringLiteral("unbekannte Option „%1“.").arg(dashed(p.unknownOptionNames().first()));
    }
    // The only other faults: a value missing after an option, or one given to an option without.
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    // The option stands in single quotes in Qt's text: "Missing value after '--port'." yields
    // --port.
    const QString raw = p.errorText();
    const QString option = quoted.match(raw).captured(1);
    if (raw.startsWith(QLatin1String("Missing value")))
        return QStringLiteral("nach „%1“ fehlt der Wert.").arg(option);
    if (raw.startsWith(QLatin1String("Unexpected value")))
        return QStringLiteral("„%1“: diese Option nimmt keinen Wert.").arg(option);
    return QStringLiteral("fehlerhafte Angabe bei „%1“.").arg(option);
}
} // namespace

// The short form that parse() adds to errors in the arguments. Unlike helpText() it is written by
// hand, so a new option does not appear here by itself.
QString ServerConfig::usage()
{
    return QStringLiteral(
        "Aufruf: brick-sim [--headless] [--scene SZENE] [--tempo N] [--socket PFAD | --serial GERÄT [--baud N]\n"
        "                  | --tcp [--listen ADRESSE] [--port N]] [--idle-exit SEKUNDEN]\n"
        "        brick-sim --query [--socket PFAD]\n"
        "        brick-sim --replay DATEI [--export-csv DATEI] [--export-svg DATEI] [--export-png DATEI]\n"
        "        brick-sim --runs N (--program-file DATEI | --slot N) [--scene SZENE] [--seed N]\n"
        "        brick-sim --print-pdf DATEI [--scene SZENE] [--page A4|A3|Letter]\n"
        "Alle Optionen zeigt „brick-sim --help“.");
}

// The first argument is taken to be the program's name, as QCommandLineParser expects. Command
// line before settings is a fixed order: which settings still count depends on what was given
// there.
Failure ServerConfig::parse(const QStringList& arguments)
{
    bool sceneGiven = false;
    // The usage is added to errors in the arguments only; errors from the settings file below come
    // without it.
    if (const Failure parsed = parseArguments(arguments, &sceneGiven); !parsed.ok())
        return Failure::fault(parsed.status, parsed.description + QLatin1Char('\n') + usage());
    // Returns before the settings file is touched, so a faulty one cannot keep the help from being
    // shown.
    if (mode == Mode::Help || mode == Mode::Version)
        return dravik::success();
    // The settings file is read once, for the key and the scene.
    const QString path = settingsPath();
    std::unique_ptr<QSettings> file;
    // exists() follows links and says no for one whose target is gone. Asking for the link as well
    // sends that case to fileProblem() instead of treating it as having no settings.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        // Asked first because QSettings reports a file it cannot read only through its status,
        // while its values simply look absent.
        if (const QString problem = dravik::link::LinkSettings::fileProblem(path); !problem.isEmpty())
            return Failure::failure(problem);
        file = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    // Runs in every mode but help and version, so an unusable key stops a query or a replay too.
    if (const Failure loaded = loadKey(file.get(), path, &key); !loaded.ok())
        return loaded;
    // Skipped when --scene was given; sceneFromSettings then keeps its default.
    if (!sceneGiven)
        sceneFromSettings = loadScene(file.get(), path, &scene, &sceneBaseDir);
    if (!seedGiven && file && file->contains(QStringLiteral("world/seed"))) {
        bool ok = false;
        const qlonglong v = file->value(QStringLiteral("world/seed")).toString().toLongLong(&ok);
        // The range of the 32-bit seed: 4294967295 is taken, while 4294967296, -1 and text that is
        // no number are refused. seedGiven stays as it was, since it stands for the option alone.
        if (!ok || v < 0 || v > 0xFFFFFFFFll)
            return Failure::failure(QStringLiteral("%1: [world] seed=%2: erwartet wird eine Zahl von 0 bis 4294967295.")
                                        .arg(path, file->value(QStringLiteral("world/seed")).toString()));
        seed = static_cast<std::uint32_t>(v);
    }
    // TCP always needs a key; on loopback this user's own client finds a made one.
    if (mode == Mode::Tcp && key.isEmpty() && listen.isLoopback()) {
        const auto made = dravik::link::serverLocalKey();
        // made holds a key or a failure; as<NoValue>() passes the failure on in this function's
        // own type.
        if (!made.ok())
            return made.as<dravik::NoValue>();
        key = made.value;
    }
    return dravik::success();
}

// Works in stages: declare the options, answer help and version, settle the mode, refuse options
// that do not fit it, then read the values. Each stage relies on the one before, so a value is
// read only once its option is known to fit the checks above.
Failure ServerConfig::parseArguments(const QStringList& arguments, bool* sceneGiven)
{
    QCommandLineParser p;
    const QCommandLineOption socketOpt(QStringLiteral("socket"), QStringLiteral("Lokaler Socket (sonst der übliche Ort)."),
                                       QStringLiteral("PFAD"));
    const QCommandLineOption serialOpt(QStringLiteral("serial"), QStringLiteral("Über eine serielle Schnittstelle bedienen."),
                                       QStringLiteral("GERÄT"));
    const QCommandLineOption baudOpt(QStringLiteral("baud"), QStringLiteral("Baudrate der seriellen Schnittstelle."),
                                     QStringLiteral("N"));
    const QCommandLineOption tcpOpt(QStringLiteral("tcp"), QStringLiteral("Über TCP bedienen (außerhalb von 127.0.0.1 nur mit Schlüssel)."));
    const QCommandLineOption listenOpt(QStringLiteral("listen"), QStringLiteral("Adresse für TCP (Vorgabe 127.0.0.1)."),
                                       QStringLiteral("ADRESSE"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("TCP-Port."), QStringLiteral("N"));
    const QCommandLineOption idleOpt(QStringLiteral("idle-exit"),
                                     QStringLiteral("Nach so vielen Sekunden ohne Verbindung enden (nicht, solange das Fenster zu sehen ist)."),
                                     QStringLiteral("SEKUNDEN"));
    const QCommandLineOption queryOpt(QStringLiteral("query"), QStringLiteral("Zustand eines laufenden Servers ausgeben."));
    const QCommandLineOption headlessOpt(QStringLiteral("headless"), QStringLiteral("Ohne Fenster laufen, auch wo ein Bildschirm ist."));
    const QCommandLineOption sceneOpt(QStringLiteral("scene"),
                                      QStringLiteral("Szene: Frei (Vorgabe), Spur, Blatt, Hindernisse oder eine Szenendatei."),
                                      QStringLiteral("SZENE"));
    const QCommandLineOption speedOpt(QStringLiteral("tempo"),
                                      QStringLiteral("So viel schneller als die Wirklichkeit: %1.").arg(speedChoices()),
                                      QStringLiteral("N"));
    const QCommandLineOption stampOpt(QStringLiteral("stamp-motors"),
                                      QStringLiteral("Im Zustand melden, wann jeder Motor zuletzt anging (für Messungen)."));
    const QCommandLineOption seedOpt(QStringLiteral("seed"),
                                     QStringLiteral("Startwert des Zufalls der Welt und des Bausteins (Vorgabe 1); bei --runs der erste."),
                                     QStringLiteral("N"));
    const QCommandLineOption recordOpt(QStringLiteral("record"),
                                       QStringLiteral("Die Aufnahme des Laufs beim Ende in diese Datei schreiben."), QStringLiteral("DATEI"));
    const QCommandLineOption replayOpt(QStringLiteral("replay"), QStringLiteral("Eine Aufnahme genau wieder abspielen."),
                                       QStringLiteral("DATEI"));
    const QCommandLineOption csvOpt(QStringLiteral("export-csv"), QStringLiteral("Mit --replay: die Zeitreihe als CSV schreiben."),
                                    QStringLiteral("DATEI"));
    const QCommandLineOption svgOpt(QStringLiteral("export-svg"), QStringLiteral("Mit --replay: Szene und Spur als SVG schreiben."),
                                    QStringLiteral("DATEI"));
    const QCommandLineOption pngOpt(QStringLiteral("export-png"), QStringLiteral("Mit --replay: Szene und Spur als PNG schreiben."),
                                    QStringLiteral("DATEI"));
    const QCommandLineOption runsOpt(QStringLiteral("runs"),
                                     QStringLiteral("Klappt es immer? Ein Programm so oft ohne Fenster laufen lassen (Vorgabe 50)."),
                                     QStringLiteral("N"));
    const QCommandLineOption programOpt(QStringLiteral("program-file"), QStringLiteral("Mit --runs: das Programm aus dieser Datei."),
                                        QStringLiteral("DATEI"));
    const QCommandLineOption slotOpt(QStringLiteral("slot"), QStringLiteral("Mit --runs: das Programm dieses Platzes (0 bis 4) der behaltenen Programme."),
                                     QStringLiteral("N"));
    const QCommandLineOption powersOpt(QStringLiteral("every-power"), QStringLiteral("Mit --runs: jeden Lauf bei jeder Leistung 0 bis 7."));
    const QCommandLineOption bothOpt(QStringLiteral("both-ways"), QStringLiteral("Mit --runs: jeden Lauf auch umgedreht gestartet."));
    const QCommandLineOption durationOpt(QStringLiteral("duration"), QStringLiteral("Mit --runs: so viele Sekunden je Lauf höchstens (Vorgabe 120)."),
                                         QStringLiteral("SEKUNDEN"));
    // Help, check and error text all draw on kPapers, so a paper added there appears in each. The
    // help calls the first entry the default, so the default of the paper field has to agree with
    // it.
    QStringList paperNames;
    for (const print::PaperName& named : print::kPapers)
        paperNames << QLatin1String(named.name);
    const QCommandLineOption printOpt(QStringLiteral("print-pdf"),
                                      QStringLiteral("Die Szene im Maßstab 1:1 auf Seiten zum Zusammenkleben als PDF schreiben."),
                                      QStringLiteral("DATEI"));
    const QCommandLineOption paperOpt(QStringLiteral("page"),
                                      QStringLiteral("Mit --print-pdf: die Seitengröße, %1 (Vorgabe %2), hochkant.")
                                          .arg(paperNames.join(QStringLiteral(", ")), paperNames.first()),
                                      QStringLiteral("FORMAT"));
    const QCommandLineOption versionOpt(QStringLiteral("version"), QStringLiteral("Die Version ausgeben."));
    const QCommandLineOption helpOpt(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                     QStringLiteral("Diese Hilfe."));
    // The parser and helpText() share this list. An option declared above but left out here would
    // be unknown on the command line and absent from the help.
    const QList<QCommandLineOption> all{socketOpt, serialOpt, baudOpt,     tcpOpt,   listenOpt,  portOpt, idleOpt,
                                        queryOpt,  headlessOpt, sceneOpt, speedOpt, stampOpt, seedOpt, recordOpt,
                                        replayOpt, csvOpt, svgOpt, pngOpt, runsOpt, programOpt, slotOpt, powersOpt,
                                        bothOpt, durationOpt, printOpt, paperOpt, versionOpt, helpOpt};
    p.addOptions(all);
    // parse() and not process(): the latter would print Qt's own text and end the program itself.
    if (!p.parse(arguments))
        return Failure::failure(parseError(p));
    // Before the checks on modes, so --help works beside options that exclude each other. An
    // unknown option has already failed above. With both set, help wins.
    if (p.isSet(helpOpt) || p.isSet(versionOpt)) {
        mode = p.isSet(helpOpt) ? Mode::Help : Mode::Version;
        text = p.isSet(helpOpt) ? helpText(all) : QStringLiteral("brick-sim " DRAVIK_VERSION "\n");
        return dravik::success();
    }
    // The program takes options alone, so a bare file name is an error.
    if (!p.positionalArguments().isEmpty())
        return Failure::failure(QStringLiteral("Unerwartetes Argument: %1").arg(p.positionalArguments().first()));
    // Counts the options that choose a mode: --tcp with --query gives 2 and is refused, 0 leaves
    // the local socket or printing. --socket is not counted, as it only names the path.
    const int modes = int(p.isSet(serialOpt)) + int(p.isSet(tcpOpt)) + int(p.isSet(queryOpt)) + int(p.isSet(replayOpt)) +
                      int(p.isSet(runsOpt));
    if (modes > 1)
        return Failure::failure(QStringLiteral("--serial, --tcp, --query, --replay und --runs schließen einander aus."));
    // One other mode is enough to clash: --print-pdf with --tcp passes the check above with a
    // count of 1 and ends here.
    if (p.isSet(printOpt) && modes > 0)
        return Failure::failure(QStringLiteral("--print-pdf schließt --serial, --tcp, --query, --replay und --runs aus."));
    // At most one of these is set by now, so the order of the chain decides nothing.
    mode = p.isSet(printOpt)    ? Mode::PrintPdf
           : p.isSet(queryOpt)  ? Mode::Query
           : p.isSet(replayOpt) ? Mode::Replay
           : p.isSet(runsOpt)   ? Mode::Runs
           : p.isSet(serialOpt) ? Mode::Serial
           : p.isSet(tcpOpt)    ? Mode::Tcp
                                : Mode::Local;
    // An option that belongs to another mode would be ignored without a word.
    const auto only = [&](const QList<const QCommandLineOption*>& options, Mode owner, const char* ownerName) -> Failure {
        // For example --slot 2 without --runs: the mode is Local, not Runs, and the error names
        // both options.
        for (const QCommandLineOption* o : options)
            if (p.isSet(*o) && mode != owner)
                return Failure::failure(
                    QStringLiteral("--%1 gilt nur mit --%2.").arg(o->names().first(), QLatin1String(ownerName)));
        return dravik::success();
    };
    if (const Failure f = only({&csvOpt, &svgOpt, &pngOpt}, Mode::Replay, "replay"); !f.ok())
        return f;
    if (const Failure f = only({&programOpt, &slotOpt, &powersOpt, &bothOpt, &durationOpt}, Mode::Runs, "runs"); !f.ok())
        return f;
    if (const Failure f = only({&paperOpt}, Mode::PrintPdf, "print-pdf"); !f.ok())
        return f;
    // Leaves Local, Serial and Tcp, the modes that serve a brick.
    if (p.isSet(recordOpt) && (mode == Mode::Query || mode == Mode::Replay || mode == Mode::Runs || mode == Mode::PrintPdf))
        return Failure::failure(QStringLiteral("--record gilt nur für einen Server, der einen Baustein anbietet."));
    // Refuses neither as well as both: the sum has to be exactly 1.
    if (mode == Mode::Runs && int(p.isSet(programOpt)) + int(p.isSet(slotOpt)) != 1)
        return Failure::failure(QStringLiteral("--runs braucht entweder --program-file oder --slot."));
    socketPath = p.isSet(socketOpt) ? p.value(socketOpt) : dravik::link::defaultSocketPath();
    if (socketPath.isEmpty())
        return Failure::failure(QStringLiteral("--socket braucht einen Pfad."));
    // Both bounds are included. toLong() rejects empty text and trailing characters such as 80x,
    // and *out is written only on success, so a caller must look at the result before using it.
    const auto number = [&](const QCommandLineOption& o, long lo, long hi, long* out) -> Failure {
        bool ok = false;
        const long v = p.value(o).toLong(&ok);
        if (!ok || v < lo || v > hi)
            return Failure::failure(QStringLiteral("--%1 %2: erwartet wird eine Zahl von %3 bis %4.")
                                        .arg(o.names().first(), p.value(o))
                                        .arg(lo)
                                        .arg(hi));
        *out = v;
        return dravik::success();
    };
    // Shared by the numbers below; each one is stored right after its own check, before the next
    // overwrites it.
    long v = 0;
    serial.device = p.value(serialOpt);
    if (p.isSet(baudOpt)) {
        if (const Failure f = number(baudOpt, 1, 4000000, &v); !f.ok())
            return f;
        serial.baud = static_cast<qint32>(v);
    }
    if (p.isSet(portOpt)) {
        // 0 is accepted; when a TCP port is bound, it asks the system for a free one.
        if (const Failure f = number(portOpt, 0, 65535, &v); !f.ok())
            return f;
        port = static_cast<quint16>(v);
    }
    if (p.isSet(idleOpt)) {
        // From one second to one day.
        if (const Failure f = number(idleOpt, 1, 86400, &v); !f.ok())
            return f;
        idleExitS = static_cast<int>(v);
    }
    if (p.isSet(speedOpt)) {
        bool ok = false;
        v = p.value(speedOpt).toLong(&ok);
        // The tempo comes from a list of steps, not a range, so number() does not fit and the
        // error lists the choices.
        if (!ok || !isSpeed(v))
            return Failure::failure(QStringLiteral("--tempo %1: erwartet wird %2.").arg(p.value(speedOpt), speedChoices()));
        speed = static_cast<int>(v);
    }
    if (p.isSet(seedOpt)) {
        bool ok = false;
        // A long has 32 bits on some platforms and could not hold 4294967295, hence qlonglong and
        // not number().
        const qlonglong s = p.value(seedOpt).toLongLong(&ok);
        if (!ok || s < 0 || s > 0xFFFFFFFFll)
            return Failure::failure(
                QStringLiteral("--seed %1: erwartet wird eine Zahl von 0 bis 4294967295.").arg(p.value(seedOpt)));
        seed = static_cast<std::uint32_t>(s);
        // Tells parse() to leave the seed in the settings file alone.
        seedGiven = true;
    }
    if (p.isSet(runsOpt)) {
        if (const Failure f = number(runsOpt, 1, 10000, &v); !f.ok())
            return f;
        runs = static_cast<int>(v);
    }
    if (p.isSet(slotOpt)) {
        // Slots count from 0, so the fifth and last is 4.
        if (const Failure f = number(slotOpt, 0, 4, &v); !f.ok())
            return f;
        slot = static_cast<int>(v);
    }
    if (p.isSet(durationOpt)) {
        if (const Failure f = number(durationOpt, 1, 3600, &v); !f.ok())
            return f;
        durationS = static_cast<int>(v);
    }
    if (p.isSet(paperOpt)) {
        // Case does not matter: --page a4 finds A4.
        const auto named = std::find_if(print::kPapers.begin(), print::kPapers.end(), [&](const print::PaperName& candidate) {
            return p.value(paperOpt).compare(QLatin1String(candidate.name), Qt::CaseInsensitive) == 0;
        });
        if (named == print::kPapers.end())
            return Failure::failure(
                QStringLiteral("--page %1: erwartet wird %2.").arg(p.value(paperOpt), paperNames.join(QStringLiteral(", "))));
        paper = named->paper;
    }
    printPdf = p.value(printOpt);
    // The option alone sets the mode, so an empty name, as from --print-pdf "", has to be caught
    // here.
    if (mode == Mode::PrintPdf && printPdf.isEmpty())
        return Failure::failure(QStringLiteral("--print-pdf braucht einen Dateinamen."));
    // value() gives empty text for an option that was not set, so an empty path here means it was
    // not asked for.
    recordPath = p.value(recordOpt);
    replayPath = p.value(replayOpt);
    exportCsv = p.value(csvOpt);
    exportSvg = p.value(svgOpt);
    exportPng = p.value(pngOpt);
    programFile = p.value(programOpt);
    everyPower = p.isSet(powersOpt);
    bothWays = p.isSet(bothOpt);
    headless = p.isSet(headlessOpt);
    stampMotorStarts = p.isSet(stampOpt);
    *sceneGiven = p.isSet(sceneOpt);
    // Without the option the default stays, and parse() may still replace it from the settings.
    if (*sceneGiven)
        scene = p.value(sceneOpt);
    if (p.isSet(listenOpt)) {
        // Takes a numeric IP address only; a host name such as localhost is not looked up and
        // fails.
        if (!listen.setAddress(p.value(listenOpt)))
            return Failure::failure(QStringLiteral("--listen %1 ist keine IP-Adresse.").arg(p.value(listenOpt)));
    }
    return dravik::success();
}

} // namespace brickSim
