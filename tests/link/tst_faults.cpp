// The link under faults: a relay between a real client and a real server
// drops, damages, duplicates and delays frames; servers are killed and
// stopped; peers send garbage; the link is cut while a motor runs.

#include "LinkFixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>

using namespace linktest;
using dl::Kind;

// Puts the link client through lost, damaged, repeated and late frames, dead or frozen servers,
// junk traffic and cut lines, and checks that a call either takes effect once or fails with a
// clear text. Tests build a brick server in a NetThread or start one as a separate process,
// sometimes with a FaultRelay in between, then issue calls through a LinkClient and compare the
// answer with what the brick really did. Many run on a SteppedClock, so limits are measured in
// link time rather than machine time. The clock is declared ahead of the server and client set up
// on it, and so outlives both.
Q_DECLARE_METATYPE(std::vector<linktest::Fault>)

namespace {

constexpr int kBoundMs = 1100;  // 6 x 150 ms and a little

// Sends a stream of junk to every client: random bytes, stray zeros, and
// well-formed frames of random kinds and numbers.
class GarbageServer final : public QObject {
public:
    GarbageServer(const QString& path, QObject* parent) : QObject(parent)
    {
        // A socket file left behind by a crashed run would make listen() fail on Unix, so it is
        // cleared first.
        QLocalServer::removeServer(path);
        m_server.listen(path);
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting clients, so the queue is
            // drained. The sockets remain children of m_server, which deletes them; m_sockets only
            // points at them.
            while (QLocalSocket* s = m_server.nextPendingConnection())
                m_sockets.push_back(s);
        });
        connect(&m_timer, &QTimer::timeout, this, &GarbageServer::spew);
        m_timer.start(5);
    }

private:
    void spew()
    {
        // Sockets are not taken out of the list when a client leaves, so the state check is what
        // keeps junk from being written to a closed one.
        for (QLocalSocket* s : m_sockets) {
            if (s->state() != QLocalSocket::ConnectedState)
                continue;
            QByteArray junk;
            for (int i = 0; i < 300; ++i)
                junk.append(static_cast<char>(m_rng.bounded(256)));
            // bounded() excludes its limit, so kinds run from 0 to 0x41 and numbers from 0 to 3.
            // With so few numbers the same ones keep coming back, which gives a stray frame a fair
            // chance of matching one the client is waiting for.
            const auto kind = static_cast<Kind>(m_rng.bounded(0x42));
            const auto seq = static_cast<std::uint16_t>(m_rng.bounded(4));
            QByteArray body;
            // The length, 0 to 7 bytes, is drawn once in the loop header. Drawing it in the
            // condition would pick a new limit on each pass.
            for (int i = 0, n = static_cast<int>(m_rng.bounded(8)); i < n; ++i)
                body.append(static_cast<char>(m_rng.bounded(256)));
            junk += dl::encodeFrame(kind, seq, body);
            s->write(junk);
        }
    }
    QLocalServer m_server;
    QTimer m_timer;
    std::vector<QLocalSocket*> m_sockets;
    // The fixed seed yields the same sequence of random values on every run, though how it is
    // spread over ticks and clients still depends on timing.
    QRandomGenerator m_rng{42};
};

// A brick that welcomes every client and answers every call with one fixed FAULT.
class FaultingServer final : public QObject {
public:
    // The status is kept exactly as given, including values that do not denote a failure, because
    // sending those is what faultIsNeverSuccess needs.
    FaultingServer(const QString& path, std::uint32_t status, QObject* parent) : QObject(parent), m_status(status)
    {
        QLocalServer::removeServer(path);
        m_server.listen(path);
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* s = m_server.nextPendingConnection()) {
                // Each connection has its own decoder, since a frame may arrive split over several
                // reads and the remainder must not mix with another client's bytes.
                auto* dec = new dl::FrameDecoder;
                connect(s, &QLocalSocket::readyRead, this, [this, s, dec] {
                    // One read can complete no frame, one or several. Each reply repeats the
                    // number of the frame it answers, which ties it to the request.
                    for (const dl::Frame& f : dec->feed(s->readAll())) {
                        if (f.kind == Kind::Hello)
                            s->write(dl::encodeFrame(Kind::Welcome, f.seq, dl::encodeWelcome({1, 1, "1.0"})));
                        else if (f.kind == Kind::Call)
                            s->write(dl::encodeFrame(Kind::Fault, f.seq, dl::encodeFault({m_status, "kaputt"})));
                        else if (f.kind == Kind::Ping)
                            s->write(dl::encodeFrame(Kind::Pong, f.seq));
                    }
                });
                // The decoder is not a QObject and has no parent, so it is tied to the end of the
                // socket whose reads use it.
                connect(s, &QObject::destroyed, [dec] { delete dec; });
            }
        });
    }

