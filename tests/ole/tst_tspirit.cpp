// TSpirit over the recording control: what each typed method sends and returns,
// how failures surface, when the persisted bytes reach the control, and how the
// registry finds a control. This binary lives outside bin/, so no control plugin
// sits beside it unless a test puts one on a library path.

#include "RecordingControl.h"
#include "wrapper/SPIRITLib_TLB.h"
#include "ole/Ole.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <thread>

using dravik::CallKind;
using dravik::Value;
using testctl::RecordingControl;
using testctl::RecordingControlInstaller;
using testctl::Response;

Q_DECLARE_METATYPE(std::function<int(TSpirit&)>)
Q_DECLARE_METATYPE(std::vector<dravik::Value>)
Q_DECLARE_METATYPE(testctl::Response)
Q_DECLARE_METATYPE(dravik::CallKind)
Q_DECLARE_METATYPE(ole::Guid)

namespace {

using Call = std::function<int(TSpirit&)>;

// The bytes the form stores: header, 1508 x 661, LinkType 1, PBrick 1.
constexpr const char* kDefaultHex = "00000100" "e4050000" "95020000" "00000000010001000000";

// A raised error reduced to comparable values, so a test can look at it after the catch block has
// ended. The status stays 0 for errors that carry none.
struct Caught {
    QString kind;
    QString message;
    std::uint32_t status = 0;
};

// Runs f and reports the error it raised, if any.
template <class F>
std::optional<Caught> errorOf(F&& f)
{
    // The handler that can read a status comes first: an error matching both handlers would
    // otherwise be reported with status 0. An exception of any other type is not caught here and
    // leaves errorOf().
    try {
        f();
    } catch (const ole::EOleSysError& e) {
        return Caught{e.kind(), e.message(), e.status()};
    } catch (const dravik::Exception& e) {
        return Caught{e.kind(), e.message(), 0};
    }
    return std::nullopt;
}

// Short builders for the expected values: t() makes text, n() a 16-bit integer. The kind matters
// as well as the content, because calls() compares both.
Value t(const char* s) { return Value::text(QString::fromLatin1(s)); }
Value n(std::int16_t v) { return Value::int16(v); }

// One invocation of every operation, with fixed arguments.
const std::map<QString, Call>& invokers()
{
    // Built once, on first use. The cast to int gives flag and number results one signature, so
    // results() can compare true as 1 and a level of -2 as -2 in the same way. The keys have to
    // match the names in dravik::operations(), since the lookups use at(), which throws for a
    // missing name.
    static const std::map<QString, Call> table{
        {"TaskEnd", [](TSpirit& s) { return int(s.TaskEnd()); }},
        {"TaskStart", [](TSpirit& s) { return int(s.TaskStart(0)); }},
        {"TaskStop", [](TSpirit& s) { return int(s.TaskStop(0)); }},
        {"MotorsOn", [](TSpirit& s) { return int(s.MotorsOn("02")); }},
        {"MotorsOff", [](TSpirit& s) { return int(s.MotorsOff("012")); }},
        {"MotorsForward", [](TSpirit& s) { return int(s.MotorsForward("0")); }},
        {"MotorsBackward", [](TSpirit& s) { return int(s.MotorsBackward("2")); }},
        {"MotorsPower", [](TSpirit& s) { return int(s.MotorsPower("012", 2, 3)); }},
        {"OpenLink", [](TSpirit& s) { return int(s.OpenLink()); }},
        {"SoundTone", [](TSpirit& s) { return int(s.SoundTone(440, 20)); }},
        {"SoundSystem", [](TSpirit& s) { return int(s.SoundSystem(5)); }},
        {"VariableSet", [](TSpirit& s) { return int(s.VariableSet(1, 2, 4)); }},
        {"Command32", [](TSpirit& s) { return int(s.Command32(2, 2)); }},
        {"BatteryLevel", [](TSpirit& s) { return int(s.BatteryLevel()); }},
        {"Probe37", [](TSpirit& s) { return int(s.Probe37()); }},
        {"EmergencyStop", [](TSpirit& s) { return int(s.EmergencyStop()); }},
        {"TaskBegin", [](TSpirit& s) { return int(s.TaskBegin(0)); }},
        {"SensorType", [](TSpirit& s) { return int(s.SensorType(0, 1)); }},
        {"SensorMode", [](TSpirit& s) { return int(s.SensorMode(1, 4, 0)); }},
        {"MotorsToggle", [](TSpirit& s) { return int(s.MotorsToggle("02")); }},
        {"SelectSlot", [](TSpirit& s) { return int(s.SelectSlot(1)); }},
        {"IfElse", [](TSpirit& s) { return int(s.IfElse()); }},
        {"IfEnd", [](TSpirit& s) { return int(s.IfEnd()); }},
        {"LoopEnd", [](TSpirit& s) { return int(s.LoopEnd()); }},
        {"WhileEnd", [](TSpirit& s) { return int(s.WhileEnd()); }},
        {"IfBegin", [](TSpirit& s) { return int(s.IfBegin(4, 100, 0, 2, 50)); }},
        {"WhileBegin", [](TSpirit& s) { return int(s.WhileBegin(9, 1, 1, 2, 45)); }},
        {"WaitFor", [](TSpirit& s) { return int(s.WaitFor(2, 200)); }},
        {"LoopBegin", [](TSpirit& s) { return int(s.LoopBegin(2, 4)); }},
        {"Probe77", [](TSpirit& s) { return int(s.Probe77()); }},
        {"Probe79", [](TSpirit& s) { return int(s.Probe79()); }},
        {"CloseLink", [](TSpirit& s) { return int(s.CloseLink()); }},
    };
    return table;
}

// A control that fires whatever event a test asks for, from another thread.
class EventControl final : public ole::IUnknown, public ole::IDispatch, public ole::IEventSource {
public:
    // Each cast picks the base subobject that belongs to the requested interface. The bases sit at
    // different addresses, and the caller turns the void pointer straight back into the interface
    // it asked for, so returning plain this would hand out a wrong pointer. The control's own
    // interface ID is answered with the IDispatch pointer; an unknown ID gives null.
    void* queryInterface(const ole::Guid& iid) override
    {
        if (iid == ole::IUnknown::IID)
            return static_cast<ole::IUnknown*>(this);
        if (iid == ole::IDispatch::IID || iid == IID__DSpirit)
            return static_cast<ole::IDispatch*>(this);
        if (iid == ole::IEventSource::IID)
            return static_cast<ole::IEventSource*>(this);
        return nullptr;
    }
    // Answers every call with success and true, whatever the ID and arguments. It writes through
    // result unconditionally, so the caller has to pass a valid pointer.
    std::uint32_t invoke(int, CallKind, const std::vector<Value>&, Value* result, ole::ExcepInfo*) override
    {
        *result = Value::flag(true);
        return dravik::status::Ok;
    }
    // Keeps a single sink; a second call replaces the first. It has to be called before
    // fireFromThread(), because calling an empty std::function throws, and an exception that
    // leaves a thread ends the process.
    void advise(std::function<void(int, const std::vector<Value>&)> sink) override { m_sink = std::move(sink); }
    void fireFromThread(int id, std::vector<Value> args)
    {
        // The join makes the call synchronous for the test: id and args may be captured by
        // reference, and the sink has returned before fireFromThread() does. A handler that runs
        // after that can only have been queued.
        std::thread([&] { m_sink(id, args); }).join();
    }

private:
    std::function<void(int, const std::vector<Value>&)> m_sink;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. init() and cleanup() run around every row, so no row sees the control or
// form of another.
class TSpiritTest : public QObject {
    Q_OBJECT

private:
    // Optional so that a test can drop it midway; with it goes its factory, and the registry has
    // to find the control some other way.
    std::optional<RecordingControlInstaller> m_installer;
    // Qt parent of each TSpirit a test makes, and so its owner.
    std::unique_ptr<QWidget> m_form;
    // Errors from activations that had no caller to raise to. They are kept as exception pointers
    // so that a test can rethrow them with their type intact.
    std::vector<std::exception_ptr> m_activationErrors;

