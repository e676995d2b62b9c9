/*
 * Keeps the brick's stored programs on disk as one JSON file per `where`. load() and save() both
 * begin with prepareFolder(), which insists on a folder of the user's own, and save() writes
 * exactly the keys that decode() demands. On the way in, decode() checks the layout, decodeStep()
 * holds each statement against the operation table, and brick::checkStore() judges the result as a
 * whole. A file that fails is renamed beside its old place and reported in German, and no part of
 * it is taken over.
 */
#include "StateFile.h"

#include "common/CallRules.h"
#include "common/RegularFile.h"
#include "common/SystemError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

namespace brickSim {

namespace {

// Written by save() and demanded by decode(). Once this number is raised, load() sets files with
// the old one aside as faulty, so their programs are not taken over.
constexpr int kFormat = 1;
constexpr qint64 kMaxBytes = 4 * 1024 * 1024;  // far above five full slots; a larger file is not ours

using Decoded = dravik::Result<KeptState>;
using DecodedStep = dravik::Result<brick::Statement>;

// The object's keys must be exactly these: a misspelt or extra key is a fault, not ignored.
dravik::Result<> exactKeys(const QJsonObject& o, const QStringList& keys, const QString& what)
{
    // Missing keys are looked for first, so a misspelt one is reported by its right name: "stepz"
    // in place of "steps" gives "steps" as missing, not "stepz" as unknown.
    for (const QString& k : keys)
        if (!o.contains(k))
            return dravik::Result<>::failure(QStringLiteral("%1 fehlt „%2“").arg(what, k));
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!keys.contains(it.key()))
            return dravik::Result<>::failure(QStringLiteral("%1 hat den unbekannten Schlüssel „%2“").arg(what, it.key()));
    return dravik::success();
}

// JSON numbers arrive as doubles, so a whole number is one equal to its floor, with both bounds
// inclusive. For -32768 to 32767, 3.0 gives 3, while 3.5, 40000 and the string "3" give nullopt.
std::optional<int> integer(const QJsonValue& v, int lo, int hi)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The range test has to precede the cast below: converting a double that does not fit an int
    // is undefined behaviour.
    if (d != std::floor(d) || d < lo || d > hi)
        return std::nullopt;
    return static_cast<int>(d);
}

// The operation is stored by its name, not its number, because decodeStep() looks it up by name.
QJsonObject encodeStep(const brick::Statement& st)
{
    const dravik::OperationInfo* info = dravik::findOperation(static_cast<int>(st.op));
    QJsonArray args;
    // Text becomes a JSON string and other kinds a number; decodeStep() expects the string exactly
    // where the operation's signature has an 'M'.
    for (const dravik::Value& v : brick::statementArguments(st))
        args.append(v.kind() == dravik::ValueKind::Text ? QJsonValue(v.toText()) : QJsonValue(v.toInt()));
    return {{QStringLiteral("op"), QString::fromLatin1(info ? info->name : "")}, {QStringLiteral("args"), args}};
}