private:
    QLocalServer m_server;
    std::uint32_t m_status;
};

} // namespace

// Qt Test runs each private slot as a test, except init() and those ending in _data, which supply
// the rows for the test of the same name.
class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void init();
    void exactlyOnceOrClearFailure_data();
    void exactlyOnceOrClearFailure();
    void serverKilledMidSequence();
    void serverStoppedDuringCall();
    void garbageToServer();
    void garbageToClient();
    void faultIsNeverSuccess_data();
    void faultIsNeverSuccess();
    void linkCutStopsMotors_data();
    void linkCutStopsMotors();
    void serialCutStopsMotors();
    void heldPressNeverStutters();
    void downloadCutShortIsReported();

private:
    // A brick server with the fault relay in front of it; nullptr when either fails to listen.
    FaultRelay* serveThroughRelay(NetThread& net) const
    {
        return net.listenLocal(m_serverPath) ? net.addRelay(m_relayPath, m_serverPath) : nullptr;
    }

    RuntimeFolder m_runtime;
    // Tests that need no frame faults connect the client straight to this path; the others connect
    // to m_relayPath, and the relay passes the traffic on to this one.
    QString m_serverPath;
    QString m_relayPath;
};

// Qt Test calls this before each data row as well as before each plain test, so every row sets its
// paths anew.
void TestFaults::init()
{
    m_runtime.nextTest();
    m_serverPath = m_runtime.testPath(QStringLiteral("server"));
    m_relayPath = m_runtime.testPath(QStringLiteral("relay"));
}

void TestFaults::exactlyOnceOrClearFailure_data()
{
    // A column can hold this vector only because its type is declared to the meta-type system at
    // the top.
    QTest::addColumn<std::vector<Fault>>("faults");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("executed");  // how often the brick ran the toggle

    // Builds one fault for each occurrence from 'from' to 'to', both included: 1 to 5 gives five
    // entries, so the sixth such frame passes untouched. The delay matters only for Action::Delay.
    const auto times = [](Dir d, Kind k, int from, int to, Action a, int delay = 0) {
        std::vector<Fault> f;
        for (int n = from; n <= to; ++n)
            f.push_back({d, k, n, a, delay});
        return f;
    };
    QTest::newRow("healthy") << std::vector<Fault>{} << true << 1;
    QTest::newRow("CALL lost once") << times(Dir::Up, Kind::Call, 1, 1, Action::Drop) << true << 1;
    // With sends 150 ms apart, the sixth leaves about 750 ms after the first, still inside
    // kBoundMs.
    QTest::newRow("CALL lost five times: last resend gets through")
        << times(Dir::Up, Kind::Call, 1, 5, Action::Drop) << true << 1;
    QTest::newRow("CALL lost six times: fails, nothing ran") << times(Dir::Up, Kind::Call, 1, 6, Action::Drop) << false
                                                             << 0;
    // The brick receives the CALL twice here, yet must run it once: the repeat has to be answered
    // with the stored result.
    QTest::newRow("RESULT lost once: answered from memory") << times(Dir::Down, Kind::Result, 1, 1, Action::Drop)
                                                            << true << 1;
    QTest::newRow("RESULT lost five times") << times(Dir::Down, Kind::Result, 1, 5, Action::Drop) << true << 1;
    // Same outcome for the caller as six lost CALLs, but the toggle did run. A failed call
    // therefore does not prove that nothing happened on the brick.
    QTest::newRow("RESULT always lost: fails, ran once") << times(Dir::Down, Kind::Result, 1, 6, Action::Drop) << false
                                                         << 1;
    QTest::newRow("CALL damaged") << times(Dir::Up, Kind::Call, 1, 1, Action::Damage) << true << 1;
    // Both of the first two answers are spoiled, so the client has to ask a third time.
    QTest::newRow("RESULT damaged") << times(Dir::Down, Kind::Result, 1, 2, Action::Damage) << true << 1;
    QTest::newRow("CALL duplicated") << times(Dir::Up, Kind::Call, 1, 1, Action::Duplicate) << true << 1;
    QTest::newRow("RESULT duplicated") << times(Dir::Down, Kind::Result, 1, 1, Action::Duplicate) << true << 1;
    // 250 ms is longer than the 150 ms resend interval, so the resend overtakes the original,
    // which then reaches the brick as a late repeat.
    QTest::newRow("CALL delayed past the resend") << times(Dir::Up, Kind::Call, 1, 1, Action::Delay, 250) << true << 1;
    QTest::newRow("RESULT delayed past the resend") << times(Dir::Down, Kind::Result, 1, 1, Action::Delay, 250) << true
                                                    << 1;
    // 1200 ms lies beyond kBoundMs, so the call has to finish on the answer to a resend while the
    // first RESULT is still held in the relay.
    QTest::newRow("RESULT delayed beyond the next call")
        << times(Dir::Down, Kind::Result, 1, 1, Action::Delay, 1200) << true << 1;
}