    // The form owns the result, so the pointer is good until cleanup() resets the form and tests
    // never delete it. The control is created in here but not yet activated:
    // persistedBytesLoadedOnce() reads a load count of 0 right afterwards.
    TSpirit* makeSpirit(const QString& persistedHex = QString::fromLatin1(kDefaultHex))
    {
        auto* s = new TSpirit(m_form.get());
        // The bytes have to be in place before the first show or the first method call, because
        // either one activates the control and hands them over.
        s->setPersistedData(persistedHex);
        s->setGeometry(728, 24, 57, 25);
        return s;
    }
    // Valid only while m_installer is set and after makeSpirit() has had a control made. Tests
    // that reset the installer must not use it, since dereferencing an empty optional is
    // undefined.
    RecordingControl& control() { return *m_installer->control(); }

private slots:
    void init()
    {
        m_installer.emplace();
        m_form = std::make_unique<QWidget>();
        m_activationErrors.clear();
        // Showing the form activates the control from inside Qt's event handling, where no test
        // code could catch an exception. This handler receives the error instead.
        ole::setActivationErrorHandler([this](std::exception_ptr e) { m_activationErrors.push_back(e); });
    }
    void cleanup()
    {
        // The form goes first and takes its TSpirit children with it, so no site outlives the
        // installer that supplied its control. The error handler is cleared last, so it is still
        // in place while the widgets are torn down.
        m_form.reset();
        m_installer.reset();
        ole::setActivationErrorHandler(nullptr);
    }

    void dispatchIdsArePinned()
    {
        // The control's type library, written out number by number: a test against the
        // shared operation table alone would pass two IDs swapped there.
        const std::map<QString, int> typeLibrary{
            {"TaskEnd", 6},         {"TaskStart", 14},  {"TaskStop", 15},      {"MotorsOn", 17},
            {"MotorsOff", 18},      {"MotorsForward", 19}, {"MotorsBackward", 20}, {"MotorsPower", 21},
            {"OpenLink", 22},       {"SoundTone", 23},  {"SoundSystem", 24},   {"VariableSet", 25},
            {"Command32", 32},      {"BatteryLevel", 36}, {"Probe37", 37},     {"EmergencyStop", 38},
            {"TaskBegin", 39},      {"SensorType", 42}, {"SensorMode", 43},    {"MotorsToggle", 45},
            {"SelectSlot", 48},     {"IfElse", 51},     {"IfEnd", 52},         {"LoopEnd", 53},
            {"WhileEnd", 54},       {"IfBegin", 55},    {"WhileBegin", 56},    {"WaitFor", 59},
            {"LoopBegin", 60},      {"Probe77", 77},    {"Probe79", 79},       {"CloseLink", 85},
        };
        // Equal sizes, together with the name lookup below, make both lists cover the same
        // operations. An operation added to the shared table fails here until its number is
        // written above too.
        QCOMPARE(typeLibrary.size(), dravik::operations().size());
        for (const auto& [name, literal] : typeLibrary) {
            const auto* info = dravik::findOperation(name);
            QVERIFY2(info, qPrintable(name));
            QCOMPARE(int(info->dispId), literal);
            // What the wrapper really sends.
            cleanup();
            // Each operation gets a new control and form. With a shared control the call count
            // would grow past 1 and front() would keep returning the first operation's call.
            init();
            TSpirit* spirit = makeSpirit();
            invokers().at(name)(*spirit);
            QCOMPARE(control().calls().size(), size_t(1));
            QCOMPARE(control().calls().front().dispId, literal);
        }
        // Properties and events are numbered separately, so ComPortNo and OnInputChange both have
        // ID 1. They do not collide: events arrive through the advised sink, not through invoke().
        QCOMPARE(SpiritDispId::ComPortNo, 1);
        QCOMPARE(SpiritDispId::LinkType, 2);
        QCOMPARE(SpiritDispId::PBrick, 3);
        const int events[] = {SpiritDispId::OnInputChange,     SpiritDispId::OnVariableChange, SpiritDispId::OnRetransmitInfo,
                              SpiritDispId::OnDownloadDone,    SpiritDispId::OnDownloadTime,   SpiritDispId::OnAsyncronBrickError,
                              SpiritDispId::OnDownloadSize,    SpiritDispId::OnDownloadTimeAndSize,
                              SpiritDispId::OndownloadStatus};
        // The array order is the expected numbering: the first entry has to be 1 and the last,
        // OndownloadStatus, 9.
        for (int i = 0; i < 9; ++i)
            QCOMPARE(events[i], i + 1);
    }

