/*
 * Turns a run log into text and back, one JSON object per line: a header with seed, scene, start
 * and programs, then the events in time order, then an end line. Program files use the same
 * encoding as the header's programs. Encoders and decoders come in pairs that must change
 * together, as must the key lists the decoders check. Reading is strict: the first thing wrong is
 * thrown as a Fault by fail(), and parseRunLog and loadProgramFile turn it into a failed result
 * with a German message. describeEvent stands apart and words an event for people.
 */
#include "RunLog.h"

#include "FileOut.h"

#include "common/CallRules.h"
#include "common/Operations.h"
#include "common/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace brickSim::run {

namespace {

const QString kMagic = QStringLiteral("dravik-aufnahme");

// Carries a message from deep inside the decoders to the public function that called them. It must
// not leave this file, so code that can reach fail() has to run inside a try block that catches
// it.
struct Fault {
    QString text;
};

// The text is put into a longer sentence after a colon and before a full stop, so it begins in
// lower case where grammar allows and has no full stop of its own.
[[noreturn]] void fail(const QString& text) { throw Fault{text}; }

// Text, flags and 16-bit numbers use the plain JSON types. A 32-bit number is wrapped, because a
// bare number is read back as 16 bits: an Int32 of 5 becomes {"int32":5} and keeps its kind. An
// empty value becomes null.
QJsonValue encodeValue(const dravik::Value& v)
{
    switch (v.kind()) {
    case dravik::ValueKind::Text: return v.toText();
    case dravik::ValueKind::Int16: return v.toInt();
    case dravik::ValueKind::Flag: return v.toInt() != 0;
    case dravik::ValueKind::Int32: return QJsonObject{{QStringLiteral("int32"), v.toInt()}};
    case dravik::ValueKind::Empty: break;
    }
    return QJsonValue::Null;
}

bool whole(double d, double lo, double hi) { return std::isfinite(d) && d == std::floor(d) && d >= lo && d <= hi; }

dravik::Value decodeValue(const QJsonValue& j, const QString& at)
{
    if (j.isString())
        return dravik::Value::text(j.toString());
    if (j.isBool())
        return dravik::Value::flag(j.toBool());
    if (j.isNull())
        return {};
    // A bare number outside -32768 to 32767, or one with a fraction, is not shortened to fit but
    // falls through to the fault at the end.
    if (j.isDouble() && whole(j.toDouble(), -32768, 32767))
        return dravik::Value::int16(static_cast<std::int16_t>(j.toDouble()));
    if (j.isObject() && j.toObject().size() == 1 && whole(j.toObject().value(QStringLiteral("int32")).toDouble(),
                                                          std::numeric_limits<std::int32_t>::min(),
                                                          std::numeric_limits<std::int32_t>::max()))
        return dravik::Value::int32(static_cast<std::int32_t>(j.toObject().value(QStringLiteral("int32")).toDouble()));
    fail(QStringLiteral("%1: ein Argument ist weder Text noch eine 16-Bit-Zahl").arg(at));
}

QJsonArray encodeArgs(const std::vector<dravik::Value>& args)
{
    QJsonArray a;
    for (const auto& v : args)
        a.append(encodeValue(v));
    return a;
}

std::vector<dravik::Value> decodeArgs(const QJsonValue& j, const QString& at)
{
    if (!j.isArray())
        fail(QStringLiteral("%1: „args“ ist keine Liste").arg(at));
    std::vector<dravik::Value> args;
    for (const QJsonValue& v : j.toArray())
        args.push_back(decodeValue(v, at));
    return args;
}

// Exactly these keys (the optional ones may be missing): a misspelt or extra key is a fault.
void keys(const QJsonObject& o, const QStringList& needed, const QStringList& optional, const QString& at)
{
    // Missing keys are reported before unknown ones. Passing an object made from some other JSON
    // type also ends here, since toObject() then gives an empty object and the first needed key is
    // missing.
    for (const QString& k : needed)
        if (!o.contains(k))
            fail(QStringLiteral("%1: „%2“ fehlt").arg(at, k));
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!needed.contains(it.key()) && !optional.contains(it.key()))
            fail(QStringLiteral("%1: der Schlüssel „%2“ ist unbekannt").arg(at, it.key()));
}