// Sends one toggle through the relay with the row's faults and checks it from both ends: what the
// client reports, and how often the brick ran it. A toggle suits this because a second run would
// undo the first and show in the motor's direction.
void TestFaults::exactlyOnceOrClearFailure()
{
    QFETCH(std::vector<Fault>, faults);
    QFETCH(bool, succeeds);
    QFETCH(int, executed);

    dravik::SteppedClock clock;
    NetThread net(serverOn(clock));
    FaultRelay* relay = serveThroughRelay(net);
    QVERIFY(relay);
    dl::LinkClient client(localSettings(m_relayPath), {}, timingOn(clock));
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));
    // Read from the brick instead of assumed, so the later check does not depend on the starting
    // direction.
    const bool forwardBefore = net.brick().snapshot().motors[0].forward;
    QuietPacer pacer(clock, *relay);  // resends and delays run on link time, stepped whenever the link is quiet

    // Set only after the link is open, so the opening exchange passes undisturbed and the faults
    // strike the toggle.
    relay->setFaults(faults);
    const std::int64_t start = clock.nowMs();
    const CallResult r = call(client, Op::MotorsToggle, {Value::text("0")});
    const std::int64_t took = clock.nowMs() - start;
    // The limit holds for failures too: giving up must not take longer than the last resend and
    // its wait.
    QVERIFY2(took < kBoundMs, qPrintable(QString::number(took)));
    QCOMPARE(r.ok(), succeeds);
    if (succeeds) {
        QCOMPARE(r.value, Value::flag(true));
    } else {
        QCOMPARE(r.status, dravik::status::Exception);
        QVERIFY2(r.description.startsWith(QStringLiteral("Der Baustein antwortet nicht. Bitte prüfen")), qPrintable(r.description));
    }
    QCOMPARE(net.host().calls(Op::MotorsToggle), executed);
    // An odd count leaves the direction flipped, an even one leaves it as it was: 1 expects the
    // opposite of forwardBefore, 0 expects the same.
    QCOMPARE(net.brick().snapshot().motors[0].forward, executed % 2 ? !forwardBefore : forwardBefore);

    // Frames held back arrive after the call has ended: a late CALL must not run it again,
    // and a late RESULT must not answer the next call.
    QTRY_COMPARE(relay->held(), 0);
    // The next call gets its own answer, not a stale one, over a fresh link if need be.
    relay->setFaults({});
    // The toggle answers with a flag and the battery with an Int16, so a leftover toggle RESULT
    // taken for this answer would show up as the wrong kind.
    const CallResult battery = call(client, Op::BatteryLevel);
    QVERIFY2(battery.ok(), qPrintable(battery.description));
    QCOMPARE(battery.value.kind(), dravik::ValueKind::Int16);
    // Counted again because a held-back CALL may have reached the brick since the first count.
    QCOMPARE(net.host().calls(Op::MotorsToggle), executed);
}