    void dispatchIdsAgreeWithOperationTable()
    {
        // Pairs each name with the constant the wrapper declares. The test above ties the shared
        // table to literal numbers, and this one ties the wrapper's constants to the shared table.
        const std::map<QString, int> wrapper{
            {"TaskEnd", SpiritDispId::TaskEnd}, {"TaskStart", SpiritDispId::TaskStart},
            {"TaskStop", SpiritDispId::TaskStop}, {"MotorsOn", SpiritDispId::MotorsOn},
            {"MotorsOff", SpiritDispId::MotorsOff}, {"MotorsForward", SpiritDispId::MotorsForward},
            {"MotorsBackward", SpiritDispId::MotorsBackward}, {"MotorsPower", SpiritDispId::MotorsPower},
            {"OpenLink", SpiritDispId::OpenLink}, {"SoundTone", SpiritDispId::SoundTone},
            {"SoundSystem", SpiritDispId::SoundSystem}, {"VariableSet", SpiritDispId::VariableSet},
            {"Command32", SpiritDispId::Command32}, {"BatteryLevel", SpiritDispId::BatteryLevel},
            {"Probe37", SpiritDispId::Probe37}, {"EmergencyStop", SpiritDispId::EmergencyStop},
            {"TaskBegin", SpiritDispId::TaskBegin}, {"SensorType", SpiritDispId::SensorType},
            {"SensorMode", SpiritDispId::SensorMode}, {"MotorsToggle", SpiritDispId::MotorsToggle},
            {"SelectSlot", SpiritDispId::SelectSlot}, {"IfElse", SpiritDispId::IfElse},
            {"IfEnd", SpiritDispId::IfEnd}, {"LoopEnd", SpiritDispId::LoopEnd},
            {"WhileEnd", SpiritDispId::WhileEnd}, {"IfBegin", SpiritDispId::IfBegin},
            {"WhileBegin", SpiritDispId::WhileBegin}, {"WaitFor", SpiritDispId::WaitFor},
            {"LoopBegin", SpiritDispId::LoopBegin}, {"Probe77", SpiritDispId::Probe77},
            {"Probe79", SpiritDispId::Probe79}, {"CloseLink", SpiritDispId::CloseLink},
        };
        for (const auto& info : dravik::operations()) {
            const QString name = QLatin1String(info.name);
            QVERIFY2(wrapper.count(name), qPrintable(name));
            QCOMPARE(wrapper.at(name), int(info.dispId));
        }
        // The loop finds operations missing from the wrapper map; the size check finds the
        // opposite, a name the table no longer has. The same count for invokers() keeps that list
        // complete, as other tests look up every operation in it.
        QCOMPARE(wrapper.size(), dravik::operations().size());
        QCOMPARE(invokers().size(), dravik::operations().size());
        // The properties and events sit below every operation's ID.
        for (int id : {SpiritDispId::ComPortNo, SpiritDispId::LinkType, SpiritDispId::PBrick})
            QVERIFY(!dravik::findOperation(id));
    }

    // One row per operation, plus variants for strings of different length and for the edges of 16
    // bits. In the row with 70000 the cast keeps 70000 - 65536 = 4464, and that is the value the
    // control has to receive.
    void calls_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::vector<Value>>("args");