// Checks go from shape to meaning: keys, operation, argument count, each argument's type, then the
// operation's rules. `what` opens the messages, for example "Programm 1, Anweisung 3", so the user
// can find the faulty step.
DecodedStep decodeStep(const QJsonValue& value, const QString& what)
{
    if (!value.isObject())
        return DecodedStep::failure(QStringLiteral("%1 ist kein Objekt").arg(what));
    const QJsonObject o = value.toObject();
    if (const dravik::Result<> keys = exactKeys(o, {QStringLiteral("op"), QStringLiteral("args")}, what); !keys.ok())
        return keys.as<brick::Statement>();
    const dravik::OperationInfo* info = dravik::findOperation(o.value(QStringLiteral("op")).toString());
    // An operation can be in the table and still not be allowed as a program's step; both cases
    // get the same message.
    if (!info || !info->statement())
        return DecodedStep::failure(
            QStringLiteral("%1: „%2“ ist keine Anweisung eines Programms").arg(what, o.value(QStringLiteral("op")).toString()));
    // toArray() turns anything that is not an array into an empty one. Without the isArray() test,
    // an operation with no arguments would accept "args": 5, as the size 0 matches.
    const QJsonArray args = o.value(QStringLiteral("args")).toArray();
    if (!o.value(QStringLiteral("args")).isArray() || args.size() != info->argCount())
        return DecodedStep::failure(
            QStringLiteral("%1: %2 braucht %3 Argumente").arg(what, QLatin1String(info->name)).arg(info->argCount()));
    std::vector<dravik::Value> values;
    for (int i = 0; i < args.size(); ++i) {
        // info->args holds one letter per argument, and the count check above keeps `i` within it.
        // 'M' is a motor list, kept as text; other letters take a 16-bit number.
        if (info->args[i] == 'M') {
            if (!args[i].isString())
                return DecodedStep::failure(QStringLiteral("%1: Argument %2 ist keine Motorliste").arg(what).arg(i + 1));
            values.push_back(dravik::Value::text(args[i].toString()));
        } else {
            // These bounds are those of int16_t, so the cast further down loses nothing.
            const auto n = integer(args[i], -32768, 32767);
            if (!n)
                return DecodedStep::failure(QStringLiteral("%1: Argument %2 ist keine 16-Bit-Zahl").arg(what).arg(i + 1));
            values.push_back(dravik::Value::int16(static_cast<std::int16_t>(*n)));
        }
    }
    // The types fit by now; this puts the values to the operation's own rules before a statement
    // is built from them.
    if (const dravik::Result<> refused = dravik::checkArguments(*info, values); !refused.ok())
        return DecodedStep::failure(QStringLiteral("%1: %2").arg(what, refused.description));
    dravik::Result<brick::Statement> st = brick::decodeStatement(*info, values);
    if (!st.ok())
        return DecodedStep::failure(QStringLiteral("%1: %2").arg(what, st.description));
    return st;
}