// Uses a separate simulator process, so that it can die without any orderly goodbye and come back
// as a new run. No stepped clock is passed to the client, so this test goes by real time.
void TestFaults::serverKilledMidSequence()
{
    QProcess server;
    server.start(QStringLiteral(BRICK_SIM_PATH), {"--headless", "--socket", m_serverPath});
    // start() returns before the process is ready, so the test waits for the socket itself.
    QVERIFY(waitListening(m_serverPath, 3000));
    dl::LinkClient client(localSettings(m_serverPath), {});
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));
    QCOMPARE(call(client, Op::MotorsOn, {Value::text("0")}).value, Value::flag(true));

    server.kill();
    QVERIFY(server.waitForFinished(3000));
    QElapsedTimer t;
    t.start();
    const CallResult battery = call(client, Op::BatteryLevel);
    QVERIFY(t.elapsed() < kBoundMs);
    QVERIFY(!battery.ok());
    // The text must name the socket path, so the user can see which connection failed.
    QVERIFY2(battery.description.contains(m_serverPath), qPrintable(battery.description));
    QCOMPARE(call(client, Op::MotorsOff, {Value::text("0")}).value, Value::flag(false));

    QProcess again;
    again.start(QStringLiteral(BRICK_SIM_PATH), {"--headless", "--socket", m_serverPath});
    QVERIFY(waitListening(m_serverPath, 3000));
    // Another run of the brick: the first call says so once, and is not sent; an emergency
    // stop is never held back for it.
    QCOMPARE(call(client, Op::EmergencyStop).value, Value::flag(true));
    // The emergency stop has already reached the new run, but it must not use up the notice: the
    // next ordinary call still has to report the restart.
    const CallResult restarted = call(client, Op::BatteryLevel);
    QVERIFY(!restarted.ok());
    QCOMPARE(restarted.description, dl::kBrickRestarted);
    QCOMPARE(client.lastError(), dl::kBrickRestarted);
    const CallResult back = call(client, Op::BatteryLevel);
    QVERIFY2(back.ok(), qPrintable(back.description));
    QCOMPARE(back.value.kind(), dravik::ValueKind::Int16);
    // One session before the kill and one after it. Neither the failed calls in between nor the
    // restart notice may add another.
    QCOMPARE(client.counters().sessions.load(), 2u);
    again.terminate();
    QVERIFY(again.waitForFinished(3000));
}

// SIGSTOP freezes the process but leaves its socket open, so the client sees silence rather than a
// closed connection and has to run through all its resends.
void TestFaults::serverStoppedDuringCall()
{
    QProcess server;
    server.start(QStringLiteral(BRICK_SIM_PATH), {"--headless", "--socket", m_serverPath});
    QVERIFY(waitListening(m_serverPath, 3000));
    dravik::SteppedClock clock;
    dl::LinkClient client(localSettings(m_serverPath), {}, timingOn(clock));
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));

    ::kill(static_cast<pid_t>(server.processId()), SIGSTOP);
    CallResult r;
    std::int64_t took = 0;
    {
        // The runner lives only in this block, so link time stands still again before the server
        // is woken and the next call is made.
        ClockRunner running(clock);  // nothing will answer: link time runs on by itself
        const std::int64_t start = clock.nowMs();
        r = call(client, Op::BatteryLevel);
        took = clock.nowMs() - start;
    }
    ::kill(static_cast<pid_t>(server.processId()), SIGCONT);
    QVERIFY2(took < kBoundMs, qPrintable(QString::number(took)));
    QVERIFY(!r.ok());
    QVERIFY2(r.description.startsWith(QStringLiteral("Der Baustein antwortet nicht. Bitte prüfen")), qPrintable(r.description));
    // Six sends are one original and five resends, hence at least 5.
    QVERIFY(client.counters().retransmits.load() >= 5);

    // At once, with link time standing still: the server may not have seen the old
    // connection close yet.
    const CallResult back = call(client, Op::BatteryLevel);
    QVERIFY2(back.ok(), qPrintable(back.description));
    server.terminate();
    QVERIFY(server.waitForFinished(3000));
}