        // The parameter type turns each lambda into a Call before it is streamed. A bare lambda
        // has a type of its own that is not registered as a metatype, so it could not go into the
        // column. The streaming order has to follow the addColumn calls above.
        auto row = [](const char* tag, Call c, const char* name, std::vector<Value> args) {
            QTest::newRow(tag) << c << QString::fromLatin1(name) << args;
        };
        row("TaskEnd", [](TSpirit& s) { return int(s.TaskEnd()); }, "TaskEnd", {});
        row("TaskStart", [](TSpirit& s) { return int(s.TaskStart(0)); }, "TaskStart", {n(0)});
        row("TaskStop", [](TSpirit& s) { return int(s.TaskStop(3)); }, "TaskStop", {n(3)});
        row("MotorsOn 02", [](TSpirit& s) { return int(s.MotorsOn("02")); }, "MotorsOn", {t("02")});
        // A single digit has to arrive as the text 0 and not as the number 0; calls() checks the
        // kind as well as the printed value.
        row("MotorsOn one digit 0", [](TSpirit& s) { return int(s.MotorsOn("0")); }, "MotorsOn", {t("0")});
        row("MotorsOff 012", [](TSpirit& s) { return int(s.MotorsOff("012")); }, "MotorsOff", {t("012")});
        row("MotorsForward one digit 2", [](TSpirit& s) { return int(s.MotorsForward("2")); }, "MotorsForward", {t("2")});
        row("MotorsBackward", [](TSpirit& s) { return int(s.MotorsBackward("02")); }, "MotorsBackward", {t("02")});
        row("MotorsPower", [](TSpirit& s) { return int(s.MotorsPower("012", 2, 3)); }, "MotorsPower", {t("012"), n(2), n(3)});
        row("OpenLink", [](TSpirit& s) { return int(s.OpenLink()); }, "OpenLink", {});
        row("SoundTone", [](TSpirit& s) { return int(s.SoundTone(523, 40)); }, "SoundTone", {n(523), n(40)});
        row("SoundSystem", [](TSpirit& s) { return int(s.SoundSystem(5)); }, "SoundSystem", {n(5)});
        row("VariableSet", [](TSpirit& s) { return int(s.VariableSet(1, 2, 4)); }, "VariableSet", {n(1), n(2), n(4)});
        row("Command32", [](TSpirit& s) { return int(s.Command32(2, 2)); }, "Command32", {n(2), n(2)});
        row("BatteryLevel", [](TSpirit& s) { return int(s.BatteryLevel()); }, "BatteryLevel", {});
        row("Probe37", [](TSpirit& s) { return int(s.Probe37()); }, "Probe37", {});
        row("EmergencyStop", [](TSpirit& s) { return int(s.EmergencyStop()); }, "EmergencyStop", {});
        row("TaskBegin", [](TSpirit& s) { return int(s.TaskBegin(0)); }, "TaskBegin", {n(0)});
        row("SensorType", [](TSpirit& s) { return int(s.SensorType(1, 3)); }, "SensorType", {n(1), n(3)});
        row("SensorMode", [](TSpirit& s) { return int(s.SensorMode(0, 1, 0)); }, "SensorMode", {n(0), n(1), n(0)});
        row("MotorsToggle", [](TSpirit& s) { return int(s.MotorsToggle("02")); }, "MotorsToggle", {t("02")});
        row("SelectSlot", [](TSpirit& s) { return int(s.SelectSlot(4)); }, "SelectSlot", {n(4)});
        row("IfElse", [](TSpirit& s) { return int(s.IfElse()); }, "IfElse", {});
        row("IfEnd", [](TSpirit& s) { return int(s.IfEnd()); }, "IfEnd", {});
        row("LoopEnd", [](TSpirit& s) { return int(s.LoopEnd()); }, "LoopEnd", {});
        row("WhileEnd", [](TSpirit& s) { return int(s.WhileEnd()); }, "WhileEnd", {});
        row("IfBegin", [](TSpirit& s) { return int(s.IfBegin(4, 100, 0, 2, 50)); }, "IfBegin", {n(4), n(100), n(0), n(2), n(50)});
        row("WhileBegin", [](TSpirit& s) { return int(s.WhileBegin(13, 0, 3, 2, 1)); }, "WhileBegin", {n(13), n(0), n(3), n(2), n(1)});
        row("WaitFor", [](TSpirit& s) { return int(s.WaitFor(2, 200)); }, "WaitFor", {n(2), n(200)});
        row("LoopBegin", [](TSpirit& s) { return int(s.LoopBegin(2, 4)); }, "LoopBegin", {n(2), n(4)});
        row("Probe77", [](TSpirit& s) { return int(s.Probe77()); }, "Probe77", {});
        row("Probe79", [](TSpirit& s) { return int(s.Probe79()); }, "Probe79", {});
        row("CloseLink", [](TSpirit& s) { return int(s.CloseLink()); }, "CloseLink", {});
        // An int from a number field keeps its low 16 bits.
        row("low 16 bits travel", [](TSpirit& s) { return int(s.SoundSystem(static_cast<std::int16_t>(70000))); },
            "SoundSystem", {n(4464)});
        // The value has to arrive as -1, not as 65535, which has the same 16 bits read without a
        // sign.
        row("negative stays negative", [](TSpirit& s) { return int(s.WaitFor(2, -1)); }, "WaitFor", {n(2), n(-1)});
    }

    void calls()
    {
        QFETCH(Call, call);
        QFETCH(QString, name);
        QFETCH(std::vector<Value>, args);

        TSpirit* spirit = makeSpirit();
        call(*spirit);

        // Exactly one recorded call also shows that creating and activating the control sends no
        // method calls of its own.
        QCOMPARE(control().calls().size(), size_t(1));
        const auto& recorded = control().calls().front();
        const auto* info = dravik::findOperation(name);
        QVERIFY(info);
        QCOMPARE(recorded.dispId, int(info->dispId));
        QCOMPARE(recorded.name, name);
        // A call without arguments cannot be told apart from reading a property, so it is sent
        // with the combined kind. As soon as there is one argument it is a plain method call.
        const CallKind expectedKind = info->argCount() == 0 ? CallKind::MethodOrGet : CallKind::Method;
        QCOMPARE(int(recorded.kind), int(expectedKind));
        QCOMPARE(int(recorded.args.size()), info->argCount());
        for (int i = 0; i < info->argCount(); ++i) {
            // The table describes the arguments with one letter each: M stands for text, and any
            // other letter is taken here as a 16-bit integer. MotorsPower("012", 2, 3) therefore
            // has to arrive as Text, Int16, Int16.
            const auto kind = info->args[i] == 'M' ? dravik::ValueKind::Text : dravik::ValueKind::Int16;
            QCOMPARE(int(recorded.args[i].kind()), int(kind));
            // Indexes the row's own list up to the table's argument count, so a row in
            // calls_data() has to supply at least that many values.
            QCOMPARE(recorded.args[i].debugString(), args[i].debugString());
        }
    }

    // Flag operations get their rows from the shared table, so a new one is covered without an
    // edit here. TaskEnd and BatteryLevel return numbers and have rows of their own below.
    void results_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("scripted");
        QTest::addColumn<Response>("response");
        QTest::addColumn<int>("expected");

        for (const auto& info : dravik::operations()) {
            if (info.result != dravik::ResultKind::Flag)
                continue;
            const QString name = QLatin1String(info.name);
            // Left unscripted, the recording control answers a flag operation with true, hence 1.
            // The empty Response only fills the column; results() ignores it when scripted is
            // false.
            QTest::addRow("%s unscripted", info.name) << name << false << Response{} << 1;
            QTest::addRow("%s false", info.name) << name << true << Response::falseResult() << 0;
            QTest::addRow("%s true", info.name) << name << true << Response::result(Value::flag(true)) << 1;
        }
        // Unlike the flag operations, an unscripted TaskEnd yields 0.
        QTest::newRow("TaskEnd unscripted") << "TaskEnd" << false << Response{} << 0;
        QTest::newRow("TaskEnd number") << "TaskEnd" << true << Response::result(Value::int16(7)) << 7;
        QTest::newRow("BatteryLevel number") << "BatteryLevel" << true << Response::result(Value::int16(4)) << 4;
        // A negative number has to come through unchanged; turning the result into a flag anywhere
        // on the way would make it 1.
        QTest::newRow("BatteryLevel negative") << "BatteryLevel" << true << Response::result(Value::int16(-2)) << -2;
        QTest::newRow("BatteryLevel 1 is no flag") << "BatteryLevel" << true << Response::result(Value::int16(1)) << 1;
    }

