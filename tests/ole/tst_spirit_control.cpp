// The Spirit control itself: its identity, the plugin found by class ID in
// bin/controls, its persisted bytes, the checks it makes before a call reaches the
// brick, and the link semantics over a stepped virtual brick.

#include "wrapper/SPIRITLib_TLB.h"
#include "SpiritControl.h"
#include "SpiritFace.h"
#include "SpiritIds.h"
#include "brick/VirtualBrick.h"
#include "link/LinkSettings.h"
#include "ole/Ole.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

using dravik::CallKind;
using dravik::Value;
using spirit::SpiritControl;
namespace status = dravik::status;

// The _data functions store these two types in QTest::addColumn and the tests read them back with
// QFETCH. Both go through QVariant, which needs the types declared to the meta-type system,
// outside of a namespace and before their first use.
Q_DECLARE_METATYPE(std::vector<dravik::Value>)
Q_DECLARE_METATYPE(dravik::CallKind)

namespace {

// 22 bytes: header, extent, then ComPortNo, reserved, LinkType, PBrick, reserved.
QByteArray stream(std::uint16_t comPort, std::uint16_t linkType, std::uint16_t pBrick = 1, std::uint16_t reserved = 0,
                  std::uint32_t width = 1508, std::uint32_t height = 661)
{
    // The length comes to 3 x 4 + 5 x 2 = 22 bytes. stream(4, 2) ends in 04 00 00 00 02 00 01 00
    // 00 00: port, reserved, link type, brick, reserved. The one reserved argument fills both
    // reserved words.
    QByteArray b;
    // Low byte first, whatever the byte order of the machine. u32 builds on this by writing the
    // low half first, so the default width 1508 (0x05E4) becomes E4 05 00 00.
    auto u16 = [&](std::uint16_t v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&](std::uint32_t v) { u16(std::uint16_t(v)); u16(std::uint16_t(v >> 16)); };
    u32(0x00010000);
    u32(width);
    u32(height);
    u16(comPort);
    u16(reserved);
    u16(linkType);
    u16(pBrick);
    u16(reserved);
    return b;
}

// The real brick beneath, with its calls counted.
class CountingBrick final : public dravik::BrickHost {
public:
    // Keeps a reference and does not own the brick, so the brick has to outlive this wrapper. The
    // using-declaration below keeps the base class's other call overloads visible, which the
    // override would otherwise hide.
    explicit CountingBrick(brick::VirtualBrick& brick) : m_brick(brick) {}
    using dravik::BrickHost::call;
    dravik::CallResult call(const dravik::OperationInfo& op, CallKind kind, const std::vector<Value>& args) override
    {
        // Counted before forwarding, so a call that the brick answers with an exception counts
        // too. Calls that the control turns away itself leave the number unchanged, and that is
        // what the tests look for.
        ++calls;
        return m_brick.call(op, kind, args);
    }
    // State queries, braking and the event sink pass straight through without touching the
    // counter, so the count stands for operations alone.
    QByteArray stateJson() const override { return m_brick.stateJson(); }
    void brakeImmediateMotors() override { m_brick.brakeImmediateMotors(); }
    void setEventSink(dravik::EventSink sink) override { m_brick.setEventSink(std::move(sink)); }
    int calls = 0;

private:
    brick::VirtualBrick& m_brick;
};

struct Outcome {
    std::uint32_t status;
    Value result;
    ole::ExcepInfo excep;
};

// Runs one dispatch call and gathers status, result and error details, so a refused call can be
// examined as a value rather than caught.
Outcome call(ole::IDispatch& d, int dispId, std::vector<Value> args = {}, CallKind kind = CallKind::Method)
{
    Outcome o{};
    // A call without arguments is sent as MethodOrGet in place of plain Method. Property reads
    // name PropertyGet themselves and pass through unchanged. A test that needs the exact kind
    // with an empty list must use invoke directly, as argumentChecks does.
    if (args.empty() && kind == CallKind::Method)
        kind = CallKind::MethodOrGet;
    o.status = d.invoke(dispId, kind, args, &o.result, &o.excep);
    return o;
}

int id(dravik::Op op) { return int(op); }

// A call's answer in one word, so that two bricks can be compared.
QString answer(const Outcome& o)
{
    // The status comes first, because after a failure the result says nothing about the answer.
    if (o.status != status::Ok)
        return QStringLiteral("raises");
    // The number itself is left out, so a reading such as the battery level may differ between two
    // bricks and still count as the same answer.
    if (o.result.kind() == dravik::ValueKind::Int16)
        return QStringLiteral("number");
    return o.result.toFlag() ? QStringLiteral("true") : QStringLiteral("false");
}

// Settings and a runtime folder of the test's own, restored when it ends.
class PrivateEnvironment {
public:
    // The old values are read in the initialiser list, before the body overwrites the variables.
    // Objects that look up settings or the socket path have to be created after this one.
    PrivateEnvironment()
        : m_oldRuntime(qgetenv("XDG_RUNTIME_DIR")), m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        // The XDG base directory rules want a runtime folder that its owner alone can enter.
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }
    ~PrivateEnvironment()
    {
        // The variables go back before the temporary folders are removed, since members are
        // destroyed after this body has run.
        qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }
    // Call this before opening a link that should see the settings. WriteOnly truncates, so a
    // second call replaces the earlier text.
    void writeSettings(const QByteArray& ini) const
    {
        // QFile::open creates a file but not the folder above it.
        QDir().mkpath(m_config.filePath(QStringLiteral("Dravik")));
        QFile f(m_config.filePath(QStringLiteral("Dravik/brick.conf")));
        if (f.open(QIODevice::WriteOnly))
            f.write(ini);
    }

private:
    QTemporaryDir m_runtime;
    QTemporaryDir m_config;
    QByteArray m_oldRuntime;
    QByteArray m_oldConfig;
};