void TestFaults::garbageToServer()
{
    NetThread net;
    QVERIFY(net.listenLocal(m_serverPath));
    QRandomGenerator rng(7);
    {
        // The raw socket lives in its own block, so it is closed before the real client tries to
        // take the brick.
        QLocalSocket raw;
        raw.connectToServer(m_serverPath);
        QVERIFY(raw.waitForConnected(1000));
        QByteArray junk;
        for (int i = 0; i < 200000; ++i)
            junk.append(static_cast<char>(rng.bounded(256)));
        junk += QByteArray(3000, '\x07') + QByteArray(1, '\0');  // far too long
        for (int k = 0; k < 0x42; ++k)                           // every kind, bodies that do not parse
            junk += dl::encodeFrame(static_cast<Kind>(k), 1, QByteArray(3, '\xff'));
        raw.write(junk);
        QVERIFY(raw.waitForBytesWritten(2000));
        // The server reads on its own thread, so the counter is polled. Waiting inside the block
        // also keeps the connection open until the junk has been worked through.
        QTRY_VERIFY(net.counters().dropped.load() > 100);
    }
    // Still serving: a real client takes the brick and works.
    dl::LinkClient client(localSettings(m_serverPath), {});
    // Waits until the brick has no controller, so that nothing left from the raw connection can
    // stand in the client's way.
    QTRY_VERIFY(!net.hasController());
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));
    QCOMPARE(call(client, Op::MotorsOn, {Value::text("0")}).value, Value::flag(true));
    QVERIFY(net.motorOn(0));
}

void TestFaults::garbageToClient()
{
    NetThread net;
    // Built on the network thread because its timer and sockets belong to the thread that creates
    // them and need that thread's event loop.
    net.onThread([&] { net.adopt(new GarbageServer(m_serverPath, nullptr)); });
    QVERIFY(waitListening(m_serverPath, 1000));
    dravik::SteppedClock clock;
    dl::LinkClient client(localSettings(m_serverPath), {}, timingOn(clock));
    // Declared after the client, so it stops moving the clock before the client is destroyed.
    ClockRunner running(clock);
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(false));
    QVERIFY(clock.nowMs() < 2000);
    // Even an emergency stop must admit that it did not get through, with a text to show. The
    // calls below report the same failure as a plain false.
    const CallResult stop = call(client, Op::EmergencyStop);
    QVERIFY(!stop.ok());
    QVERIFY(!stop.description.isEmpty());
    QCOMPARE(call(client, Op::Probe37).value, Value::flag(false));
    QCOMPARE(call(client, Op::CloseLink).value, Value::flag(false));
}

void TestFaults::faultIsNeverSuccess_data()
{
    QTest::addColumn<quint32>("sent");
    QTest::addColumn<quint32>("raised");
    // Qt Test checks each cell against its column's type at run time, so the constants are
    // converted to quint32 explicitly.
    QTest::newRow("failure status kept") << quint32(dravik::status::BadParamCount) << quint32(dravik::status::BadParamCount);
    // Neither 0 nor 1 denotes a failure, so both must come out as Exception, while a real failure
    // status passes through unchanged.
    QTest::newRow("status 0") << quint32(0) << quint32(dravik::status::Exception);
    QTest::newRow("success code") << quint32(1) << quint32(dravik::status::Exception);
}