double number(const QJsonObject& o, const QString& key, const QString& at)
{
    const QJsonValue v = o.value(key);
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        fail(QStringLiteral("%1: „%2“ ist keine Zahl").arg(at, key));
    return v.toDouble();
}

QJsonObject encodePose(const world::Pose& p)
{
    return {{QStringLiteral("x"), p.x}, {QStringLiteral("y"), p.y}, {QStringLiteral("heading"), p.heading}};
}

// `others` names keys that may stand beside the pose. A place event needs this, because its x, y
// and heading lie in the same object as its time and kind.
world::Pose decodePose(const QJsonObject& o, const QStringList& others, const QString& at)
{
    keys(o, {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("heading")}, others, at);
    return {number(o, QStringLiteral("x"), at), number(o, QStringLiteral("y"), at), number(o, QStringLiteral("heading"), at)};
}

// A built-in scene is stored by name alone. A scene from a file is stored with its whole JSON
// text, so replaying the log does not depend on that file still being there.
QJsonObject encodeScene(const SceneRef& s)
{
    if (!s.builtIn.isEmpty())
        return {{QStringLiteral("builtIn"), s.builtIn}};
    return {{QStringLiteral("file"), s.fileName}, {QStringLiteral("json"), QString::fromUtf8(s.json)}};
}

SceneRef decodeScene(const QJsonValue& j, const QString& at)
{
    if (!j.isObject())
        fail(QStringLiteral("%1: „scene“ ist kein Objekt").arg(at));
    const QJsonObject o = j.toObject();
    SceneRefResult r;
    // The presence of "builtIn" decides the form, and the key check then refuses a mixture of the
    // two. Both forms go through sceneRefFrom, whose refusal becomes a fault of the log.
    if (o.contains(QStringLiteral("builtIn"))) {
        keys(o, {QStringLiteral("builtIn")}, {}, at);
        r = sceneRefFrom(o.value(QStringLiteral("builtIn")).toString(), {}, {});
    } else {
        keys(o, {QStringLiteral("file"), QStringLiteral("json")}, {}, at);
        r = sceneRefFrom({}, o.value(QStringLiteral("file")).toString(), o.value(QStringLiteral("json")).toString().toUtf8());
    }
    if (!r.ok())
        fail(QStringLiteral("%1: die Szene der Aufnahme gibt es hier nicht: %2").arg(at, r.description));
    return std::move(r.value);
}

// Steps are stored by operation name and argument list, the same form as the calls in a log, and
// decodePrograms looks the name up again.
QJsonObject encodePrograms(const brick::StoredPrograms& store)
{
    QJsonArray tasks;
    for (const brick::StoredTask& t : store.tasks) {
        QJsonArray steps;
        for (const brick::Statement& st : t.statements) {
            const dravik::OperationInfo* info = dravik::findOperation(static_cast<int>(st.op));
            steps.append(QJsonObject{{QStringLiteral("op"), QString::fromLatin1(info ? info->name : "")},
                                     {QStringLiteral("args"), encodeArgs(brick::statementArguments(st))}});
        }
        tasks.append(QJsonObject{{QStringLiteral("slot"), t.slot}, {QStringLiteral("task"), t.task}, {QStringLiteral("steps"), steps}});
    }
    return {{QStringLiteral("slot"), store.slot}, {QStringLiteral("tasks"), tasks}};
}

// Reads a whole number within lo and hi, both included, and names the bounds in the message. The
// range check comes before the cast.
int integer(const QJsonObject& o, const QString& key, int lo, int hi, const QString& at)
{
    const double d = number(o, key, at);
    if (!whole(d, lo, hi))
        fail(QStringLiteral("%1: „%2“ ist keine ganze Zahl von %3 bis %4").arg(at, key).arg(lo).arg(hi));
    return static_cast<int>(d);
}