// A brick server process on the default socket, ended with the test.
class ServedBrick {
public:
    // The environment must already be in place, because the default socket path is worked out here
    // and again by the client, and both have to arrive at the same file.
    bool start()
    {
        m_server.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        // It ends by itself soon after the last client, should the test die before stopping it.
        m_server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/brick-sim"),
                       {QStringLiteral("--socket"), dravik::link::LinkSettings{}.localSocketPath(),
                        QStringLiteral("--idle-exit"), QStringLiteral("5")});
        // This confirms that the process runs, not that it listens yet, hence the wait for the
        // socket file below.
        if (!m_server.waitForStarted())
            return false;
        QElapsedTimer t;
        t.start();
        // Looks every 10 ms for up to five seconds and keeps the event loop turning meanwhile. The
        // final exists() decides the answer, so a socket that appears right at the deadline still
        // counts.
        while (!QFile::exists(dravik::link::LinkSettings{}.localSocketPath()) && t.elapsed() < 5000)
            QTest::qWait(10);
        return QFile::exists(dravik::link::LinkSettings{}.localSocketPath());
    }
    ~ServedBrick()
    {
        // A polite request first, then kill after two seconds. If start() was not called, as in
        // the in-process row, there is no process and these calls have no effect.
        m_server.terminate();
        if (!m_server.waitForFinished(2000))
            m_server.kill();
    }

private:
    QProcess m_server;
};

// Forking under the thread sanitizer trips a check of its runtime.
bool mayStartProcesses()
{
#if defined(__SANITIZE_THREAD__)
    // GCC announces the thread sanitizer with this macro, Clang through __has_feature. The Clang
    // test is nested in its own #if because a compiler without __has_feature could not parse it as
    // part of the #elif condition.
    return false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return false;
#endif
#endif
    // The server program is expected beside the test executable. Without it the caller skips
    // rather than fails.
    return QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/brick-sim"));
}

} // namespace

// Qt Test runs init and cleanup around each test function and each data row, so every run gets a
// new brick and a new control with default settings. The clock and the silent output live as long
// as the test object.
class SpiritControlTest : public QObject {
    Q_OBJECT

private:
    // The brick's options hold plain pointers to this output and to the clock. Both are declared
    // ahead of m_brick so that they are destroyed after it.
    brick::SilentOutput m_silence;
    brick::SteppedClock m_clock;
    std::unique_ptr<brick::VirtualBrick> m_brick;
    // Points into the object that m_control owns, so it is valid from init until cleanup resets
    // the control.
    CountingBrick* m_counting = nullptr;
    std::unique_ptr<SpiritControl> m_control;

    ole::IDispatch& dispatch() { return *ole::queryInterface<ole::IDispatch>(*m_control); }
    // A failed call and an answer of false both come back as false. The warning prints the error
    // text, so the test log shows which of the two it was.
    bool flag(dravik::Op op, std::vector<Value> args = {})
    {
        const Outcome o = call(dispatch(), id(op), std::move(args));
        if (status::failed(o.status))
            qWarning("%s", qPrintable(o.excep.description));
        return !status::failed(o.status) && o.result.toFlag();
    }
    // Read from the virtual brick directly, past the control and the counter, so it shows what the
    // motors really do and works with the link closed too.
    bool motorOn(int output) const { return m_brick->snapshot().motors[std::size_t(output)].on; }

private slots:
    void init()
    {
        brick::BrickOptions options;
        options.clock = &m_clock;
        options.sound = &m_silence;
        m_brick = std::make_unique<brick::VirtualBrick>(options);
        // The raw pointer is taken before the move, since the unique_ptr is empty once the control
        // has taken it over.
        auto counting = std::make_unique<CountingBrick>(*m_brick);
        m_counting = counting.get();
        m_control = std::make_unique<SpiritControl>(std::move(counting));
    }
    void cleanup()
    {
        // The control goes first: the CountingBrick inside it still refers to *m_brick, and
        // tearing down the control may use it.
        m_control.reset();
        m_brick.reset();
    }

    // The control and the wrapper each carry their own copy of these IDs. If one copy changed
    // alone, the wrapper would ask for a class, interface or property that the control does not
    // answer to.
    void identityAgreesWithWrapper()
    {
        QCOMPARE(spirit::kClassId, CLASS_Spirit);
        QCOMPARE(spirit::kDispatchIid, IID__DSpirit);
        QCOMPARE(spirit::kEventsIid, DIID__DSpiritEvents);
        QCOMPARE(spirit::kComPortNo, SpiritDispId::ComPortNo);
        QCOMPARE(spirit::kLinkType, SpiritDispId::LinkType);
        QCOMPARE(spirit::kPBrick, SpiritDispId::PBrick);
    }