void TestFaults::faultIsNeverSuccess()
{
    // A FAULT says the call failed, whatever status a faulty brick put in it.
    QFETCH(quint32, sent);
    QFETCH(quint32, raised);
    NetThread net;
    net.onThread([&] { net.adopt(new FaultingServer(m_serverPath, sent, nullptr)); });
    QVERIFY(waitListening(m_serverPath, 1000));
    dl::LinkClient client(localSettings(m_serverPath), {});
    // The handshake succeeds, so the FAULT arrives as the answer to the OpenLink call itself. Its
    // status may be replaced, but its text must reach the caller.
    const CallResult r = call(client, Op::OpenLink);
    QVERIFY(!r.ok());
    QCOMPARE(r.status, raised);
    QCOMPARE(r.description, QStringLiteral("kaputt"));
}

void TestFaults::linkCutStopsMotors_data()
{
    QTest::addColumn<bool>("closeConnection");
    QTest::addColumn<int>("atMostMs");
    // The upper limit comes before the lower one in each row. With a 100 ms keep-alive, the last
    // frame was heard at most 100 ms before the cut, so a 400 ms brake falls 300 to 400 ms after
    // it; 250 and 700 leave room on either side.
    QTest::addColumn<int>("atLeastMs");
    // The brick counts from the last frame it heard, up to one keep-alive period before the cut.
    QTest::newRow("link falls silent: brake after 400 ms") << false << 700 << 250;
    QTest::newRow("connection closed: brake at once") << true << 200 << 0;
}

void TestFaults::linkCutStopsMotors()
{
    QFETCH(bool, closeConnection);
    QFETCH(int, atMostMs);
    QFETCH(int, atLeastMs);
    dravik::SteppedClock clock;
    NetThread net(serverOn(clock));
    FaultRelay* relay = serveThroughRelay(net);
    QVERIFY(relay);
    dl::LinkClient client(localSettings(m_relayPath), {}, timingOn(clock));
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));
    QCOMPARE(call(client, Op::MotorsOn, {Value::text("02")}).value, Value::flag(true));
    for (int period = 0; period < 3; ++period)  // several keep-alive periods: still on
        QVERIFY(stepKeepAlive(clock, client));
    // Both motors must still be running here, or the wait below would end at once and prove
    // nothing.
    QVERIFY(net.motorOn(0) && net.motorOn(2));

    // A black hole keeps the connection open, so only the brick's own timeout can stop the motors.
    // A cut closes it, and the brick can react to that directly.
    const std::int64_t cutAt = clock.nowMs();
    if (closeConnection)
        net.onThread([&] { relay->cut(); });
    else
        relay->setBlackhole(true);
    QVERIFY(stepUntil(clock, [&] { return !net.motorOn(0) && !net.motorOn(2); }));
    const std::int64_t took = clock.nowMs() - cutAt;
    QVERIFY2(took <= atMostMs && took >= atLeastMs, qPrintable(QString::number(took)));
    // Shows that the motors stopped through the brake and do not merely read as off.
    QVERIFY(net.host().brakes >= 1);
}

// The same silence test over a pseudo-terminal pair, where cutting the bridge stops the bytes and
// the brick has to notice by time alone.
void TestFaults::serialCutStopsMotors()
{
    PtyBridge bridge;
    QVERIFY(bridge.ok());
    dravik::SteppedClock clock;
    NetThread net(serverOn(clock));
    QVERIFY(net.serveSerial(bridge.serverSide()));
    dl::LinkSettings s;
    s.kind = dl::LinkKind::Serial;
    s.device = bridge.clientSide();
    dl::LinkClient client(s, {}, timingOn(clock));
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));
    QCOMPARE(call(client, Op::MotorsOn, {Value::text("0")}).value, Value::flag(true));
    for (int period = 0; period < 3; ++period)
        QVERIFY(stepKeepAlive(clock, client));
    QVERIFY(net.motorOn(0));
    const std::int64_t cutAt = clock.nowMs();
    bridge.setCut(true);
    QVERIFY(stepUntil(clock, [&] { return !net.motorOn(0); }));
    QVERIFY2(clock.nowMs() - cutAt <= 700, qPrintable(QString::number(clock.nowMs() - cutAt)));
    // The line comes back after the brick's session timed out: the next call makes a new one.
    QVERIFY(stepUntil(clock, [&] { return !net.hasController(); }, 50));
    // Reconnected only once the brick has let go of its controller; any earlier, and the old
    // session might simply carry on.
    bridge.setCut(false);
    // No OpenLink is made first: this call has to set up the new session by itself and still
    // switch the motor on.
    const CallResult r = call(client, Op::MotorsOn, {Value::text("0")});
    QVERIFY2(r.ok(), qPrintable(r.description));
    QVERIFY(net.motorOn(0));
}