// Stops at the first fault and returns a state only when every check has passed: a single bad step
// in the last program refuses the whole file, so a half-read set of programs never reaches the
// brick.
Decoded decode(const QByteArray& bytes, const QString& where)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError)
        return Decoded::failure(
            QStringLiteral("kein gültiges JSON (%1, bei Byte %2)").arg(dravik::jsonErrorText(parse.error)).arg(parse.offset));
    if (!doc.isObject())
        return Decoded::failure(QStringLiteral("kein JSON-Objekt"));
    const QJsonObject o = doc.object();
    const QStringList keys{QStringLiteral("format"), QStringLiteral("where"), QStringLiteral("bootId"),
                           QStringLiteral("slot"), QStringLiteral("programs")};
    if (const dravik::Result<> known = exactKeys(o, keys, QStringLiteral("Die Datei")); !known.ok())
        return known.as<KeptState>();
    const QJsonValue format = o.value(QStringLiteral("format"));
    // Two tests, so that the message fits the fault: 1.5 or a string is no whole number, while 2
    // is one of an unknown format.
    if (!integer(format, INT_MIN, INT_MAX))
        return Decoded::failure(
            QStringLiteral("„format“ ist keine ganze Zahl (%1; erwartet %2)")
                .arg(format.isDouble() ? QString::number(format.toDouble(), 'g', 15) : QStringLiteral("kein Zahlwert"))
                .arg(kFormat));
    // With both bounds equal, integer() returns either kFormat or nullopt, and nullopt compares
    // unequal to every number.
    if (integer(format, kFormat, kFormat) != kFormat)
        return Decoded::failure(QStringLiteral("Format %1 ist unbekannt (erwartet %2)").arg(format.toInt()).arg(kFormat));
    // The file's name carries only a shortened hash of `where`, so the full text inside decides. A
    // file copied over from another `where` is refused here.
    if (o.value(QStringLiteral("where")).toString() != where)
        return Decoded::failure(
            QStringLiteral("sie gehört zu „%1“, nicht zu „%2“").arg(o.value(QStringLiteral("where")).toString(), where));
    KeptState state;
    state.bootId = o.value(QStringLiteral("bootId")).toString();
    // QUuid::fromString() gives a null UUID for malformed text, which is how the fault shows.
    if (QUuid::fromString(state.bootId).isNull())
        return Decoded::failure(QStringLiteral("„bootId“ ist keine UUID"));
    // Only the 16-bit range is tested here and for the tasks below; whether the slot and task
    // numbers suit the brick is left to checkStore() at the end.
    const auto slot = integer(o.value(QStringLiteral("slot")), -32768, 32767);
    if (!slot)
        return Decoded::failure(QStringLiteral("„slot“ ist keine ganze Zahl"));
    state.programs.slot = *slot;
    if (!o.value(QStringLiteral("programs")).isArray())
        return Decoded::failure(QStringLiteral("„programs“ ist keine Liste"));
    const QJsonArray programs = o.value(QStringLiteral("programs")).toArray();
    for (int p = 0; p < programs.size(); ++p) {
        // Messages count from 1, so index 0 is "Programm 1".
        const QString what = QStringLiteral("Programm %1").arg(p + 1);
        if (!programs[p].isObject())
            return Decoded::failure(QStringLiteral("%1 ist kein Objekt").arg(what));
        const QJsonObject po = programs[p].toObject();
        const QStringList taskKeys{QStringLiteral("slot"), QStringLiteral("task"), QStringLiteral("steps")};
        if (const dravik::Result<> known = exactKeys(po, taskKeys, what); !known.ok())
            return known.as<KeptState>();
        const auto s = integer(po.value(QStringLiteral("slot")), -32768, 32767);
        const auto t = integer(po.value(QStringLiteral("task")), -32768, 32767);
        if (!s || !t)
            return Decoded::failure(QStringLiteral("%1: Slot oder Aufgabe ist keine ganze Zahl").arg(what));
        if (!po.value(QStringLiteral("steps")).isArray())
            return Decoded::failure(QStringLiteral("%1: „steps“ ist keine Liste").arg(what));
        const QJsonArray steps = po.value(QStringLiteral("steps")).toArray();
        brick::StoredTask task{*s, *t, {}};
        for (int i = 0; i < steps.size(); ++i) {
            const DecodedStep step = decodeStep(steps[i], QStringLiteral("%1, Anweisung %2").arg(what).arg(i + 1));
            if (!step.ok())
                return step.as<KeptState>();
            task.statements.push_back(step.value);
        }
        state.programs.tasks.push_back(std::move(task));
    }
    // The brick's own check: slots and tasks, each task compiling as at TaskEnd.
    if (const dravik::Result<> checked = brick::checkStore(state.programs); !checked.ok())
        return checked.as<KeptState>();
    return Decoded::of(std::move(state));
}

// A fault as the end of a sentence of ours: without its own full stop.
QString sentence(QString fault)
{
    while (fault.endsWith(QLatin1Char('.')))
        fault.chop(1);
    return fault;
}

// Where a faulty file goes: beside it, never over an earlier one.
QString asideName(const QString& path)
{
    // Tries ".defekt", then ".defekt1", ".defekt2" and so on. exists() follows links and reports a
    // dangling one as absent, hence the isSymLink() test: rename() would otherwise replace that
    // link.
    QString aside = path + QStringLiteral(".defekt");
    for (int n = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = path + QStringLiteral(".defekt%1").arg(n);
    return aside;
}

} // namespace