    void results()
    {
        QFETCH(QString, name);
        QFETCH(bool, scripted);
        QFETCH(Response, response);
        QFETCH(int, expected);

        // The hook is applied to the control as the installer makes it, so it has to be set before
        // makeSpirit(). Set afterwards it would come too late for this control.
        m_installer->configure = [&](RecordingControl& c) {
            if (scripted)
                c.script(name, response);
        };
        TSpirit* spirit = makeSpirit();
        QCOMPARE(invokers().at(name)(*spirit), expected);
    }

    // The description decides the class of the error. With one, the caller gets EOleException
    // carrying that text unchanged; without one, EOleSysError with the text messageFor() has for
    // the status. The status travels along in both cases.
    void failures_data()
    {
        QTest::addColumn<QString>("description");
        // Test data is matched to its column by exact type, hence the uint conversions and the u
        // suffixes in the rows below.
        QTest::addColumn<uint>("status");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");

        const uint exc = dravik::status::Exception;
        QTest::newRow("described") << "Leistung 9 liegt nicht in 0 bis 7." << exc << "EOleException"
                                   << "Leistung 9 liegt nicht in 0 bis 7.";
        QTest::newRow("described, other code") << "Der Baustein antwortet nicht." << uint(dravik::status::Fail)
                                               << "EOleException" << "Der Baustein antwortet nicht.";
        QTest::newRow("no description") << "" << uint(dravik::status::Unexpected) << "EOleSysError"
                                        << ole::messageFor(dravik::status::Unexpected);
        QTest::newRow("no description, unknown member") << "" << uint(dravik::status::MemberNotFound) << "EOleSysError"
                                                        << ole::messageFor(dravik::status::MemberNotFound);
        // A code without a text of its own is shown in hexadecimal, padded to eight digits, so
        // status 1 in a later row reads 0x00000001.
        QTest::newRow("no description, unknown code") << "" << 0x80041234u << "EOleSysError"
                                                      << "Unbekannter Fehler (Code 0x80041234).";
        // Any status other than success raises, also one without the failure bit.
        QTest::newRow("status 1, no description") << "" << 1u << "EOleSysError" << "Unbekannter Fehler (Code 0x00000001).";
        // 0x00040200 has its top bit clear, so a test of the failure bit alone would let this call
        // pass as a success.
        QTest::newRow("status without failure bit, described") << "Halb geschafft." << 0x00040200u << "EOleException"
                                                               << "Halb geschafft.";
    }

    void failures()
    {
        QFETCH(QString, description);
        QFETCH(uint, status);
        QFETCH(QString, kind);
        QFETCH(QString, message);

        // Only MotorsOn is scripted to fail. MotorsOff keeps the default answer true, which the
        // last check relies on.
        m_installer->configure = [&](RecordingControl& c) { c.script("MotorsOn", Response::fail(description, status)); };
        TSpirit* spirit = makeSpirit();
        const auto error = errorOf([&] { spirit->MotorsOn("02"); });
        // QVERIFY leaves the test when nothing was raised, so the lines below never read an empty
        // optional.
        QVERIFY(error);
        QCOMPARE(error->kind, kind);
        QCOMPARE(error->message, message);
        QCOMPARE(error->status, std::uint32_t(status));
        // The site goes on: the next call works.
        QVERIFY(spirit->MotorsOff("02"));
    }

    void messagesNameEveryFailureCode()
    {
        namespace s = dravik::status;
        QSet<QString> texts;
        for (std::uint32_t code : {s::Exception, s::MemberNotFound, s::BadParamCount, s::TypeMismatch, s::Unexpected,
                                   s::Busy, s::NoCommonVersion, s::NoInterface, s::ClassNotRegistered, s::Fail,
                                   s::InvalidArg, s::Pointer, s::OutOfMemory}) {
            const QString text = ole::messageFor(code);
            QVERIFY(!text.isEmpty());
            // This prefix opens the fallback text for unknown codes, so a code whose message
            // starts with it has no text of its own.
            QVERIFY2(!text.startsWith(QStringLiteral("Unbekannter Fehler (Code")), qPrintable(text));
            texts.insert(text);
        }
        // The set drops duplicates: with 13 codes above, two equal texts would leave 12.
        QCOMPARE(texts.size(), 13);  // no two codes read alike
    }

    // Checks the recording control itself, since the other tests rest on its scripting and its
    // log.
    void recordingControlScripts()
    {
        m_installer->configure = [](RecordingControl& c) {
            c.script("OpenLink", Response::falseResult());
            // The index counts from 0 among the calls of this operation, so it is the second
            // OpenLink that succeeds. The answers run false, true, false: the one-off entry takes
            // precedence for its call, and the general script applies again afterwards.
            c.scriptNth("OpenLink", 1, Response::result(Value::flag(true)));
            // This index also starts at 0 but counts calls of all operations together. After three
            // OpenLink calls, index 3 is the MotorsPower call.
            c.failAtCall(3, "vierter Aufruf");
        };
        TSpirit* spirit = makeSpirit();
        QStringList seen;
        control().onCall = [&](const testctl::RecordedCall& call) { seen << call.text(); };
        QVERIFY(!spirit->OpenLink());
        QVERIFY(spirit->OpenLink());
        QVERIFY(!spirit->OpenLink());
        const auto error = errorOf([&] { spirit->MotorsPower("012", 2, 3); });
        QVERIFY(error);
        QCOMPARE(error->message, QStringLiteral("vierter Aufruf"));
        // The failed fourth call is in the list too, so a call is logged whether or not it
        // succeeds. Text arguments are printed in quotes, numbers without.
        const QStringList expected{"OpenLink()", "OpenLink()", "OpenLink()", "MotorsPower(\"012\", 2, 3)"};
        QCOMPARE(control().callTexts(), expected);
        QCOMPARE(seen, expected);
    }