// Holds two motors on with nothing but keep-alives: 30 periods of 100 ms are 3000 ms, more than
// seven times the brake's limit, so a single missed renewal would have time to show.
void TestFaults::heldPressNeverStutters()
{
    constexpr int kPeriods = 30;  // three seconds of link time, well past the brake's 400 ms
    dravik::SteppedClock clock;
    NetThread net(serverOn(clock));
    QVERIFY(net.listenLocal(m_serverPath));
    dl::LinkClient client(localSettings(m_serverPath), {}, timingOn(clock));
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));
    QCOMPARE(call(client, Op::MotorsOn, {Value::text("02")}).value, Value::flag(true));
    for (int period = 0; period < kPeriods; ++period) {
        QVERIFY2(stepKeepAlive(clock, client), qPrintable(QString::number(period)));
        const auto snap = net.brick().snapshot();
        QVERIFY2(snap.motors[0].on && snap.motors[2].on, qPrintable(QString::number(period)));
    }
    // The snapshots look only once per period and could miss a short stop in between; the brake
    // counter would not.
    QCOMPARE(net.host().brakes.load(), 0);
    QCOMPARE(call(client, Op::MotorsOff, {Value::text("02")}).value, Value::flag(true));
    QVERIFY(!net.motorOn(0));
}

// Cuts the link between TaskBegin and TaskEnd, while commands are being recorded instead of
// carried out, and checks that the loss is reported, the partial program is gone and a new
// download can begin.
void TestFaults::downloadCutShortIsReported()
{
    NetThread net;
    FaultRelay* relay = serveThroughRelay(net);
    QVERIFY(relay);
    dl::LinkClient client(localSettings(m_relayPath), {});
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));
    QCOMPARE(call(client, Op::SelectSlot, {Value::int16(1)}).value, Value::flag(true));
    QCOMPARE(call(client, Op::TaskBegin, {Value::int16(0)}).value, Value::flag(true));
    QCOMPARE(call(client, Op::MotorsOn, {Value::text("0")}).value, Value::flag(true));

    net.onThread([&] { relay->cut(); });
    // The rest of the program must not go quietly to a new session that records nothing.
    const CallResult r = call(client, Op::MotorsOff, {Value::text("0")});
    QVERIFY(!r.ok());
    QVERIFY2(r.description.contains("Programm"), qPrintable(r.description));
    // The refused command must not have run on the brick either, neither in the old session nor in
    // a new one.
    QCOMPARE(net.host().calls(Op::MotorsOff), 0);
    // Motor 0 was never switched on: its MotorsOn belonged to the recording, so it must not take
    // effect when the download breaks off.
    QVERIFY(!net.motorOn(0));

    // The brick dropped the half-received program with its session: a command
    // made later acts at once instead of being recorded, and STOP is allowed.
    const CallResult on = call(client, Op::MotorsOn, {Value::text("2")});
    QVERIFY2(on.ok(), qPrintable(on.description));
    // The motor really turning is the proof that nothing is being recorded any more; a recorded
    // command would also have returned success.
    QVERIFY(net.motorOn(2));
    const CallResult stop = call(client, Op::TaskStop, {Value::int16(0)});
    QVERIFY2(stop.ok(), qPrintable(stop.description));

    // A new download frame starts over on a fresh link.
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));
    QCOMPARE(call(client, Op::TaskBegin, {Value::int16(0)}).value, Value::flag(true));
    QCOMPARE(call(client, Op::MotorsOff, {Value::text("0")}).value, Value::flag(true));
    // Closes the second download, showing that the one cut short left nothing behind to block it.
    QCOMPARE(call(client, Op::TaskEnd).value, Value::int16(0));
}

// The guiless main creates a QCoreApplication, which gives the sockets and timers their event loop
// without needing a display.
QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