// Checks from the inside out: the shape of each object, then each step's operation and arguments,
// then the finished store as a whole. `at` is the place named in a message, a line for a log or a
// general phrase for a program file.
brick::StoredPrograms decodePrograms(const QJsonValue& j, const QString& at)
{
    if (!j.isObject())
        fail(QStringLiteral("%1: „programs“ ist kein Objekt").arg(at));
    const QJsonObject o = j.toObject();
    keys(o, {QStringLiteral("slot"), QStringLiteral("tasks")}, {}, at);
    brick::StoredPrograms store;
    store.slot = integer(o, QStringLiteral("slot"), 0, 4, at);
    if (!o.value(QStringLiteral("tasks")).isArray())
        fail(QStringLiteral("%1: „tasks“ ist keine Liste").arg(at));
    for (const QJsonValue& tv : o.value(QStringLiteral("tasks")).toArray()) {
        // An entry that is not an object becomes an empty one here and is refused by the key check
        // on the next line.
        const QJsonObject t = tv.toObject();
        keys(t, {QStringLiteral("slot"), QStringLiteral("task"), QStringLiteral("steps")}, {}, at);
        brick::StoredTask task{integer(t, QStringLiteral("slot"), 0, 4, at), integer(t, QStringLiteral("task"), 0, 9, at), {}};
        if (!t.value(QStringLiteral("steps")).isArray())
            fail(QStringLiteral("%1: „steps“ ist keine Liste").arg(at));
        for (const QJsonValue& sv : t.value(QStringLiteral("steps")).toArray()) {
            const QJsonObject s = sv.toObject();
            keys(s, {QStringLiteral("op"), QStringLiteral("args")}, {}, at);
            const dravik::OperationInfo* info = dravik::findOperation(s.value(QStringLiteral("op")).toString());
            // The operation must exist and also be allowed as a program statement, so a known
            // operation that can only be called directly is refused.
            if (!info || !info->statement())
                fail(QStringLiteral("%1: „%2“ ist keine Anweisung eines Programms").arg(at, s.value(QStringLiteral("op")).toString()));
            const std::vector<dravik::Value> args = decodeArgs(s.value(QStringLiteral("args")), at);
            // The arguments are checked against the operation's rules before decodeStatement
            // builds a statement from them.
            if (const dravik::Result<> refused = dravik::checkArguments(*info, args); !refused.ok())
                fail(QStringLiteral("%1: %2").arg(at, refused.description));
            const dravik::Result<brick::Statement> st = brick::decodeStatement(*info, args);
            if (!st.ok())
                fail(QStringLiteral("%1: %2").arg(at, st.description));
            task.statements.push_back(st.value);
        }
        store.tasks.push_back(std::move(task));
    }
    // Rules that concern several tasks at once can be checked only after all of them are read.
    if (const dravik::Result<> checked = brick::checkStore(store); !checked.ok())
        fail(QStringLiteral("%1: %2").arg(at, checked.description));
    return store;
}

struct KindName {
    RunEvent::Kind kind;
    const char* name;
};
// Serves writing and reading alike. A new event kind needs a row here: without one kindName gives
// an empty string, and parse does not recognise the event.
constexpr KindName kKinds[] = {{RunEvent::Kind::Call, "call"},   {RunEvent::Kind::Brake, "brake"},
                               {RunEvent::Kind::SessionEnd, "sessionEnd"}, {RunEvent::Kind::Place, "place"},
                               {RunEvent::Kind::Reset, "reset"}, {RunEvent::Kind::Scene, "scene"}};

QString kindName(RunEvent::Kind k)
{
    for (const KindName& n : kKinds)
        if (n.kind == k)
            return QLatin1String(n.name);
    return {};
}