    void pluginFoundByClassId()
    {
        // No factory is registered in this test, so the registry has to find the class by itself.
        auto control = ole::ControlRegistry::instance().create(CLASS_Spirit);
        QVERIFY(control);
        for (const ole::Guid& iid : {ole::IDispatch::IID, IID__DSpirit, ole::IPersistStreamInit::IID,
                                     ole::IControlView::IID, ole::IEventSource::IID, DIID__DSpiritEvents})
            QVERIFY2(control->queryInterface(iid), qPrintable(iid.toString()));
        // An interface the control does not have gives null, not an exception.
        QVERIFY(!control->queryInterface(ole::Guid::fromString(u"{00000000-0000-0000-0000-000000000001}")));

        auto* persist = ole::queryInterface<ole::IPersistStreamInit>(*control);
        // Link type 2 is the in-process brick, so the calls below need no server.
        QCOMPARE(persist->load(stream(0, 2)), status::Ok);
        // The wrapper's own interface ID must lead to a usable IDispatch, so the calls go through
        // the pointer obtained with it.
        auto* d = static_cast<ole::IDispatch*>(control->queryInterface(IID__DSpirit));
        QVERIFY(call(*d, id(dravik::Op::OpenLink)).result.toFlag());
        QVERIFY(call(*d, id(dravik::Op::Probe79)).result.toFlag());
        QVERIFY(call(*d, id(dravik::Op::CloseLink)).result.toFlag());
    }

    // For a class nobody offers, create has to throw with the status ClassNotRegistered. A plain
    // return runs into QFAIL.
    void unknownClassIsNotRegistered()
    {
        const ole::Guid unknown = ole::Guid::fromString(u"{0BADC0DE-0000-4000-8000-000000000000}");
        try {
            ole::ControlRegistry::instance().create(unknown);
            QFAIL("created a control nobody offers");
        } catch (const ole::EOleSysError& e) {
            QCOMPARE(e.status(), status::ClassNotRegistered);
        }
    }

    void faceShowsTheLink()
    {
        // The form's way: the wrapper, the plugin, the stored bytes (in-process brick).
        QWidget form;
        auto* dravik = new TSpirit(&form);
        // The bytes are set as hex text before form.show(), because showing the form activates the
        // control and activation is when they are loaded.
        dravik->setPersistedData(QString::fromLatin1(stream(0, 2).toHex()));
        dravik->setGeometry(728, 24, 57, 25);
        form.show();
        QVERIFY(dravik->isActive());
        auto* face = dravik->findChild<QWidget*>();
        QVERIFY(face);
        QCOMPARE(face->size(), QSize(57, 25));
        QCOMPARE(face->accessibleName(), QStringLiteral("Baustein"));
        QVERIFY(face->accessibleDescription().contains(QStringLiteral("geschlossen")));
        // A point inside the lamp, valid for the 57 x 25 size set above; another size or layout
        // needs another point. grab() paints the face anew on each call, so the colour matches the
        // current link state.
        auto lamp = [&] { return face->grab().toImage().pixelColor(46, 14); };
        const QColor closed = lamp();
        // Equal red and green stand for the unlit lamp. The open lamp below needs green more than
        // 50 above red, which leaves room for shading.
        QCOMPARE(closed.red(), closed.green());

        QVERIFY(dravik->OpenLink());
        QVERIFY(face->accessibleDescription().contains(QStringLiteral("offen")));
        const QColor open = lamp();
        QVERIFY(open.green() > open.red() + 50);

        QVERIFY(dravik->CloseLink());
        QVERIFY(face->accessibleDescription().contains(QStringLiteral("geschlossen")));
        QCOMPARE(dravik->LinkType(), 2);
    }