    void interfaceNotSupported()
    {
        m_installer->configure = [](RecordingControl& c) { c.withoutDispatch = true; };
        TSpirit* spirit = makeSpirit();
        // The second attempt shows that the failed one left nothing behind that would let a later
        // call through or change the error.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto error = errorOf([&] { spirit->OpenLink(); });
            QVERIFY(error);
            QCOMPARE(error->kind, QStringLiteral("EIntfCastError"));
            QCOMPARE(error->message, QStringLiteral("Interface not supported"));
        }
        QVERIFY(control().calls().empty());
    }

    // Covers both ways to activate the control, and stored text that is formatted differently but
    // means the same bytes. The last row breaks the line after 20 digits, which is 10 bytes, and
    // indents the rest.
    void persistedBytesLoadedOnce_data()
    {
        QTest::addColumn<bool>("callBeforeShow");
        QTest::addColumn<QString>("hex");
        const QString hex = QString::fromLatin1(kDefaultHex);
        QTest::newRow("activated by showing") << false << hex;
        QTest::newRow("activated by the first call") << true << hex;
        QTest::newRow("upper case, wrapped across lines") << false << hex.left(20).toUpper() + "\n   " + hex.mid(20);
    }

    void persistedBytesLoadedOnce()
    {
        QFETCH(bool, callBeforeShow);
        QFETCH(QString, hex);
        TSpirit* spirit = makeSpirit(hex);
        QVERIFY(!spirit->isActive());
        QCOMPARE(control().loadCount(), 0);
        // In the row with upper case and a line break this also shows that persistedData() returns
        // plain lower-case digits, not the text as it was set.
        QCOMPARE(spirit->persistedData(), QString::fromLatin1(kDefaultHex));  // the form's copy, until the control has it

        // A method call has to activate the control by itself, with the form still hidden, and
        // load the bytes on the way.
        if (callBeforeShow) {
            QVERIFY(spirit->OpenLink());
            QVERIFY(spirit->isActive());
            QCOMPARE(control().loadCount(), 1);
        }
        m_form->show();
        QVERIFY(spirit->isActive());
        // Hiding and showing again must not activate a second time; the load count below has to
        // stay at 1.
        m_form->hide();
        m_form->show();
        QVERIFY(spirit->MotorsOn("02"));
        QCOMPARE(control().loadCount(), 1);
        // Loading stored bytes and starting fresh exclude each other, so the control must not have
        // been told to do both.
        QCOMPARE(control().initNewCount(), 0);
        QCOMPARE(control().loadedData(), QByteArray::fromHex(kDefaultHex));
        // 44 hexadecimal digits make 22 bytes. The literal size is worth checking because
        // fromHex() skips characters it cannot read, so a mistyped constant would shorten both
        // sides of the comparison above alike.
        QCOMPARE(control().loadedData().size(), 22);
        // The face sits in the site, filling it.
        auto* face = spirit->findChild<QWidget*>();
        QVERIFY(face);
        // A child's geometry is relative to its parent, so the face has to lie at 0, 0 with the
        // size 57 x 25 given in makeSpirit().
        QCOMPARE(face->geometry(), spirit->rect());
        QVERIFY(m_activationErrors.empty());
    }

    // The counterpart of persistedBytesLoadedOnce(): with nothing stored, the control is
    // initialised as new exactly once and is never asked to load.
    void withoutStoredBytesTheControlStartsFresh()
    {
        TSpirit* spirit = makeSpirit(QString());
        m_form->show();
        QVERIFY(spirit->isActive());
        QCOMPARE(control().loadCount(), 0);
        QCOMPARE(control().initNewCount(), 1);
    }

    void badHexFailsActivation_data()
    {
        QTest::addColumn<QString>("hex");
        // Ten characters, an even number, so only the letters can be the reason for refusing it.
        QTest::newRow("letters that are no hex digits") << "00000100zz";
        // Nine valid digits, which leave half a byte at the end.
        QTest::newRow("odd number of digits") << "000001000";
    }

    void badHexFailsActivation()
    {
        QFETCH(QString, hex);
        TSpirit* spirit = makeSpirit(hex);
        m_form->show();  // no throw through Qt: the error goes to the handler
        QCOMPARE(m_activationErrors.size(), size_t(1));
        // Rethrowing lets errorOf() read the stored error just as it reads one raised by a direct
        // call.
        const auto error = errorOf([&] { std::rethrow_exception(m_activationErrors.front()); });
        QVERIFY(error);
        QCOMPARE(error->kind, QStringLiteral("EOleError"));
        // Looks only for the word both rows have in common, so the rest of the message may differ
        // between them.
        QVERIFY2(error->message.contains(QStringLiteral("Hexadezimal")), qPrintable(error->message));
        QVERIFY(!spirit->isActive());
        QCOMPARE(control().loadCount(), 0);
        // A call before that would have raised the same error, and reached no control.
        const auto again = errorOf([&] { spirit->OpenLink(); });
        QVERIFY(again);
        QCOMPARE(again->kind, QStringLiteral("EOleError"));
        QVERIFY(control().calls().empty());
    }

    void classNotRegistered()
    {
        // Takes away the installer's factory. With no plugin on a library path either, the
        // registry has nothing left that could make the class.
        m_installer.reset();
        const auto error = errorOf([&] { makeSpirit(); });
        QVERIFY(error);
        QCOMPARE(error->kind, QStringLiteral("EOleSysError"));
        QCOMPARE(error->status, dravik::status::ClassNotRegistered);
        QCOMPARE(error->message, ole::messageFor(dravik::status::ClassNotRegistered));
        // This holds only if the TSpirit constructor itself raises: C++ then destroys the base
        // parts already built, and the QObject part removes itself from the form's children. An
        // error raised any later would leave the widget on the form.
        QVERIFY(m_form->findChildren<TSpirit*>().isEmpty());  // nothing half-made stays behind
    }

    void pluginFoundOnLibraryPath_data()
    {
        QTest::addColumn<bool>("withPlugin");
        // The rows run in this order, so the second also shows that the plugin is no longer found
        // once its folder has left the library paths.
        QTest::newRow("a folder with the plugin") << true;
        QTest::newRow("a folder with a file that is no plugin") << false;
    }

    void pluginFoundOnLibraryPath()
    {
        QFETCH(bool, withPlugin);
        // Without the installer's factory the registry has to search the library paths, which is
        // what this test is about.
        m_installer.reset();
        QTemporaryDir dir;
        // The plugin is expected in a subfolder of this name below a library path, not in the path
        // itself.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("dravik-controls")));
        const QString folder = dir.path() + QStringLiteral("/dravik-controls/");
        if (withPlugin) {
            QVERIFY(QFile::copy(QStringLiteral(SPIRIT_PLUGIN_FILE), folder + QStringLiteral("spirit_control.so")));
        } else {
            // The file carries the suffix of a shared library but cannot be loaded as one. It is
            // closed when the block ends, so its content is on disk before the registry looks.
            QFile junk(folder + QStringLiteral("junk.so"));
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("not a library");
        }
        QCoreApplication::addLibraryPath(dir.path());
        // Library paths belong to the whole process, so the path has to go even when a check
        // returns early. The guard is declared after dir and so runs before the folder is deleted.
        auto restore = qScopeGuard([&] { QCoreApplication::removeLibraryPath(dir.path()); });

        const auto error = errorOf([&] {
            auto control = ole::ControlRegistry::instance().create(CLASS_Spirit);
            // Inside the lambda a failed QVERIFY returns only from the lambda. The failure is
            // recorded, but the code below still runs, with no error caught.
            QVERIFY(control);
            QVERIFY(control->queryInterface(IID__DSpirit));
        });
        if (withPlugin) {
            // The message expression is guarded because it may be evaluated even when the check
            // passes, and the optional is empty then.
            QVERIFY2(!error, error ? qPrintable(error->message) : "");
        } else {
            QVERIFY(error);
            QCOMPARE(error->status, dravik::status::ClassNotRegistered);
        }
    }

    // The plugin loads its link at the first call; without the link module beside it
    // that call fails and says why, and the window can still close the link.
    void pluginWithoutItsLinkModule()
    {
        m_installer.reset();
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("dravik-controls")));
        // Only the plugin itself is copied. Its link module is left out on purpose, so loading the
        // plugin succeeds and the first call that needs the link fails.
        QVERIFY(QFile::copy(QStringLiteral(SPIRIT_PLUGIN_FILE), dir.path() + QStringLiteral("/dravik-controls/spirit_control.so")));
        QCoreApplication::addLibraryPath(dir.path());
        auto restore = qScopeGuard([&] { QCoreApplication::removeLibraryPath(dir.path()); });

        TSpirit* spirit = makeSpirit();
        const auto error = errorOf([&] { spirit->OpenLink(); });
        QVERIFY(error);
        QCOMPARE(error->kind, QStringLiteral("EOleException"));
        // The message has to name the file that could not be found, so that the user learns what
        // is missing.
        QVERIFY2(error->message.contains(QStringLiteral("spirit_link.so")), qPrintable(error->message));
        // CloseLink answers false here where OpenLink raises. Code that closes the link while
        // shutting down can therefore call it without expecting an exception.
        QCOMPARE(spirit->CloseLink(), false);
    }

    void injectedFactoryWinsAndUnregisters()
    {
        int made = 0;
        {
            // The factory stays registered as long as this handle lives, and while it does it
            // takes precedence over the one init() installed. The end of the block removes it.
            auto registration = ole::ControlRegistry::instance().registerFactory(CLASS_Spirit, [&] {
                ++made;
                return std::make_unique<RecordingControl>();
            });
            makeSpirit();
            QCOMPARE(made, 1);
        }
        makeSpirit();  // the installer's factory again
        // An unchanged count shows that the second TSpirit did not come from the removed factory;
        // the installer having a control shows where it did come from.
        QCOMPARE(made, 1);
        QVERIFY(m_installer->control());
    }

    void events_data()
    {
        QTest::addColumn<int>("eventId");
        QTest::addColumn<std::vector<Value>>("args");
        QTest::addColumn<QString>("seen");
        const auto i32 = [](std::int32_t v) { return Value::int32(v); };
        QTest::newRow("OnInputChange") << 1 << std::vector<Value>{n(1), n(-5)} << "OnInputChange(1, -5)";
        QTest::newRow("OnVariableChange") << 2 << std::vector<Value>{n(2), n(7)} << "OnVariableChange(2, 7)";
        QTest::newRow("OnRetransmitInfo") << 3 << std::vector<Value>{n(4)} << "OnRetransmitInfo(4)";
        QTest::newRow("OnDownloadDone") << 4 << std::vector<Value>{n(0), n(1)} << "OnDownloadDone(0, 1)";
        // 70000 does not fit into 16 bits. Passed on as a 16-bit value it would show up as 4464.
        QTest::newRow("OnDownloadTime") << 5 << std::vector<Value>{i32(70000)} << "OnDownloadTime(70000)";
        QTest::newRow("OnAsyncronBrickError") << 6 << std::vector<Value>{n(3), t("kaputt")} << "OnAsyncronBrickError(3, kaputt)";
        QTest::newRow("OnDownloadSize") << 7 << std::vector<Value>{i32(123456)} << "OnDownloadSize(123456)";
        QTest::newRow("OnDownloadTimeAndSize") << 8 << std::vector<Value>{i32(12), i32(345)} << "OnDownloadTimeAndSize(12, 345)";
        QTest::newRow("OndownloadStatus") << 9 << std::vector<Value>{i32(100), i32(200), n(0)} << "OndownloadStatus(100, 200, 0)";
        // Values the control leaves out are delivered as 0; the handler still runs.
        QTest::newRow("too few values") << 4 << std::vector<Value>{} << "OnDownloadDone(0, 0)";
        // No handler belongs to event 10, so nothing may be noted and nothing raised.
        QTest::newRow("unknown event") << 10 << std::vector<Value>{n(1)} << "";
    }

    void events()
    {
        QFETCH(int, eventId);
        QFETCH(std::vector<Value>, args);
        QFETCH(QString, seen);
        // Set by the factory while makeSpirit() runs. The TSpirit side owns the object, so this
        // pointer only borrows it and is good as long as the spirit lives.
        EventControl* control = nullptr;
        auto registration = ole::ControlRegistry::instance().registerFactory(CLASS_Spirit, [&] {
            auto c = std::make_unique<EventControl>();
            control = c.get();
            return c;
        });
        TSpirit* spirit = makeSpirit(QString());
        QStringList got;
        // A wrong sender fails the comparison and returns before the text is added, so the event
        // is then missing from the list as well.
        auto note = [&](QObject* sender, const QString& text) {
            QCOMPARE(sender, spirit);
            got << text;
        };
        // Joins any number of values with a comma and a space: num(1, -5) gives 1, -5.
        auto num = [](auto... v) { return QStringList{QString::number(v)...}.join(QStringLiteral(", ")); };
        spirit->OnInputChange = [&](QObject* s, std::int16_t a, std::int16_t b) { note(s, "OnInputChange(" + num(a, b) + ")"); };
        spirit->OnVariableChange = [&](QObject* s, std::int16_t a, std::int16_t b) { note(s, "OnVariableChange(" + num(a, b) + ")"); };
        spirit->OnRetransmitInfo = [&](QObject* s, std::int16_t a) { note(s, "OnRetransmitInfo(" + num(a) + ")"); };
        spirit->OnDownloadDone = [&](QObject* s, std::int16_t a, std::int16_t b) { note(s, "OnDownloadDone(" + num(a, b) + ")"); };
        spirit->OnDownloadTime = [&](QObject* s, std::int32_t a) { note(s, "OnDownloadTime(" + num(a) + ")"); };
        spirit->OnAsyncronBrickError = [&](QObject* s, std::int16_t a, QString& d) {
            note(s, "OnAsyncronBrickError(" + num(a) + ", " + d + ")");
        };
        spirit->OnDownloadSize = [&](QObject* s, std::int32_t a) { note(s, "OnDownloadSize(" + num(a) + ")"); };
        spirit->OnDownloadTimeAndSize = [&](QObject* s, std::int32_t a, std::int32_t b) {
            note(s, "OnDownloadTimeAndSize(" + num(a, b) + ")");
        };
        spirit->OndownloadStatus = [&](QObject* s, std::int32_t a, std::int32_t b, std::int16_t c) {
            note(s, "OndownloadStatus(" + num(a, b, c) + ")");
        };

        control->fireFromThread(eventId, args);
        QVERIFY(got.isEmpty());  // delivered on the window's thread, later
        // Runs the queued delivery. The event was fired on another thread, and the handlers are
        // called only once this thread processes its events.
        QCoreApplication::processEvents();
        // Joining the whole list also catches a repeated delivery: an event delivered twice would
        // read as its text, a bar and the text again.
        QCOMPARE(got.join(u'|'), seen);

        // Unset handlers are skipped.
        spirit->OnInputChange = nullptr;
        spirit->OnVariableChange = nullptr;
        spirit->OnRetransmitInfo = nullptr;
        spirit->OnDownloadDone = nullptr;
        spirit->OnDownloadTime = nullptr;
        spirit->OnAsyncronBrickError = nullptr;
        spirit->OnDownloadSize = nullptr;
        spirit->OnDownloadTimeAndSize = nullptr;
        spirit->OndownloadStatus = nullptr;
        // With the handlers unset, the same event must add nothing. Calling an empty std::function
        // would throw, so this passes only if each handler is checked before it is called.
        // Unsetting them also leaves no handler on the spirit that refers to this test's local
        // variables.
        control->fireFromThread(eventId, args);
        QCoreApplication::processEvents();
        QCOMPARE(got.join(u'|'), seen);
    }

    void guidText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("braced") << "{F1018E83-A196-11CF-B6FA-80D8E6F30000}" << "{F1018E83-A196-11CF-B6FA-80D8E6F30000}";
        QTest::newRow("lower case, no braces") << "d6cd40c1-a522-11d0-9800-d3c9b35d2c47" << "{D6CD40C1-A522-11D0-9800-D3C9B35D2C47}";
        // The first group has nine digits and the second three, so the total length is still right
        // and only the position of the dash can give it away.
        QTest::newRow("dash misplaced") << "{F1018E83A-196-11CF-B6FA-80D8E6F30000}" << "{00000000-0000-0000-0000-000000000000}";
        QTest::newRow("not hex") << "{G1018E83-A196-11CF-B6FA-80D8E6F30000}" << "{00000000-0000-0000-0000-000000000000}";
        QTest::newRow("one brace") << "{F1018E83-A196-11CF-B6FA-80D8E6F30000" << "{00000000-0000-0000-0000-000000000000}";
        QTest::newRow("empty") << "" << "{00000000-0000-0000-0000-000000000000}";
    }

    // Text that is no GUID yields the zero GUID and raises nothing. Accepted text is printed in
    // one form, upper case with braces, whatever way it was written.
    void guidText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ole::Guid::fromString(text).toString(), expected);
    }

    // The IDs written out as literals. The two interface IDs differ only in the last digit of
    // their first group, C1 against C2, and are easily swapped.
    void identity_data()
    {
        QTest::addColumn<ole::Guid>("guid");
        QTest::addColumn<QString>("literal");
        QTest::newRow("class ID") << CLASS_Spirit << "{F1018E83-A196-11CF-B6FA-80D8E6F30000}";
        QTest::newRow("_DSpirit") << IID__DSpirit << "{D6CD40C1-A522-11D0-9800-D3C9B35D2C47}";
        QTest::newRow("event interface") << DIID__DSpiritEvents << "{D6CD40C2-A522-11D0-9800-D3C9B35D2C47}";
    }

    void identity()
    {
        QFETCH(ole::Guid, guid);
        QFETCH(QString, literal);
        // Checks both directions: the literal parsed has to equal the constant, and below, the
        // constant printed has to equal the literal.
        QCOMPARE(guid, ole::Guid::fromString(literal));
        QCOMPARE(guid.toString(), literal);
    }
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TSpiritTest)
#include "tst_tspirit.moc"