// Compact JSON contains no raw line breaks, as those inside strings are escaped. That is what lets
// parse split the bytes at newlines before decoding anything, even with a scene's JSON text
// embedded.
QByteArray line(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'; }

// Goes through the lines once with little state: `number` tells the header from the rest, `ended`
// tells that the end line has come, and the last event's time bounds the next one.
RunLog parse(const QByteArray& bytes)
{
    if (bytes.size() > kMaxRunLogBytes)
        fail(QStringLiteral("sie ist größer als %1 MiB").arg(kMaxRunLogBytes >> 20));
    const QList<QByteArray> lines = bytes.split('\n');
    RunLog log;
    bool ended = false;
    int number = 0;
    for (const QByteArray& text : lines) {
        // Blank lines are counted although they are skipped, so the number in a message matches
        // the line an editor shows.
        ++number;
        if (text.trimmed().isEmpty())
            continue;
        const QString at = QStringLiteral("Zeile %1").arg(number);
        // After the end line, blank lines are the only ones accepted.
        if (ended)
            fail(QStringLiteral("%1 folgt dem Ende der Aufnahme").arg(at));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            fail(QStringLiteral("%1 ist kein JSON-Objekt").arg(at));
        const QJsonObject o = doc.object();
        if (number == 1) {
            // Format and version are checked before the keys, so a foreign file or another version
            // is reported as such and not as a missing or unknown key.
            if (o.value(QStringLiteral("format")).toString() != kMagic)
                fail(QStringLiteral("sie ist keine Aufnahme von brick-sim"));
            if (o.value(QStringLiteral("version")) != QJsonValue(kRunLogFormat))
                fail(QStringLiteral("ihre Version %1 ist unbekannt (erwartet %2)")
                         .arg(o.value(QStringLiteral("version")).toVariant().toString())
                         .arg(kRunLogFormat));
            keys(o, {QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("seed"), QStringLiteral("scene"),
                     QStringLiteral("start"), QStringLiteral("programs")},
                 {}, at);
            // A missing or non-numeric seed becomes -1 and so fails the range check, which allows
            // 0 to 4294967295.
            const double seed = o.value(QStringLiteral("seed")).toDouble(-1);
            if (!whole(seed, 0, std::numeric_limits<std::uint32_t>::max()))
                fail(QStringLiteral("%1: „seed“ ist keine Zahl von 0 bis %2").arg(at).arg(std::numeric_limits<std::uint32_t>::max()));
            log.seed = static_cast<std::uint32_t>(seed);
            log.scene = decodeScene(o.value(QStringLiteral("scene")), at);
            log.start = decodePose(o.value(QStringLiteral("start")).toObject(), {}, at);
            log.programs = decodePrograms(o.value(QStringLiteral("programs")), at);
            continue;
        }
        const double t = o.value(QStringLiteral("t")).toDouble(-1);
        // The bound of 1e15 lies below 2^53, where doubles still hold every whole number, so the
        // cast below is exact. The limit of 24 hours is tested separately to give its own message.
        if (!whole(t, 0, 1e15))
            fail(QStringLiteral("%1: „t“ ist keine Zeit in Einheiten").arg(at));
        if (t > double(kMaxRunUnits))
            fail(QStringLiteral("%1: sie reicht über 24 Stunden hinaus").arg(at));
        const brick::Units time = static_cast<brick::Units>(t);
        // Equal times are allowed and keep their order in the file: 0, 5, 5, 9 is accepted, while
        // 0, 5, 4 fails at the 4. The end line passes through here too, so the log cannot end
        // before its last event.
        if (time < (log.events.empty() ? 0 : log.events.back().time))
            fail(QStringLiteral("%1: die Zeit läuft rückwärts").arg(at));
        const QString what = o.value(QStringLiteral("do")).toString();
        if (what == QLatin1String("end")) {
            keys(o, {QStringLiteral("t"), QStringLiteral("do"), QStringLiteral("full")}, {}, at);
            if (!o.value(QStringLiteral("full")).isBool())
                fail(QStringLiteral("%1: „full“ ist weder true noch false").arg(at));
            log.end = time;
            log.full = o.value(QStringLiteral("full")).toBool();
            ended = true;
            continue;
        }
        // Tested before the event is added, so exactly kMaxRunEvents are accepted. The end line
        // has already been dealt with and does not count.
        if (log.events.size() >= kMaxRunEvents)
            fail(QStringLiteral("sie hat mehr als %1 Ereignisse").arg(kMaxRunEvents));
        RunEvent e;
        e.time = time;
        bool known = false;
        for (const KindName& n : kKinds)
            if (what == QLatin1String(n.name)) {
                e.kind = n.kind;
                known = true;
            }
        if (!known)
            fail(QStringLiteral("%1: „%2“ ist kein bekanntes Ereignis").arg(at, what));
        const QStringList base{QStringLiteral("t"), QStringLiteral("do")};
        switch (e.kind) {
        case RunEvent::Kind::Call: {
            keys(o, base + QStringList{QStringLiteral("op"), QStringLiteral("args")}, {}, at);
            const dravik::OperationInfo* info = dravik::findOperation(o.value(QStringLiteral("op")).toString());
            if (!info)
                fail(QStringLiteral("%1: die Operation „%2“ gibt es nicht").arg(at, o.value(QStringLiteral("op")).toString()));
            // The file holds the operation's name and the event its number, so the lookup has to
            // succeed. The arguments are decoded but, unlike a program's steps, not checked
            // against the operation's rules here.
            e.dispId = info->dispId;
            e.args = decodeArgs(o.value(QStringLiteral("args")), at);
            break;
        }
        case RunEvent::Kind::Place:
            // decodePose checks the keys itself, with the time and kind allowed beside the pose.
            e.pose = decodePose(o, base, at);
            break;
        case RunEvent::Kind::Scene:
            keys(o, base + QStringList{QStringLiteral("scene")}, {}, at);
            e.scene = decodeScene(o.value(QStringLiteral("scene")), at);
            break;
        // Braking, the end of a session and a reset carry nothing beyond their time and kind.
        default:
            keys(o, base, {}, at);
            break;
        }
        log.events.push_back(std::move(e));
    }
    if (number == 0 || lines.first().trimmed().isEmpty())
        fail(QStringLiteral("sie ist leer"));
    // A log cut off between two lines still has valid lines, and the missing end line is what
    // shows it.
    if (!ended)
        fail(QStringLiteral("sie endet vorzeitig (die Zeile mit „end“ fehlt)"));
    return log;
}

} // namespace