    void linkClientReachesTheBrickServer()
    {
        // The form's own bytes (local socket) lead through the link client to a brick server.
#if defined(__SANITIZE_THREAD__)
        QSKIP("the thread sanitizer's runtime fails a check when this process forks");
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
        QSKIP("the thread sanitizer's runtime fails a check when this process forks");
#endif
#endif
        const QString sim = QCoreApplication::applicationDirPath() + QStringLiteral("/brick-sim");
        if (!QFile::exists(sim))
            QSKIP("brick-sim is not built");
        QTemporaryDir runtime;
        QTemporaryDir config;
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        // Guards run in reverse order of declaration. The form goes first, then the server is
        // stopped, and the variables are put back last.
        auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
            qputenv("XDG_CONFIG_HOME", oldConfig);
        });

        // Started here rather than on demand, so that it ends with the test.
        QProcess server;
        server.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        // It ends by itself soon after the last client, should this test die before stopping it.
        server.start(sim, {QStringLiteral("--socket"), dravik::link::LinkSettings{}.localSocketPath(),
                           QStringLiteral("--idle-exit"), QStringLiteral("5")});
        QVERIFY(server.waitForStarted());
        auto stop = qScopeGuard([&] {
            server.terminate();
            if (!server.waitForFinished(2000))
                server.kill();
        });
        // A started process may not have created its socket yet, and OpenLink below would then
        // have nobody to talk to.
        QTRY_VERIFY(QFile::exists(dravik::link::LinkSettings{}.localSocketPath()));

        QWidget form;
        auto* dravik = new TSpirit(&form);
        dravik->setPersistedData(QString::fromLatin1(stream(0, 1).toHex()));
        form.show();
        auto* face = dravik->findChild<QWidget*>();
        QVERIFY(face);
        QVERIFY(dravik->OpenLink());
        // With link type 1 these three answers come from the server process, so true shows that
        // requests and replies both travel over the socket.
        QVERIFY(dravik->Probe79() && dravik->Probe77() && dravik->Probe37());
        QVERIFY(face->accessibleDescription().contains(QStringLiteral("offen")));
        QVERIFY(dravik->MotorsOn("02"));
        QVERIFY(dravik->MotorsOff("02"));
        QVERIFY(dravik->CloseLink());
        QVERIFY(face->accessibleDescription().contains(QStringLiteral("geschlossen")));
    }

    void everyBrickAnswersAlike_data()
    {
        QTest::addColumn<int>("linkType");
        QTest::newRow("in process") << 2;
        QTest::newRow("over the link to brick-sim") << 1;
    }

    void everyBrickAnswersAlike()
    {
        // The same calls, in the same order, give the same answers on either kind of brick.
        using dravik::Op;
        QFETCH(int, linkType);
        if (!mayStartProcesses())
            QSKIP("brick-sim cannot be started here");
        // Declaration order matters: the server needs the private environment, and the control
        // needs the server. Destruction runs the other way, so the client is gone before the
        // server is stopped and the variables are restored.
        PrivateEnvironment environment;
        ServedBrick server;
        if (linkType == 1)
            QVERIFY(server.start());
        SpiritControl control;
        QCOMPARE(ole::queryInterface<ole::IPersistStreamInit>(control)->load(stream(0, std::uint16_t(linkType))), status::Ok);
        auto& d = *ole::queryInterface<ole::IDispatch>(control);

        const Value list = Value::text("02");
        const auto n = [](int v) { return Value::int16(std::int16_t(v)); };
        // One call with its expected answer in the words of answer(). The when text is just a
        // label for the failure message and does not change the link state.
        struct Step {
            const char* when;
            Op op;
            std::vector<Value> args;
            const char* expected;
        };
        // The steps share one control and build on each other, so a new step can change the
        // answers after it. TaskStart shows this: it raises while closed, is false with an empty
        // slot, raises while recording, and is true once slot 1 holds the program ended by
        // TaskEnd.
        const Step steps[] = {
            {"closed", Op::Probe79, {}, "false"},
            {"closed", Op::Probe77, {}, "false"},
            {"closed", Op::Probe37, {}, "false"},
            {"closed", Op::MotorsOn, {list}, "false"},
            {"closed", Op::MotorsPower, {list, n(2), n(3)}, "false"},
            {"closed", Op::SoundSystem, {n(5)}, "false"},
            {"closed", Op::TaskStart, {n(0)}, "raises"},
            {"closed", Op::SelectSlot, {n(1)}, "raises"},
            {"closed", Op::TaskBegin, {n(0)}, "raises"},
            {"closed", Op::VariableSet, {n(1), n(2), n(3)}, "raises"},
            {"closed", Op::BatteryLevel, {}, "raises"},
            {"closed", Op::TaskEnd, {}, "raises"},
            {"closed", Op::CloseLink, {}, "false"},
            {"open", Op::OpenLink, {}, "true"},
            {"open", Op::Probe79, {}, "true"},
            {"open", Op::Probe77, {}, "true"},
            {"open", Op::Probe37, {}, "true"},
            {"open", Op::MotorsOn, {list}, "true"},
            {"open", Op::BatteryLevel, {}, "number"},
            {"open", Op::TaskStart, {n(0)}, "false"},  // slot 0 holds no program
            {"open", Op::IfElse, {}, "raises"},         // only inside a program
            {"open", Op::SelectSlot, {n(1)}, "true"},
            {"open", Op::TaskBegin, {n(0)}, "true"},
            {"download", Op::TaskStart, {n(0)}, "raises"},  // not while recording
            {"download", Op::MotorsOn, {Value::text("0")}, "true"},
            {"download", Op::TaskEnd, {}, "number"},
            {"open", Op::TaskStart, {n(0)}, "true"},
            {"open", Op::TaskStop, {n(0)}, "true"},
            {"open", Op::SelectSlot, {n(7)}, "false"},
            {"open", Op::EmergencyStop, {}, "true"},
            {"open", Op::CloseLink, {}, "true"},
            {"closed again", Op::MotorsOff, {list}, "false"},
            {"closed again", Op::TaskStop, {n(0)}, "raises"},
            {"closed again", Op::CloseLink, {}, "false"},
            {"closed again", Op::EmergencyStop, {}, "true"},  // opens the link itself
            {"reopened", Op::Probe37, {}, "true"},
            {"reopened", Op::CloseLink, {}, "true"},
        };
        for (const Step& s : steps) {
            const Outcome o = call(d, id(s.op), s.args);
            // findOperation is dereferenced without a check, so each step must name an operation
            // from the table.
            const QString where = QStringLiteral("%1, %2: %3").arg(QLatin1String(s.when), QLatin1String(dravik::findOperation(id(s.op))->name), o.excep.description);
            QVERIFY2(answer(o) == QLatin1String(s.expected), qPrintable(where + QStringLiteral(" -> ") + answer(o)));
            // A raised error must also carry a text, since the user would otherwise see an empty
            // message.
            if (o.status != status::Ok)
                QVERIFY2(!o.excep.description.isEmpty(), qPrintable(where));
        }
    }

    void faultySettingsStillClose()
    {
        // A misspelt key: opening says which, closing has nothing to release and never fails.
        PrivateEnvironment environment;
        environment.writeSettings("[link]\nkind=serial\ndevcie=/dev/ttyUSB0\n");
        QWidget form;
        // Makes TSpirit use a control built in this executable, so that the face can be found by
        // its C++ type below. Without a brick handed in, the control has to consult the settings
        // written above.
        auto registration = ole::ControlRegistry::instance().registerFactory(CLASS_Spirit, [] {
            return std::make_unique<SpiritControl>();
        });
        auto* dravik = new TSpirit(&form);
        dravik->setGeometry(728, 24, 57, 25);
        form.show();
        auto* face = dravik->findChild<spirit::SpiritFace*>();
        QVERIFY(face);
        QVERIFY(dravik->CloseLink() == false);  // never opened: no error
        try {
            dravik->OpenLink();
            QFAIL("OpenLink took faulty settings");
        } catch (const ole::EOleException& e) {
            QVERIFY2(e.message().contains(QStringLiteral("devcie")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("brick.conf")), qPrintable(e.message()));
        }
        // After the failed OpenLink the control behaves like one whose link is closed: probes and
        // immediate commands answer false and do not repeat the exception.
        QVERIFY(!dravik->Probe79());
        QVERIFY(!dravik->MotorsOff("012"));
        QVERIFY(dravik->CloseLink() == false);
        // The reason stays one hover away, and the lamp is red.
        QVERIFY2(face->toolTip().contains(QStringLiteral("devcie")), qPrintable(face->toolTip()));
        QCOMPARE(face->accessibleDescription(), face->toolTip());
        const QColor lamp = face->grab().toImage().pixelColor(46, 14);
        // Red has to lead green by more than 100, which neither the grey closed lamp nor the green
        // open one can meet.
        QVERIFY(lamp.red() > lamp.green() + 100);
    }

    // Link types 0 to 3 each appear once, the whole range that loading accepts; badStreams has 4
    // as the first refused value.
    void persistenceRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("comPort");
        QTest::addColumn<int>("linkType");
        QTest::addColumn<int>("pBrick");
        QTest::newRow("the form's bytes") << stream(0, 1, 1) << 0 << 1 << 1;
        QTest::newRow("virtual brick") << stream(0, 2, 1) << 0 << 2 << 1;
        QTest::newRow("serial port 3, other brick model") << stream(3, 0, 2) << 3 << 0 << 2;
        // 0xBEEF lands in both reserved words and the extent is not the default one. A control
        // that wrote zeros or its own size on saving would fail this row.
        QTest::newRow("reserved words and extent kept") << stream(1, 3, 1, 0xBEEF, 2000, 900) << 1 << 3 << 1;
    }

    void persistenceRoundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, comPort);
        QFETCH(int, linkType);
        QFETCH(int, pBrick);
        auto* persist = ole::queryInterface<ole::IPersistStreamInit>(*m_control);
        QCOMPARE(persist->load(bytes), status::Ok);
        QByteArray saved;
        QCOMPARE(persist->save(&saved), status::Ok);
        // Hex text makes a mismatch readable in the log, byte by byte.
        QCOMPARE(saved.toHex(' '), bytes.toHex(' '));
        QCOMPARE(call(dispatch(), spirit::kComPortNo, {}, CallKind::PropertyGet).result.toInt(), comPort);
        QCOMPARE(call(dispatch(), spirit::kLinkType, {}, CallKind::PropertyGet).result.toInt(), linkType);
        QCOMPARE(call(dispatch(), spirit::kPBrick, {}, CallKind::PropertyGet).result.toInt(), pBrick);
    }

    void propertyPutIsSaved()
    {
        QCOMPARE(call(dispatch(), spirit::kLinkType, {Value::int32(2)}, CallKind::PropertyPut).status, status::Ok);
        QCOMPARE(call(dispatch(), spirit::kComPortNo, {Value::int16(4)}, CallKind::PropertyPut).status, status::Ok);
        QByteArray saved;
        ole::queryInterface<ole::IPersistStreamInit>(*m_control)->save(&saved);
        // The two puts change just their own words; extent, brick and reserved words keep the
        // defaults of a new control.
        QCOMPARE(saved.toHex(' '), stream(4, 2).toHex(' '));
        // initNew brings back port 0 and link type 1. The second save goes into the same array and
        // must replace its content, because appending would give 44 bytes.
        QCOMPARE(ole::queryInterface<ole::IPersistStreamInit>(*m_control)->initNew(), status::Ok);
        ole::queryInterface<ole::IPersistStreamInit>(*m_control)->save(&saved);
        QCOMPARE(saved.toHex(' '), stream(0, 1).toHex(' '));
    }

    void badStreams_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why");
        QTest::newRow("empty") << QByteArray() << "zu kurz";
        QTest::newRow("one byte short") << stream(0, 2).left(21) << "zu kurz";
        // Adding the char '\0' appends one real byte, giving 23.
        QTest::newRow("one byte long") << stream(0, 2) + '\0' << "zu lang";
        // Four wrong bytes take the place of the header and the length stays 22, so the length
        // check passes and the header check has to object.
        QTest::newRow("header word wrong") << QByteArray(4, '\xff') + stream(0, 2).mid(4) << "Kennung";
        QTest::newRow("link type unknown") << stream(0, 4) << "Verbindungsart 4";
    }

    void badStreams()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        auto* persist = ole::queryInterface<ole::IPersistStreamInit>(*m_control);
        // Port 2 and link type 3 differ from the defaults 0 and 1. A failed load that reset the
        // control, or took over half of the new bytes, would therefore show in the save below.
        QCOMPARE(persist->load(stream(2, 3)), status::Ok);
        QVERIFY(status::failed(persist->load(bytes)));
        // Read straight after the failed load, before another call can replace the stored error.
        const ole::ExcepInfo info = ole::queryInterface<ole::IErrorInfo>(*m_control)->lastErrorInfo();
        QVERIFY2(info.description.contains(why), qPrintable(info.description));
        QByteArray saved;
        persist->save(&saved);
        QCOMPARE(saved.toHex(' '), stream(2, 3).toHex(' '));  // what it had stays
    }

    void badStreamReachesTheStartupReport()
    {
        QWidget form;
        auto* dravik = new TSpirit(&form);
        dravik->setPersistedData(QString::fromLatin1(stream(0, 2).left(20).toHex()));
        std::vector<std::exception_ptr> errors;
        // Installed before form.show(), because the load fails during activation. The handler
        // collects the exception, so show() returns normally.
        ole::setActivationErrorHandler([&](std::exception_ptr e) { errors.push_back(e); });
        // The handler refers to the local errors vector. This guard is declared after the vector
        // and so removes the handler before the vector is destroyed.
        auto restore = qScopeGuard([] { ole::setActivationErrorHandler(nullptr); });
        form.show();
        QCOMPARE(errors.size(), size_t(1));
        try {
            std::rethrow_exception(errors.front());
        } catch (const ole::EOleException& e) {
            QCOMPARE(e.kind(), QStringLiteral("EOleException"));
            QVERIFY2(e.message().contains(QStringLiteral("zu kurz")), qPrintable(e.message()));
        }
        QVERIFY(!dravik->isActive());
    }

    // The rows cover IDs, call kinds, argument counts, argument types and value ranges. Each names
    // the one status that the control must answer with.
    void argumentChecks_data()
    {
        QTest::addColumn<int>("dispId");
        QTest::addColumn<CallKind>("kind");
        QTest::addColumn<std::vector<Value>>("args");
        QTest::addColumn<uint>("expected");

        const auto M = CallKind::Method;
        const Value text = Value::text("02");
        const Value num = Value::int16(3);
        QTest::newRow("unknown ID") << 99 << M << std::vector<Value>{} << uint(status::MemberNotFound);
        QTest::newRow("ID between properties and operations") << 4 << M << std::vector<Value>{} << uint(status::MemberNotFound);
        QTest::newRow("property put on a method") << id(dravik::Op::MotorsOn) << CallKind::PropertyPut
                                                  << std::vector<Value>{text} << uint(status::MemberNotFound);
        QTest::newRow("MotorsOn without list") << id(dravik::Op::MotorsOn) << M << std::vector<Value>{} << uint(status::BadParamCount);
        QTest::newRow("MotorsPower one short") << id(dravik::Op::MotorsPower) << M << std::vector<Value>{text, num}
                                               << uint(status::BadParamCount);
        QTest::newRow("OpenLink with an argument") << id(dravik::Op::OpenLink) << M << std::vector<Value>{num}
                                                   << uint(status::BadParamCount);
        QTest::newRow("motor list as a number") << id(dravik::Op::MotorsOn) << M << std::vector<Value>{num} << uint(status::TypeMismatch);
        QTest::newRow("number as text") << id(dravik::Op::SoundSystem) << M << std::vector<Value>{text} << uint(status::TypeMismatch);
        // The value 5 would fit into 16 bits, yet the type must match exactly: the control does
        // not narrow it.
        QTest::newRow("number as 32 bits") << id(dravik::Op::SoundSystem) << M << std::vector<Value>{Value::int32(5)}
                                           << uint(status::TypeMismatch);
        QTest::newRow("number as flag") << id(dravik::Op::TaskStart) << M << std::vector<Value>{Value::flag(true)}
                                        << uint(status::TypeMismatch);
        // The count is right and the middle argument is empty. An empty value does not stand for a
        // default here.
        QTest::newRow("empty argument") << id(dravik::Op::MotorsPower) << M << std::vector<Value>{text, Value(), num}
                                        << uint(status::TypeMismatch);
        // 32 bits is the right type for this property, as propertyPutIsSaved shows, so the refusal
        // is about the value 9 lying outside 0 to 3.
        QTest::newRow("link type out of range") << spirit::kLinkType << CallKind::PropertyPut
                                                << std::vector<Value>{Value::int32(9)} << uint(status::InvalidArg);
        QTest::newRow("port negative") << spirit::kComPortNo << CallKind::PropertyPut
                                       << std::vector<Value>{Value::int16(-1)} << uint(status::InvalidArg);
        QTest::newRow("property as text") << spirit::kPBrick << CallKind::PropertyPut << std::vector<Value>{text}
                                          << uint(status::TypeMismatch);
        QTest::newRow("property called as method") << spirit::kPBrick << M << std::vector<Value>{num} << uint(status::MemberNotFound);
    }

    void argumentChecks()
    {
        QFETCH(int, dispId);
        QFETCH(CallKind, kind);
        QFETCH(std::vector<Value>, args);
        QFETCH(uint, expected);
        // The link is opened first because a closed link also keeps calls from the brick, and the
        // unchanged counter would then prove nothing about the argument checks.
        QVERIFY(flag(dravik::Op::OpenLink));
        const int before = m_counting->calls;
        Value result;
        ole::ExcepInfo excep;
        // Calls invoke directly rather than the call() helper, which would turn a Method call with
        // no arguments into MethodOrGet.
        QCOMPARE(dispatch().invoke(dispId, kind, args, &result, &excep), std::uint32_t(expected));
        QCOMPARE(excep.scode, std::uint32_t(expected));
        QVERIFY(!excep.description.isEmpty());
        QCOMPARE(excep.source, QStringLiteral("Spirit"));
        QCOMPARE(m_counting->calls, before);  // stopped before the brick
        QByteArray saved;
        ole::queryInterface<ole::IPersistStreamInit>(*m_control)->save(&saved);
        QCOMPARE(saved.toHex(' '), stream(0, 1).toHex(' '));  // settings untouched
    }

    void linkSemantics()
    {
        using dravik::Op;
        // Before OpenLink: probes and immediate commands report false, with no error.
        QVERIFY(!flag(Op::Probe79));
        QVERIFY(!flag(Op::Probe77));
        QVERIFY(!flag(Op::Probe37));
        QVERIFY(!flag(Op::MotorsOn, {Value::text("02")}));
        QVERIFY(!flag(Op::MotorsOff, {Value::text("012")}));
        QVERIFY(!flag(Op::SoundSystem, {Value::int16(5)}));
        QVERIFY(!motorOn(0));
        // The answers of false so far came from the control alone; none of these commands reached
        // the brick.
        QCOMPARE(m_counting->calls, 0);
        // A battery level is a number and has no false to report a closed link with, so it raises
        // an error whose text points to OpenLink.
        const Outcome battery = call(dispatch(), id(Op::BatteryLevel));
        QCOMPARE(battery.status, status::Exception);
        QVERIFY(battery.excep.description.contains(QStringLiteral("OpenLink")));
        QVERIFY(!flag(Op::CloseLink));  // nothing open

        QVERIFY(flag(Op::OpenLink));
        QVERIFY(m_control->linkOpen());
        QVERIFY(flag(Op::Probe79));
        QVERIFY(flag(Op::Probe77));
        QVERIFY(flag(Op::Probe37));
        QVERIFY(flag(Op::MotorsOn, {Value::text("02")}));
        // Each digit in the list names a motor: "02" starts 0 and 2 and leaves 1 alone.
        QVERIFY(motorOn(0) && motorOn(2) && !motorOn(1));
        QCOMPARE(call(dispatch(), id(Op::BatteryLevel)).result.kind(), dravik::ValueKind::Int16);

        QVERIFY(flag(Op::OpenLink));  // again: still usable
        // The motor still runs, so a second OpenLink keeps the existing link and does not close it
        // in between, which would have braked it.
        QVERIFY(motorOn(0));
        QVERIFY(flag(Op::SoundSystem, {Value::int16(5)}));

        QVERIFY(flag(Op::CloseLink));
        QVERIFY(!m_control->linkOpen());
        QVERIFY(!motorOn(0) && !motorOn(2));  // closing brakes what immediate commands started
        QVERIFY(!flag(Op::CloseLink));         // twice: nothing left to close
        QVERIFY(!flag(Op::MotorsOn, {Value::text("02")}));
        QVERIFY(!motorOn(0));
    }

    void emergencyStopAlwaysActs()
    {
        using dravik::Op;
        QVERIFY(flag(Op::EmergencyStop));  // opens the link itself
        QVERIFY(m_control->linkOpen());
        QVERIFY(flag(Op::MotorsOn, {Value::text("012")}));
        // The motors must really run before the second stop; otherwise the final check would pass
        // on a brick that had done nothing.
        QVERIFY(motorOn(1));
        QVERIFY(flag(Op::EmergencyStop));
        QVERIFY(!motorOn(0) && !motorOn(1) && !motorOn(2));
    }

    void settingsTakeEffectWithTheNextLink()
    {
        using dravik::Op;
        QTemporaryDir config;  // no settings file of the user's
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", oldConfig); });

        SpiritControl control;  // its own in-process brick, from the settings
        QCOMPARE(ole::queryInterface<ole::IPersistStreamInit>(control)->load(stream(0, 2)), status::Ok);
        auto& d = *ole::queryInterface<ole::IDispatch>(control);
        auto ok = [&](Op op, std::vector<Value> args = {}) {
            const Outcome o = call(d, id(op), std::move(args));
            return !status::failed(o.status) && o.result.toFlag();
        };
        auto putPort = [&](int port) {
            return call(d, spirit::kComPortNo, {Value::int16(std::int16_t(port))}, CallKind::PropertyPut).status;
        };
        // A program in slot 1 tells one brick from the next.
        auto download = [&] {
            // The chain ends at the first step that fails. SelectSlot comes before TaskBegin so
            // that the program lands in slot 1, and a TaskEnd result of 0 means that it was stored
            // without error.
            return ok(Op::OpenLink) && ok(Op::SelectSlot, {Value::int16(1)}) && ok(Op::TaskBegin, {Value::int16(0)}) &&
                   ok(Op::MotorsOn, {Value::text("0")}) && call(d, id(Op::TaskEnd)).result.toInt() == 0;
        };
        // Starting task 0 in slot 1 works on the brick that took the download and answers false on
        // a new one, whose slot is empty. The link is left open afterwards, so the caller has to
        // close it.
        auto sameBrick = [&] {
            const bool has = ok(Op::OpenLink) && ok(Op::SelectSlot, {Value::int16(1)}) && ok(Op::TaskStart, {Value::int16(0)});
            // Ends the task that may have just started. The answer is ignored, because on a new
            // brick nothing was started.
            ok(Op::TaskStop, {Value::int16(0)});
            return has;
        };
        QVERIFY(download());
        // The port moves from 0 to 5. The open link keeps its brick, and the change counts once
        // CloseLink has run and the next link is opened.
        QCOMPARE(putPort(5), status::Ok);  // while open: the link stays until closed
        QVERIFY(sameBrick());
        QVERIFY(ok(Op::CloseLink));
        QVERIFY(!sameBrick());  // then the next link is a new one
        QVERIFY(download());
        QVERIFY(ok(Op::CloseLink));

        // Writing the value already in force does not count as a change, so the brick and its
        // program survive the closing and reopening.
        QCOMPARE(putPort(5), status::Ok);  // unchanged: the same brick again
        QVERIFY(sameBrick());
        QVERIFY(ok(Op::CloseLink));

        QCOMPARE(putPort(6), status::Ok);  // changed while closed
        QVERIFY(!sameBrick());
        QVERIFY(ok(Op::CloseLink));
    }

    void brickFaultsCarryTheBricksDescription()
    {
        QVERIFY(flag(dravik::Op::OpenLink));
        const Outcome o = call(dispatch(), id(dravik::Op::IfElse));  // only inside a program
        // Unexpected marks a fault reported by the brick itself, whereas a closed link gives
        // Exception, as linkSemantics checks.
        QCOMPARE(o.status, status::Unexpected);
        QCOMPARE(o.excep.scode, status::Unexpected);
        QVERIFY2(o.excep.description.contains(QStringLiteral("IfElse")), qPrintable(o.excep.description));
    }

    void eventsReachTheWrapper()
    {
        // A window-level set-up: the real control over a stepped brick, behind TSpirit.
        auto registration = ole::ControlRegistry::instance().registerFactory(CLASS_Spirit, [this] {
            // The new control gets its own CountingBrick around the same m_brick, so the brick's
            // state can be read at the end. The form is destroyed on return, before cleanup frees
            // the brick.
            return std::make_unique<SpiritControl>(std::make_unique<CountingBrick>(*m_brick));
        });
        QWidget form;
        auto* dravik = new TSpirit(&form);
        std::vector<std::pair<int, int>> done;
        dravik->OnDownloadDone = [&](QObject* sender, std::int16_t error, std::int16_t task) {
            // A failing QCOMPARE returns from this lambda alone. The entry is then not added, so
            // the wait for one entry below fails as well.
            QCOMPARE(sender, dravik);
            done.emplace_back(error, task);
        };
        QVERIFY(dravik->OpenLink());
        QVERIFY(dravik->SelectSlot(1));
        QVERIFY(dravik->TaskBegin(0));
        QVERIFY(dravik->MotorsOn("02"));
        QCOMPARE(dravik->TaskEnd(), std::int16_t(0));
        QVERIFY(done.empty());  // delivered after the calling handler, not inside it
        // Waiting runs the event loop, which is what lets the queued event reach the handler.
        QTRY_COMPARE(done.size(), size_t(1));
        QCOMPARE(done.front(), std::make_pair(0, 0));
        // MotorsOn was recorded as the single step of the program in slot 1, the slot chosen by
        // SelectSlot.
        QCOMPARE(m_brick->snapshot().programs[1].size(), size_t(1));
    }
};

// The tests show widgets, so the main function made here has to provide a GUI application object.
// The moc file is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(SpiritControlTest)
#include "tst_spirit_control.moc"