// The same `where` gives the same path on each start, which is how programs are found again. An
// empty result means that there is no usable place for the file.
QString StateFile::pathFor(const QString& where)
{
    // XDG: a relative XDG_STATE_HOME is to be ignored.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        const QString home = QDir::homePath();
        // QDir::homePath() falls back to the root directory when no home is known, and state files
        // do not belong there.
        if (home.isEmpty() || home == QDir::rootPath())
            return {};
        base = home + QStringLiteral("/.local/state");
    }
    // `where` may hold characters that a file name cannot, such as a slash. The first 16 hex
    // digits of its hash, 64 bits, are always a valid name.
    const QByteArray key = QCryptographicHash::hash(where.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return base + QStringLiteral("/dravik/programme-") + QString::fromLatin1(key) + QStringLiteral(".json");
}

StateFile::StateFile(QString path, QString where) : m_path(std::move(path)), m_where(std::move(where)) {}

// Has three outcomes: a state, an error text for the user, or neither where no file exists yet. An
// error does not stop the brick, which then begins without programs.
StateFile::Loaded StateFile::load() const
{
    Loaded loaded;
    if (const dravik::Result<> folder = prepareFolder(); !folder.ok()) {
        loaded.error = QStringLiteral("%1 Der Baustein beginnt ohne Programme.").arg(folder.description);
        return loaded;
    }
    // A link is not followed, and a FIFO or a device is not read: each is set aside like
    // a faulty file, so the next start is clean.
    const dravik::Result<dravik::FileContents> file = dravik::readRegularFile(m_path, kMaxBytes, dravik::FollowLinks::No,
                                                                              dravik::Content::Text);
    // Having no file is normal on a first start, so this is asked before ok() and leaves no
    // message.
    if (file.value.missing)
        return loaded;
    QString what;
    if (file.ok()) {
        dravik::Result<KeptState> decoded = decode(file.value.bytes, m_where);
        if (decoded.ok()) {
            loaded.state = std::move(decoded.value);
            return loaded;
        }
        what = QStringLiteral("ist fehlerhaft: %1").arg(sentence(decoded.description));
    } else {
        // The reader refused the file; its description completes the sentence that begins with the
        // file's name.
        what = QStringLiteral("ist %1").arg(file.description);
    }
    // Renaming keeps the faulty content for the user and frees the path, so the next save() does
    // not overwrite it.
    const QString aside = asideName(m_path);
    if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData()) == 0)
        loaded.error = QStringLiteral("Die Zustandsdatei „%1“ %2. Sie liegt jetzt als „%3“ daneben; "
                                      "der Baustein beginnt ohne Programme.").arg(m_path, what, aside);
    else
        loaded.error = QStringLiteral("Die Zustandsdatei „%1“ %2. Sie ließ sich nicht beiseitelegen (%3); "
                                      "der Baustein beginnt ohne Programme.")
                           .arg(m_path, what, dravik::systemErrorText(errno));
    return loaded;
}

// The folder is made as the socket's is: ours alone, so nobody else can plant a file or a
// link in it. One we made open to others earlier is closed, since it is ours.
dravik::Result<> StateFile::prepareFolder() const
{
    const QString dir = QFileInfo(m_path).path();
    const QByteArray native = QFile::encodeName(dir);
    // Parent folders get the usual permissions; only the last one is made by mkdir() with 0700, so
    // it is closed from its first moment. A failure of mkpath() is not tested here, as mkdir()
    // then fails too and reports it.
    QDir().mkpath(QFileInfo(dir).path());
    // EEXIST is the usual case after the first start. It says only that something has this name,
    // so the checks below find out what.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return dravik::Result<>::failure(QStringLiteral("Der Ordner „%1“ für die Zustandsdatei lässt sich nicht anlegen (%2).")
                                             .arg(dir, dravik::systemErrorText(errno)));
    }
    struct stat st {};
    // lstat() looks at the name itself: a link to a folder is refused, not followed.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return dravik::Result<>::failure(
            QStringLiteral("„%1“ ist kein Ordner; dort wird keine Zustandsdatei gelesen oder geschrieben.").arg(dir));
    }
    // Asked before the chmod() below, which under root would succeed on another user's folder too.
    if (st.st_uid != ::getuid()) {
        return dravik::Result<>::failure(
            QStringLiteral("Der Ordner „%1“ gehört einem anderen Benutzer; dort wird keine Zustandsdatei gelesen "
                           "oder geschrieben. Bitte den Ordner entfernen.")
                .arg(dir));
    }
    // 077 covers the rights of group and others: 0755 leaves 055 and the folder is closed, 0700
    // leaves 0 and it stays untouched.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        return dravik::Result<>::failure(
            QStringLiteral("Der Ordner „%1“ ist für andere zugänglich und lässt sich nicht schließen (%2).")
                .arg(dir, dravik::systemErrorText(errno)));
    }
    return dravik::success();
}