// The counterpart of parse: header first, events in the order they are held, end line last. It
// checks nothing itself, so times that run backwards would be written and then refused on reading.
QByteArray writeRunLog(const RunLog& log)
{
    QByteArray out = line({{QStringLiteral("format"), kMagic},
                           {QStringLiteral("version"), kRunLogFormat},
                           {QStringLiteral("seed"), static_cast<qint64>(log.seed)},
                           {QStringLiteral("scene"), encodeScene(log.scene)},
                           {QStringLiteral("start"), encodePose(log.start)},
                           {QStringLiteral("programs"), encodePrograms(log.programs)}});
    for (const RunEvent& e : log.events) {
        QJsonObject o{{QStringLiteral("t"), static_cast<qint64>(e.time)}, {QStringLiteral("do"), kindName(e.kind)}};
        switch (e.kind) {
        case RunEvent::Kind::Call: {
            const dravik::OperationInfo* info = dravik::findOperation(e.dispId);
            o[QStringLiteral("op")] = QString::fromLatin1(info ? info->name : "");
            o[QStringLiteral("args")] = encodeArgs(e.args);
            break;
        }
        case RunEvent::Kind::Place:
            for (auto [k, v] : {std::pair{"x", e.pose.x}, std::pair{"y", e.pose.y}, std::pair{"heading", e.pose.heading}})
                o[QLatin1String(k)] = v;
            break;
        case RunEvent::Kind::Scene:
            // A scene event must carry its scene here; describeEvent, by contrast, copes without
            // one.
            o[QStringLiteral("scene")] = encodeScene(*e.scene);
            break;
        default:
            break;
        }
        out += line(o);
    }
    out += line({{QStringLiteral("t"), static_cast<qint64>(log.end)}, {QStringLiteral("do"), QStringLiteral("end")},
                 {QStringLiteral("full"), log.full}});
    return out;
}