// Writes the whole state anew each time. The new content takes the file's place only at commit(),
// so a failed write leaves the programs saved before.
dravik::Result<> StateFile::save(const KeptState& state) const
{
    QJsonArray programs;
    for (const brick::StoredTask& t : state.programs.tasks) {
        QJsonArray steps;
        for (const brick::Statement& st : t.statements)
            steps.append(encodeStep(st));
        programs.append(QJsonObject{{QStringLiteral("slot"), t.slot}, {QStringLiteral("task"), t.task}, {QStringLiteral("steps"), steps}});
    }
    // These keys must match the list in decode(): exactKeys() refuses a file with one more or one
    // fewer, so a new key has to be added in both places.
    const QJsonObject o{{QStringLiteral("format"), kFormat}, {QStringLiteral("where"), m_where},
                        {QStringLiteral("bootId"), state.bootId}, {QStringLiteral("slot"), state.programs.slot},
                        {QStringLiteral("programs"), programs}};
    if (dravik::Result<> folder = prepareFolder(); !folder.ok())
        return folder;
    // QSaveFile writes through a link to its target: a link here is moved aside instead.
    struct stat st {};
    const QByteArray native = QFile::encodeName(m_path);
    // A failing lstat() usually means that no file exists yet, and saving goes on; other trouble
    // with the path shows when the file is opened. A regular file stays where it is until commit()
    // replaces it.
    if (::lstat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        const QString aside = asideName(m_path);
        if (::rename(native.constData(), QFile::encodeName(aside).constData()) != 0) {
            return dravik::Result<>::failure(
                QStringLiteral("An der Stelle der Zustandsdatei „%1“ liegt keine gewöhnliche Datei, und sie lässt "
                               "sich nicht beiseitelegen (%2); die Programme sind nicht gespeichert.")
                    .arg(m_path, dravik::systemErrorText(errno)));
        }
    }
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Indented);
    // QSaveFile writes to a temporary file in the same folder and renames it over m_path in
    // commit(). Without the fallback, open() fails where no temporary file can be made, instead of
    // writing into the old file.
    QSaveFile file(m_path);
    file.setDirectWriteFallback(false);  // never half a file in its place
    // Unbuffered, so a full disk fails the write itself instead of a flush nobody checks.
    errno = 0;
    bool done = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    // A short write counts as a failure too, so a truncated file is never committed.
    done = done && file.write(bytes) == bytes.size();
    // Taken at once, before cancelWriting() or another call can change errno.
    int failure = errno;
    if (done) {
        // Cleared again, since successful calls may leave a value behind that would be blamed for
        // a failing commit().
        errno = 0;
        done = file.commit();
        failure = errno;
    } else {
        file.cancelWriting();
    }
    if (!done) {
        return dravik::Result<>::failure(
            QStringLiteral("Die Zustandsdatei „%1“ lässt sich nicht schreiben (%2); die zuletzt gespeicherten "
                           "Programme bleiben, wie sie waren.")
                .arg(m_path, dravik::fileErrorText(file.error(), failure)));
    }
    return dravik::success();
}

} // namespace brickSim