// The file name serves the message alone; nothing is opened here, so bytes from any source can be
// parsed.
RunLogResult parseRunLog(const QByteArray& bytes, const QString& fileName)
{
    try {
        return RunLogResult::of(parse(bytes));
    } catch (const Fault& f) {
        return RunLogResult::failure(QStringLiteral("Die Aufnahme „%1“ ist nicht zu gebrauchen: %2.").arg(fileName, f.text));
    }
}

RunLogResult loadRunLog(const QString& path)
{
    const dravik::Result<dravik::FileContents> file = dravik::readRegularFile(path, kMaxRunLogBytes, dravik::FollowLinks::Yes);
    // The size is asked about before the general failure so that a file that is too large gets a
    // message with the limit in it.
    if (file.value.tooBig)
        return RunLogResult::failure(
            QStringLiteral("Die Aufnahme „%1“ ist zu groß (höchstens %2).").arg(path, dravik::byteCount(kMaxRunLogBytes)));
    if (!file.ok())
        return RunLogResult::failure(QStringLiteral("Die Aufnahme „%1“ lässt sich nicht lesen: %2.")
                                         .arg(path, file.value.missing ? QStringLiteral("es gibt sie nicht")
                                                                       : QStringLiteral("sie ") + file.description));
    return parseRunLog(file.value.bytes, path);
}

dravik::Result<> saveRunLog(const RunLog& log, const QString& path)
{
    return writeWhole(path, writeRunLog(log), QStringLiteral("Die Aufnahme"));
}

// Reads at most 4 MiB and applies the same checks as for the programs in a log's header.
ProgramsResult loadProgramFile(const QString& path)
{
    const dravik::Result<dravik::FileContents> file = dravik::readRegularFile(path, 4 << 20, dravik::FollowLinks::Yes);
    if (!file.ok())
        return ProgramsResult::failure(QStringLiteral("Die Programmdatei „%1“ lässt sich nicht lesen.").arg(path));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.value.bytes, &error);
    // The JSON test sits inside the try block because it reports through fail() as the decoder
    // does.
    try {
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            fail(QStringLiteral("sie ist kein JSON-Objekt"));
        return ProgramsResult::of(decodePrograms(doc.object(), QStringLiteral("das Programm")));
    } catch (const Fault& f) {
        return ProgramsResult::failure(QStringLiteral("Die Programmdatei „%1“ ist nicht zu gebrauchen: %2.").arg(path, f.text));
    }
}

// Written in indented form for people to read; loadProgramFile accepts it, as it parses the file
// as a whole and not line by line.
QByteArray writeProgramFile(const brick::StoredPrograms& programs)
{
    return QJsonDocument(encodePrograms(programs)).toJson();
}

QString describeEvent(const RunEvent& e)
{
    switch (e.kind) {
    case RunEvent::Kind::Call: {
        const dravik::OperationInfo* info = dravik::findOperation(e.dispId);
        QStringList args;
        // Text arguments stand in quotes and other kinds are shown as integers, so the text "012"
        // followed by the numbers 2 and 7 appears as ("012",2,7) after the operation's name. An
        // unknown operation is shown as a question mark.
        for (const auto& v : e.args)
            args << (v.kind() == dravik::ValueKind::Text ? QStringLiteral("\"%1\"").arg(v.toText()) : QString::number(v.toInt()));
        return QStringLiteral("%1(%2)").arg(QLatin1String(info ? info->name : "?"), args.join(QLatin1Char(',')));
    }
    case RunEvent::Kind::Brake: return QStringLiteral("gebremst");
    case RunEvent::Kind::SessionEnd: return QStringLiteral("Verbindung zu Ende");
    case RunEvent::Kind::Place: return QStringLiteral("versetzt");
    case RunEvent::Kind::Reset: return QStringLiteral("zurückgesetzt");
    case RunEvent::Kind::Scene: return QStringLiteral("Szene %1").arg(e.scene ? e.scene->scene.name : QString());
    }
    return {};
}

} // namespace brickSim::run
