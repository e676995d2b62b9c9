// A real client against a real server: results as the brick gives them, the
// three probes, sessions, refusal of a second client, keep-alive, events,
// observers, and every way of not reaching a brick.

#include "LinkFixture.h"

#include "link/KeyProof.h"
#include "link/LocalSocketTransport.h"
#include "link/Observer.h"
#include "link/SocketDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace linktest;

namespace {
// One call of a test row. resultsAsTheBrickGives() plays each step twice, through the link and on
// a brick called directly, so args must hold only what both paths accept.
struct Step {
    Op op;
    std::vector<Value> args;
};
using Steps = std::vector<Step>;

// Only for failure messages. The status is printed in hex, and a good result as its value's debug
// string, so a wrong value and a wrong fault can be told apart in the log.
QString describe(const CallResult& r)
{
    return r.ok() ? r.value.debugString() : QStringLiteral("fault %1 %2").arg(r.status, 0, 16).arg(r.description);
}

// Raw peer: frames in and out of a local socket by hand.
struct RawPeer {
    QLocalSocket socket;
    dl::FrameDecoder decoder;
    bool connect(const QString& path)
    {
        socket.connectToServer(path);
        return socket.waitForConnected(1000);
    }
    // The caller picks the number, and nothing here counts or checks it. That lets the tests send
    // repeated, old or wrapped numbers that a LinkClient would not produce on request.
    void send(dl::Kind k, std::uint16_t seq, const QByteArray& body = {})
    {
        socket.write(dl::encodeFrame(k, seq, body));
        socket.flush();
    }
    // Feeds the decoder one byte at a time and returns at the first whole frame. Whatever arrived
    // behind it stays in the socket for the next call, so a thousand PONGs that come in together
    // are still handed out one by one. Gives nullopt when no frame is complete within ms.
    std::optional<dl::Frame> receive(int ms = 1000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (socket.bytesAvailable() == 0)
                socket.waitForReadyRead(20);
            while (socket.bytesAvailable() > 0) {
                char c;
                socket.getChar(&c);
                if (auto f = decoder.feed(static_cast<std::uint8_t>(c)))
                    return f;
            }
        }
        return std::nullopt;
    }
    // Opens a session as a client does; true when the brick welcomed it.
    bool hello()
    {
        // Always number 1 and without a nonce, so calling hello() twice on one connection sends
        // the very same frame again; repeatedHelloStartsTheNumbersAgain() relies on that.
        send(dl::Kind::Hello, 1, *dl::encodeHello({1, "raw", {}}));
        const auto reply = receive();
        return reply && reply->kind == dl::Kind::Welcome;
    }
};
} // namespace

// QTest::addColumn and QFETCH carry the rows as meta types, so Steps must be declared as one. The
// macro has to stand at global scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(Steps)

class TestSession : public QObject {
    Q_OBJECT
private slots:
    void init();
    void resultsAsTheBrickGives_data();
    void resultsAsTheBrickGives();
    void tcpRoundTrip();
    void keyAsksNoProofOffTcp();
    void aSquatterOnThePortLearnsNothing_data();
    void aSquatterOnThePortLearnsNothing();
    void serialRoundTrip();
    void noBrick_data();
    void noBrick();
    void configErrorAtOpenLink();
    void serverStartedOnDemand();
    void serverCannotStart();
    void listenNeverRemovesAFile_data();
    void listenNeverRemovesAFile();
    void secondClientRefused();
    void wrongBrickModel();
    void eventsReachTheSink();
    void aCallGivenUpOnNeverRuns();
    void keepAliveWhileIdle();
    void closeLinkReleases();
    void observerWithoutHello();
    void queryToolPrintsState();
    void silentControllerBrakedThenReleased();
    void tcpNeedsKey();
    void keyCheckedBeyondLoopback_data();
    void keyCheckedBeyondLoopback();
    void numbersWrapAndLateDuplicatesDrop();
    void callAfterAnHourOfKeepAliveRuns();
    void repeatedHelloStartsTheNumbersAgain();
    void brickSimArguments_data();
    void brickSimArguments();
    void serverSpeaksTheWorkedExamples();
    void clientSpeaksTheWorkedExamples();

private:
    RuntimeFolder m_runtime;
    QString m_path;
};

// QtTest runs init() before every test function and again for each data row, so m_path is set
// afresh each time. The _data functions run before it and cannot use m_path.
void TestSession::init()
{
    m_runtime.nextTest();
    m_path = m_runtime.testPath(QStringLiteral("s"));
}

void TestSession::resultsAsTheBrickGives_data()
{
    QTest::addColumn<Steps>("steps");
    const Value m0 = Value::text("0");
    const auto n = [](int v) { return Value::int16(static_cast<std::int16_t>(v)); };
    QTest::newRow("connection check") << Steps{{Op::OpenLink, {}}, {Op::Probe79, {}}, {Op::Probe77, {}},
                                               {Op::Probe37, {}}, {Op::OpenLink, {}}, {Op::SoundSystem, {n(5)}}};
    QTest::newRow("driving") << Steps{{Op::OpenLink, {}}, {Op::MotorsForward, {Value::text("02")}},
                                      {Op::MotorsOn, {Value::text("02")}}, {Op::MotorsOff, {Value::text("012")}}};
    QTest::newRow("numbers, not flags") << Steps{{Op::OpenLink, {}}, {Op::BatteryLevel, {}}, {Op::TaskEnd, {}}};
    // Power 9 lies outside 0 to 7, so this step must give a fault with the brick's own text. The
    // WaitFor after it shows that a fault does not end the session.
    QTest::newRow("brick faults keep status and text")
        << Steps{{Op::OpenLink, {}}, {Op::MotorsPower, {m0, n(2), n(9)}}, {Op::WaitFor, {n(2), n(10)}}};
    QTest::newRow("download and run") << Steps{{Op::OpenLink, {}},         {Op::SelectSlot, {n(1)}},
                                               {Op::TaskBegin, {n(0)}},    {Op::MotorsOn, {m0}},
                                               {Op::WaitFor, {n(2), n(5)}}, {Op::MotorsOff, {m0}},
                                               {Op::TaskEnd, {}},          {Op::TaskStart, {n(0)}},
                                               {Op::TaskStop, {n(0)}}};
    // One call lacks its argument and the other has a text where a number belongs. Both must reach
    // the brick and be judged there, since the test also checks the brick's call count.
    QTest::newRow("wrong arguments") << Steps{{Op::OpenLink, {}}, {Op::MotorsOn, {}}, {Op::SelectSlot, {m0}}};
    // No OpenLink comes first: an emergency stop has to open the link by itself. MotorsOn then has
    // to reach the brick too, over the link opened that way.
    QTest::newRow("emergency stop first") << Steps{{Op::EmergencyStop, {}}, {Op::MotorsOn, {m0}}};
}

void TestSession::resultsAsTheBrickGives()
{
    QFETCH(Steps, steps);
    NetThread net;
    QVERIFY(net.listenLocal(m_path));
    // The second argument names the server program to start when nobody listens. Left empty, as
    // here, the client can only use a server that is already up.
    dl::LinkClient client(localSettings(m_path), {});
    // This clock is never advanced, so time stands still for the direct brick. The brick keeps a
    // pointer to it, so the clock must be declared first and outlive it.
    const brick::SteppedClock clock;
    brick::VirtualBrick direct({.clock = &clock});  // the same brick, called without a link
    for (const Step& s : steps) {
        const CallResult viaLink = call(client, s.op, s.args);
        // An operation without arguments may be the reading of a value, as BatteryLevel is, so it
        // goes out as MethodOrGet. With arguments it can only be a method.
        const CallResult expected = direct.call(id(s.op), s.args.empty() ? CallKind::MethodOrGet : CallKind::Method,
                                                s.args);
        // All three parts must agree. Comparing only the value would let a fault pass whose status
        // or text had been changed on its way through the link.
        QVERIFY2(viaLink.status == expected.status && viaLink.value == expected.value &&
                     viaLink.description == expected.description,
                 qPrintable(QStringLiteral("%1: %2 instead of %3")
                                .arg(dravik::findOperation(id(s.op))->name, describe(viaLink), describe(expected))));
        // An equal answer is not enough, as the client could have made it up itself. The count
        // shows that the operation got through to the brick behind the server.
        QCOMPARE(net.host().calls(s.op) > 0, true);
    }
}

void TestSession::tcpRoundTrip()
{
    dl::ServerOptions opts;
    opts.key = "k3y";
    NetThread net(opts);
    // listenTcp() gives back the port that was really taken, with 0 for failure. The client's
    // settings are filled from it, so no fixed port has to be free on the machine.
    const quint16 port = net.listenTcp();
    QVERIFY(port != 0);
    dl::LinkSettings s;
    s.kind = dl::LinkKind::Tcp;
    s.port = port;
    s.key = "k3y";
    dl::LinkClient client(s, {});
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));
    QCOMPARE(call(client, Op::BatteryLevel).value.kind(), dravik::ValueKind::Int16);
    QCOMPARE(call(client, Op::MotorsOn, {Value::text("0")}).value, Value::flag(true));
    QTRY_VERIFY(net.motorOn(0));
}

namespace {
// Holds a TCP port on loopback without the key: takes one connection, answers each
// HELLO as told, and keeps every byte the client sent it.
class Squatter final {
public:
    enum class Reply { Nothing, Welcome, Challenge };

    // The port in addr is left 0, so the system picks a free one and getsockname() reads it back.
    // If any of the three calls fails, m_port stays 0, which the test checks. The thread starts
    // last, when the listener is ready.
    Squatter(Reply reply, QByteArray challenge) : m_reply(reply), m_challenge(std::move(challenge))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(m_listener, 4) == 0 &&
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    // The order matters: set the flag, wait for the thread, then close the listener. run() wakes
    // from poll() at least every 20 ms to look at the flag. Closing the listener earlier would
    // pull the descriptor away from under that poll().
    ~Squatter()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }
    // After the client has given up.
    QByteArray heard()
    {
        // The thread appends to m_heard under the same lock. The caller gets a copy, which stays
        // valid after the squatter is gone.
        std::lock_guard lk(m_mx);
        return m_heard;
    }

private:
    // Serves one connection at a time. While one is open only that one is polled, and a further
    // client waits in the listen queue until the first hangs up. Then conn goes back to -1 and the
    // loop accepts again.
    void run()
    {
        int conn = -1;
        dl::FrameDecoder decoder;
        while (!m_stop) {
            pollfd p{conn < 0 ? m_listener : conn, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            if (conn < 0) {
                conn = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                continue;
            }
            char buf[1024];
            const ssize_t n = ::read(conn, buf, sizeof buf);
            // Zero means the client closed the connection, less than zero an error. Both end this
            // connection but not the squatter, so a client that tries again is heard as well.
            if (n <= 0) {
                ::close(conn);
                conn = -1;
                continue;
            }
            {
                // Bytes are kept before they are decoded, so m_heard also holds frames the
                // squatter does not answer and bytes that form no frame. The block lets go of the
                // lock before replies are written.
                std::lock_guard lk(m_mx);
                m_heard.append(buf, n);
            }
            for (const dl::Frame& f : decoder.feed(QByteArrayView(buf, n))) {
                if (f.kind != dl::Kind::Hello || m_reply == Reply::Nothing)
                    continue;
                // The reply bears the number of the HELLO, as a real server's would, so the client
                // cannot turn it away merely for a number that does not fit.
                const QByteArray wire =
                    m_reply == Reply::Welcome
                        ? dl::encodeFrame(dl::Kind::Welcome, f.seq, dl::encodeWelcome({1, 1, "1.0", {}}))
                        : dl::encodeFrame(dl::Kind::Challenge, f.seq, m_challenge);
                (void)!::write(conn, wire.constData(), size_t(wire.size()));
            }
        }
        if (conn >= 0)
            ::close(conn);
    }

    const Reply m_reply;
    const QByteArray m_challenge;
    int m_listener = -1;
    quint16 m_port = 0;
    // Set by the destructor on the test's thread and read by run() on its own, hence atomic.
    std::atomic<bool> m_stop{false};
    std::mutex m_mx;
    QByteArray m_heard;
    std::thread m_thread;
};

// The frames the brick sends back to `wire` on a fresh connection to port.
std::vector<dl::Frame> repliesTo(quint16 port, const QByteArray& wire)
{
    // Speaks raw TCP, so the wire bytes go out as given, whole frames or not. An empty result
    // means either no connection or no reply, and callers that need a reply must check the size.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(1000))
        return {};
    s.write(wire);
    dl::FrameDecoder dec;
    std::vector<dl::Frame> got;
    QElapsedTimer t;
    t.start();
    // Listens for the full 500 ms, even after a frame has come. Stopping at the first would hide a
    // second reply, and the caller wants to know that there was exactly one.
    while (t.elapsed() < 500)
        if (s.waitForReadyRead(50))
            for (dl::Frame& f : dec.feed(s.readAll()))
                got.push_back(std::move(f));
    return got;
}
} // namespace

// The local socket asks no key: one left in the settings for TCP changes nothing there.
void TestSession::keyAsksNoProofOffTcp()
{
    NetThread net;
    QVERIFY(net.listenLocal(m_path));
    dl::LinkSettings s = localSettings(m_path);
    s.key = "k3y";
    dl::LinkClient client(s, {});
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));
}

void TestSession::aSquatterOnThePortLearnsNothing_data()
{
    // The enum travels as a plain int, because it is not declared as a meta type. The test turns
    // it back into a Reply.
    QTest::addColumn<int>("reply");
    QTest::addColumn<bool>("replayedChallenge");
    QTest::newRow("silent") << int(Squatter::Reply::Nothing) << false;
    QTest::newRow("welcomes without a proof") << int(Squatter::Reply::Welcome) << false;
    QTest::newRow("challenges with a made-up proof") << int(Squatter::Reply::Challenge) << false;
    QTest::newRow("replays the brick's challenge to its own HELLO") << int(Squatter::Reply::Challenge) << true;
}

// Another account holds the port while the user's server is down: the client proves
// nothing to it and sends it no call, and nothing it heard opens the real server.
void TestSession::aSquatterOnThePortLearnsNothing()
{
    QFETCH(int, reply);
    QFETCH(bool, replayedChallenge);
    const QByteArray key = "k3y-of-the-user";
    dl::ServerOptions opts;
    opts.key = key;
    NetThread net(opts);
    const quint16 realPort = net.listenTcp();
    QVERIFY(realPort != 0);

    // Two random nonces serve as the body of a CHALLENGE that was made without the key. The last
    // row replaces it with a genuine one.
    QByteArray challenge = dl::makeNonce() + dl::makeNonce();
    if (replayedChallenge) {
        // The squatter first asks the real server, with a nonce of its own, and gets a CHALLENGE
        // made with the right key. That one belongs to the squatter's HELLO and not to the
        // client's, so the client must turn it down all the same.
        dl::Hello own{1, "squatter", dl::makeNonce()};
        const auto got = repliesTo(realPort, dl::encodeFrame(dl::Kind::Hello, 1, *dl::encodeHello(own)));
        // With a key set, the server answers a HELLO over TCP with one CHALLENGE and not yet with
        // a WELCOME.
        QCOMPARE(got.size(), std::size_t(1));
        QCOMPARE(got[0].kind, dl::Kind::Challenge);
        challenge = got[0].body;
    }
    QByteArray heard;
    {
        // The inner block ends both the client and the squatter before the heard bytes are played
        // to the real server. The client is declared later and so goes first, while its peer still
        // exists.
        Squatter squatter(Squatter::Reply(reply), challenge);
        QVERIFY(squatter.port() != 0);
        dl::LinkSettings s;
        s.kind = dl::LinkKind::Tcp;
        s.port = squatter.port();
        s.key = key;
        dl::LinkClient client(s, {});
        QCOMPARE(call(client, Op::OpenLink).value, Value::flag(false));
        QCOMPARE(call(client, Op::MotorsOn, {Value::text("0")}).value, Value::flag(false));
        // A silent squatter gives the client no reply to reject, so its error has other words.
        // Only the two answering kinds must lead to the message about the missing proof.
        if (Squatter::Reply(reply) != Squatter::Reply::Nothing)
            QVERIFY2(client.lastError().contains("weist den Schlüssel nicht nach"), qPrintable(client.lastError()));
        heard = squatter.heard();
    }
    // Without this the checks below would pass on an empty recording, for instance if the client
    // had never connected.
    QVERIFY(!heard.isEmpty());
    QVERIFY(!heard.contains(key));
    dl::FrameDecoder dec;
    for (const dl::Frame& f : dec.feed(heard))
        QCOMPARE(f.kind, dl::Kind::Hello);  // no proof of ours, and no call

    // The real server back with the same key: what the squatter heard gets it nothing.
    const auto replies = repliesTo(realPort, heard + dl::encodeFrame(dl::Kind::Answer, 1, dl::encodeAnswer({QByteArray(32, 'x')})));
    for (const dl::Frame& f : replies)
        QVERIFY2(f.kind != dl::Kind::Welcome, dl::kindName(f.kind));
    // Neither the HELLO frames played back nor the made-up ANSWER may count as a session, and the
    // brick itself must not have seen a call. This also covers the case in which the server sent
    // no reply at all.
    QCOMPARE(net.counters().sessions.load(), std::uint64_t(0));
    QCOMPARE(net.host().calls(Op::OpenLink), 0);
}

void TestSession::serialRoundTrip()
{
    PtyBridge bridge;
    QVERIFY(bridge.ok());
    NetThread net;
    QVERIFY(net.serveSerial(bridge.serverSide()));
    dl::LinkSettings s;
    s.kind = dl::LinkKind::Serial;
    s.device = bridge.clientSide();
    s.baud = 115200;
    dl::LinkClient client(s, {});
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));
    QCOMPARE(call(client, Op::Probe79).value, Value::flag(true));
    QCOMPARE(call(client, Op::MotorsOn, {Value::text("012")}).value, Value::flag(true));
    // No waiting is needed here: the client has its result, so the brick has already run the call.
    // Motor 2 is the last one named in "012".
    QVERIFY(net.motorOn(2));
    const QByteArray state = client.queryState();
    QVERIFY2(QJsonDocument::fromJson(state).isObject(), state.constData());
    QCOMPARE(call(client, Op::CloseLink).value, Value::flag(true));
    QVERIFY(!client.sessionOpen());

    // A client that vanished without CloseLink, and a new one on the same line at once:
    // a serial port has no connection to end, so the new HELLO must start a new session.
    {
        dl::LinkClient gone(s, {});
        QCOMPARE(call(gone, Op::OpenLink).value, Value::flag(true));
        // Turns all three motors off, so that motor 1 found running at the end can only be the
        // work of the next client, and not left over from the MotorsOn further up.
        QCOMPARE(call(gone, Op::MotorsOff, {Value::text("012")}).value, Value::flag(true));
    }
    dl::LinkClient next(s, {});
    QCOMPARE(call(next, Op::OpenLink).value, Value::flag(true));
    QCOMPARE(call(next, Op::MotorsOn, {Value::text("1")}).value, Value::flag(true));
    QVERIFY(net.motorOn(1));
}

void TestSession::noBrick_data()
{
    // In the raises column, false means that the call returns the flag false without a fault, and
    // true means a fault with status Exception.
    QTest::addColumn<int>("op");
    QTest::addColumn<bool>("raises");
    QTest::newRow("OpenLink") << id(Op::OpenLink) << false;
    QTest::newRow("Probe79") << id(Op::Probe79) << false;
    QTest::newRow("Probe77") << id(Op::Probe77) << false;
    QTest::newRow("Probe37") << id(Op::Probe37) << false;
    QTest::newRow("MotorsOff") << id(Op::MotorsOff) << false;
    QTest::newRow("SoundSystem") << id(Op::SoundSystem) << false;
    QTest::newRow("CloseLink") << id(Op::CloseLink) << false;
    // A battery level is a number, so there is no false to return that a program would notice. The
    // failure has to be a fault.
    QTest::newRow("BatteryLevel") << id(Op::BatteryLevel) << true;
    QTest::newRow("TaskStart") << id(Op::TaskStart) << true;
    // Reporting success for an emergency stop that reached nothing would be a lie.
    QTest::newRow("EmergencyStop") << id(Op::EmergencyStop) << true;
}

void TestSession::noBrick()
{
    QFETCH(int, op);
    QFETCH(bool, raises);
    dl::LinkClient client(localSettings(m_path), {});
    QElapsedTimer t;
    t.start();
    const CallResult r = client.call(op, CallKind::Method, {});
    // A program calling into a missing brick must not hang. Even the operations that try to
    // connect first have to give up within a second and a half.
    QVERIFY(t.elapsed() < 1500);
    QCOMPARE(!r.ok(), raises);
    if (raises) {
        QCOMPARE(r.status, dravik::status::Exception);
        // Two texts are possible. An operation that tries to open the link names the path it
        // failed on, and one that needs an open link says that it is not open.
        QVERIFY2(r.description.contains(m_path) || r.description.contains("nicht geöffnet"), qPrintable(r.description));
    } else {
        QCOMPARE(r.value, Value::flag(false));
    }
}

void TestSession::configErrorAtOpenLink()
{
    // The 9 ends up as the kind of link, and there is no such kind. fromBytes() still gives
    // settings back, and the error shows up only when OpenLink uses them.
    auto s = dl::LinkSettings::fromBytes(dl::LinkSettings::toBytes(0, 9, 1));
    dl::LinkClient client(s, {});
    const CallResult open = call(client, Op::OpenLink);
    QVERIFY(!open.ok());
    QVERIFY(open.description.contains("Verbindungsart 9"));
    // OpenLink raises a fault for bad settings, unlike for a missing brick, where it returns
    // false. Later calls that return a flag go back to a plain false.
    QCOMPARE(call(client, Op::MotorsOff, {Value::text("012")}).value, Value::flag(false));
}

void TestSession::serverStartedOnDemand()
{
    const QString path = dl::defaultSocketPath();  // the place the control uses by default
    dl::ClientTiming timing;
    // The started server is told to end after one idle second. That keeps this test short and
    // leaves no process behind; the wait at the end allows four seconds for it.
    timing.serverIdleExitS = 1;
    {
        // Empty settings make the client use the default socket path, the same one that is watched
        // below. Nobody listens there yet, so OpenLink has to start the program and wait until it
        // answers.
        dl::LinkClient client(localSettings({}), QStringLiteral(BRICK_SIM_PATH), timing);
        QElapsedTimer t;
        t.start();
        QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));
        QVERIFY(t.elapsed() < 2500);
        QCOMPARE(call(client, Op::Probe37).value, Value::flag(true));
        QCOMPARE(call(client, Op::CloseLink).value, Value::flag(true));
    }
    // Without a client the server ends by itself and takes its socket with it.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(path), 4000);
}

void TestSession::serverCannotStart()
{
    // The program path names a file that does not exist. OpenLink then returns false and keeps the
    // reason in lastError(), while EmergencyStop must raise a fault with the same reason in its
    // description.
    dl::LinkClient client(localSettings(m_path), m_runtime.filePath("no-such-brick-sim"));
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(false));
    QVERIFY2(client.lastError().contains("ließ sich nicht starten"), qPrintable(client.lastError()));
    const CallResult stop = call(client, Op::EmergencyStop);
    QVERIFY(!stop.ok());
    QVERIFY(stop.description.contains("ließ sich nicht starten"));
}

void TestSession::listenNeverRemovesAFile_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("a file") << false;
    QTest::newRow("a link to a file") << true;
}

void TestSession::listenNeverRemovesAFile()
{
    // A socket path that names something else (a slip in brick.conf or on the
    // command line) is refused, not deleted to make room.
    QFETCH(bool, throughLink);
    const QString file = m_runtime.testPath(QStringLiteral("notes"), QStringLiteral(".txt"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // In the second row the server is given a symbolic link that leads to the file. Then neither
    // the link nor the file behind it may be touched.
    const QString path = throughLink ? m_path : file;
    if (throughLink)
        QVERIFY(QFile::link(file, path));
    const brick::SteppedClock clock;
    brick::VirtualBrick b({.clock = &clock});
    dl::LinkServer server(b);
    const auto listening = server.listenLocal(path);
    QVERIFY(!listening.ok());
    QVERIFY2(listening.description.contains(path), qPrintable(listening.description));
    // The path must still be what it was: a link in one row, no link in the other. A plain file
    // that had vanished would pass here, but reading it back below would fail.
    QVERIFY(QFileInfo(path).isSymLink() == throughLink);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));
}

void TestSession::secondClientRefused()
{
    NetThread net;
    QVERIFY(net.listenLocal(m_path));
    dl::LinkClient first(localSettings(m_path), {});
    dl::LinkClient second(localSettings(m_path), {});
    QCOMPARE(call(first, Op::OpenLink).value, Value::flag(true));
    QCOMPARE(call(second, Op::OpenLink).value, Value::flag(false));
    QVERIFY2(second.lastError().contains("anderen Programm"), qPrintable(second.lastError()));
    QCOMPARE(call(second, Op::Probe79).value, Value::flag(true));   // the port opened
    QCOMPARE(call(second, Op::Probe77).value, Value::flag(true));   // and the brick answered
    QCOMPARE(call(second, Op::Probe37).value, Value::flag(false));  // but took no session
    // BatteryLevel has no false to give, so the refusal comes as a fault, with the same reason
    // that lastError() holds.
    const CallResult battery = call(second, Op::BatteryLevel);
    QVERIFY(!battery.ok());
    QVERIFY(battery.description.contains("anderen Programm"));
    // At least one and not exactly one, because the second client may have asked for the brick
    // more than once by now.
    QVERIFY(net.counters().refused >= 1);
    // The first still works, and once it lets go the second gets the brick.
    QCOMPARE(call(first, Op::MotorsOn, {Value::text("0")}).value, Value::flag(true));
    QCOMPARE(call(first, Op::CloseLink).value, Value::flag(true));
    // CloseLink has returned to the client, but the server's thread may still be letting go.
    // Opening the second client before that could be refused once more.
    QTRY_VERIFY(!net.hasController());
    QCOMPARE(call(second, Op::OpenLink).value, Value::flag(true));
}

void TestSession::wrongBrickModel()
{
    dl::ServerOptions opts;
    // The client talks to a brick of model 1. The server is reached and answers, so the first two
    // probes succeed. The session does not come about, so OpenLink and the third probe fail and
    // the brick never sees a call.
    opts.brickModel = 2;
    NetThread net(opts);
    QVERIFY(net.listenLocal(m_path));
    dl::LinkClient client(localSettings(m_path), {});
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(false));
    QCOMPARE(call(client, Op::Probe79).value, Value::flag(true));
    QCOMPARE(call(client, Op::Probe77).value, Value::flag(true));
    QCOMPARE(call(client, Op::Probe37).value, Value::flag(false));
    QVERIFY2(client.lastError().contains("Modell 1"), qPrintable(client.lastError()));
    QCOMPARE(net.host().calls(Op::OpenLink), 0);
}

void TestSession::eventsReachTheSink()
{
    NetThread net;
    QVERIFY(net.listenLocal(m_path));
    dl::LinkClient client(localSettings(m_path), {});
    std::mutex mx;
    std::vector<std::pair<int, std::vector<Value>>> events;
    // The sink runs on the link's thread and not on the test's, so the list it fills needs the
    // lock.
    client.setEventSink([&](int eventId, const std::vector<Value>& values) {
        std::lock_guard lk(mx);
        events.emplace_back(eventId, values);
    });
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));
    QCOMPARE(call(client, Op::TaskBegin, {Value::int16(0)}).value, Value::flag(true));
    QCOMPARE(call(client, Op::MotorsOn, {Value::text("0")}).value, Value::flag(true));
    QCOMPARE(call(client, Op::TaskEnd).value, Value::int16(0));
    // Looks at the first DownloadDone only, and its values decide. Other events of the download
    // are passed over. The event may arrive after TaskEnd has returned, which is why the result is
    // polled.
    const auto done = [&] {
        std::lock_guard lk(mx);
        for (const auto& [eventId, values] : events)
            if (eventId == dravik::event::DownloadDone)
                return values == std::vector<Value>{Value::int16(0), Value::int16(0)};
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(done(), 2000);

    // A sink that calls back into the client gets an error, not a hang.
    std::atomic<int> backCalls{0};
    std::atomic<bool> refusedInSink{false};
    client.setEventSink([&](int, const std::vector<Value>&) {
        ++backCalls;
        refusedInSink = !client.call(id(Op::BatteryLevel), CallKind::MethodOrGet, {}).ok();
    });
    // A second download, only to make the new sink run. setEventSink() has replaced the first
    // sink, so the list above gets nothing more.
    QCOMPARE(call(client, Op::TaskBegin, {Value::int16(1)}).value, Value::flag(true));
    QCOMPARE(call(client, Op::TaskEnd).value.kind(), dravik::ValueKind::Int16);
    QTRY_VERIFY_WITH_TIMEOUT(backCalls > 0, 2000);
    QVERIFY(refusedInSink);
    // The same call that was refused inside the sink works from the test's thread, so the refusal
    // left the client usable.
    QCOMPARE(call(client, Op::BatteryLevel).value.kind(), dravik::ValueKind::Int16);
}

void TestSession::aCallGivenUpOnNeverRuns()
{
    NetThread net;
    QVERIFY(net.listenLocal(m_path));
    dravik::SteppedClock clock;
    dl::ClientTiming timing;
    timing.openMs = 200;
    timing.request.resendMs = 20;  // the caller gives up after about 3.4 s of link time
    dl::LinkClient client(localSettings(m_path), {}, timingOn(clock, timing));
    std::atomic<int> seen{0};
    // The test arms block, the sink reports blocked, the test answers with givenUp and the sink
    // ends with released. All are atomic because the two sides run on different threads.
    std::atomic<bool> block{false}, blocked{false}, givenUp{false}, released{false};
    // A sink that holds the link's thread while link time runs on until the caller gives up.
    client.setEventSink([&](int, const std::vector<Value>&) {
        ++seen;
        // exchange() takes the flag back while reading it, so only one event holds the thread.
        // Later events pass straight through.
        if (block.exchange(false)) {
            blocked = true;
            QElapsedTimer real;
            real.start();
            // Each round gives 100 ms of link time for about 2 ms of real time, so the 3.4 s until
            // the caller gives up take about 34 rounds. The limit of ten seconds is real time, as
            // link time is driven by this very loop, and it ends the hold if the call never
            // returns.
            while (!givenUp && real.elapsed() < 10000) {
                clock.advanceMs(100);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            released = true;
        }
    });
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));
    // A program that raises a running fault a little after it starts.
    QVERIFY(call(client, Op::VariableSet, {Value::int16(1), Value::int16(2), Value::int16(9)}).ok());
    QCOMPARE(call(client, Op::TaskBegin, {Value::int16(0)}).value, Value::flag(true));
    // The wait comes before the faulty step, so the task's fault is raised while the program is
    // running, and arrives as an event rather than as the answer to TaskStart.
    QVERIFY(call(client, Op::WaitFor, {Value::int16(2), Value::int16(20)}).ok());
    QVERIFY(call(client, Op::MotorsPower, {Value::text("1"), Value::int16(0), Value::int16(1)}).ok());
    QCOMPARE(call(client, Op::TaskEnd).value, Value::int16(0));
    // Events come in with the keep-alive: link time must run for them.
    QVERIFY(stepUntil(clock, [&] { return seen.load() == 2; }));  // size and done of the download
    block = true;
    QCOMPARE(call(client, Op::TaskStart, {Value::int16(0)}).value, Value::flag(true));
    QVERIFY(stepUntil(clock, [&] { return blocked.load(); }));

    // The link's thread sits in the sink now and cannot send this call. The clock runs on from
    // inside the sink until the call returns with a fault.
    const CallResult given = call(client, Op::MotorsOn, {Value::text("0")});
    givenUp = true;
    QVERIFY(!given.ok());
    QTRY_VERIFY_WITH_TIMEOUT(released.load(), 2000);  // the link's thread is free again
    // The call reported as failed must not run after all, and the next call gets its own answer.
    const CallResult next = call(client, Op::BatteryLevel);
    QVERIFY2(next.ok(), qPrintable(next.description));
    QCOMPARE(next.value.kind(), dravik::ValueKind::Int16);
    QCOMPARE(net.host().calls(Op::MotorsOn), 0);
    QVERIFY(!net.motorOn(0));
}

void TestSession::keepAliveWhileIdle()
{
    dravik::SteppedClock clock;
    // Server and client share one clock. With real time on the server's side, a slow machine could
    // make the client look silent and set off the brake.
    NetThread net(serverOn(clock));
    QVERIFY(net.listenLocal(m_path));
    dl::LinkClient client(localSettings(m_path), {}, timingOn(clock));
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));
    // The test thread idles, as the GUI thread would: one PING per period of link time, and
    // none while the clock stands still.
    const auto before = client.counters().pings.load();
    for (int period = 0; period < 10; ++period)
        QVERIFY2(stepKeepAlive(clock, client), qPrintable(QString::number(period)));
    // Half a period or so, too little for another PING. The real wait after it gives the link's
    // thread the chance to send one wrongly, so the exact count of 10 means something.
    clock.advanceMs(50);
    QTest::qWait(30);
    QCOMPARE(client.counters().pings.load() - before, 10u);
    QCOMPARE(net.counters().brakes.load(), 0u);
    QVERIFY(client.sessionOpen());
}

void TestSession::closeLinkReleases()
{
    NetThread net;
    QVERIFY(net.listenLocal(m_path));
    dl::LinkClient client(localSettings(m_path), {});
    QCOMPARE(call(client, Op::CloseLink).value, Value::flag(false));  // never opened: no error
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));
    QCOMPARE(call(client, Op::CloseLink).value, Value::flag(true));
    // One call, although CloseLink was made twice by now: the first, without an open link, was
    // answered by the client alone.
    QCOMPARE(net.host().calls(Op::CloseLink), 1);
    QTRY_VERIFY(!net.hasController());
    QCOMPARE(call(client, Op::CloseLink).value, Value::flag(false));
    // Closed: other calls do not open the link by themselves.
    QCOMPARE(call(client, Op::MotorsOn, {Value::text("0")}).value, Value::flag(false));
    QCOMPARE(net.host().calls(Op::MotorsOn), 0);
}

void TestSession::observerWithoutHello()
{
    NetThread net;
    QVERIFY(net.listenLocal(m_path));
    dl::LinkClient client(localSettings(m_path), {});
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));
    QCOMPARE(call(client, Op::MotorsOn, {Value::text("2")}).value, Value::flag(true));

    // A connection of its own beside the client's. It asks for the state without a HELLO, so the
    // client keeps the session meanwhile.
    dl::LocalSocketTransport transport(m_path);
    const auto state = dl::observeState(transport, 1000);
    QVERIFY2(state.ok(), qPrintable(state.description));
    const QJsonObject obj = QJsonDocument::fromJson(state.value).object();
    QVERIFY(obj.value("motors").toArray().at(2).toObject().value("on").toBool());
    // The state is longer than one frame's body may be, so observeState() had to join several. A
    // smaller state would leave that untested.
    QVERIFY(state.value.size() > dl::kMaxBody);  // came in pieces

    // An observer never takes the brick: calls without HELLO are refused.
    RawPeer raw;
    QVERIFY(raw.connect(m_path));
    raw.send(dl::Kind::Call, 5, *dl::encodeCall({std::uint8_t(id(Op::MotorsOff)), 1, {Value::text("2")}}));
    const auto reply = raw.receive();
    QVERIFY(reply);
    QCOMPARE(reply->kind, dl::Kind::Refused);
    QVERIFY(net.motorOn(2));
    // The refused stranger must not have cost the controller its link either.
    QCOMPARE(call(client, Op::Probe77).value, Value::flag(true));
}

void TestSession::queryToolPrintsState()
{
    NetThread net;
    QVERIFY(net.listenLocal(m_path));
    QProcess query;
    query.start(QStringLiteral(BRICK_SIM_PATH), {"--query", "--socket", m_path});
    // Waiting here blocks the test's thread. The server can still answer, as it runs on the thread
    // of NetThread.
    QVERIFY(query.waitForFinished(3000));
    QCOMPARE(query.exitCode(), 0);
    QVERIFY(QJsonDocument::fromJson(query.readAllStandardOutput()).isObject());

    QProcess nobody;
    nobody.start(QStringLiteral(BRICK_SIM_PATH), {"--query", "--socket", m_runtime.filePath("none.sock")});
    QVERIFY(nobody.waitForFinished(3000));
    QCOMPARE(nobody.exitCode(), 1);
    QVERIFY(nobody.readAllStandardError().contains("none.sock"));
}

void TestSession::silentControllerBrakedThenReleased()
{
    dravik::SteppedClock clock;
    NetThread net(serverOn(clock));
    QVERIFY(net.listenLocal(m_path));
    RawPeer raw;
    QVERIFY(raw.connect(m_path));
    // A raw peer sends no keep-alive by itself. After its one call it is silent, which a
    // LinkClient with an open session would not be.
    QVERIFY(raw.hello());
    raw.send(dl::Kind::Call, 2, *dl::encodeCall({std::uint8_t(id(Op::MotorsOn)), 1, {Value::text("0")}}));
    QCOMPARE(raw.receive()->kind, dl::Kind::Result);
    QVERIFY(net.motorOn(0));
    // The brake falls at 400 ms of silence. At 390 the motor must still run, and 10 more bring it
    // to exactly 400. The real wait in between lets the server's timer look, so a brake that came
    // too early would be seen.
    clock.advanceMs(390);
    QTest::qWait(30);  // the brake's timer looks at the clock many times meanwhile
    QVERIFY(net.motorOn(0));
    clock.advanceMs(10);
    QTRY_VERIFY_WITH_TIMEOUT(!net.motorOn(0), 1000);
    // After two seconds of silence the brick is free for another client.
    dl::LinkClient client(localSettings(m_path), {});
    // Braked is not yet released: at 400 ms the silent peer still holds the session, so another
    // client is refused.
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(false));
    QVERIFY(net.hasController());
    // 400 and 1600 make the 2000 ms after which the server drops the silent controller.
    clock.advanceMs(1600);
    QTRY_VERIFY_WITH_TIMEOUT(!net.hasController(), 1000);
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));
}

void TestSession::tcpNeedsKey()
{
    const brick::SteppedClock clock;
    brick::VirtualBrick b({.clock = &clock});
    dl::LinkServer server(b);
    const auto anywhere = server.listenTcp(QHostAddress::AnyIPv4, 0);
    QVERIFY(!anywhere.ok());
    QVERIFY(anywhere.description.contains("Schlüssel"));
    const auto loopback = server.listenTcp(QHostAddress::LocalHost, 0);  // loopback reaches every account
    QVERIFY(!loopback.ok());
    QVERIFY(loopback.description.contains("Schlüssel"));
    dl::ServerOptions keyed;
    keyed.key = "s3cret";
    dl::LinkServer withKey(b, keyed);
    QVERIFY(withKey.listenTcp(QHostAddress::AnyIPv4, 0).ok());
    withKey.close();
    // One byte more than the 255 that fit. The server must refuse to listen with such a key, since
    // no client could ever prove or send it.
    keyed.key = QByteArray(256, 'k');  // no HELLO could carry it
    dl::LinkServer tooLong(b, keyed);
    const auto tooLongKey = tooLong.listenTcp(QHostAddress::LocalHost, 0);
    QVERIFY(!tooLongKey.ok());
    QVERIFY(tooLongKey.description.contains("255"));
}

namespace {
// The first IPv4 address of this machine that is not loopback, or a null address if there is none,
// in which case the test is skipped.
QHostAddress outsideAddress()
{
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a;
    return {};
}
} // namespace

void TestSession::keyCheckedBeyondLoopback_data()
{
    QTest::addColumn<QByteArray>("clientKey");
    QTest::addColumn<bool>("accepted");
    // The umlaut is two bytes in UTF-8. The next row has a plain u in its place, and the one after
    // lacks only the last byte, so a key that merely begins like the right one must fail as well.
    QTest::newRow("right key") << QByteArray("s3cret-Schl\xc3\xbcssel") << true;
    QTest::newRow("wrong key") << QByteArray("s3cret-Schlussel") << false;
    QTest::newRow("key one byte short") << QByteArray("s3cret-Schl\xc3\xbcsse") << false;
    QTest::newRow("no key") << QByteArray() << false;
}

void TestSession::keyCheckedBeyondLoopback()
{
    QFETCH(QByteArray, clientKey);
    QFETCH(bool, accepted);
    const QHostAddress outside = outsideAddress();
    if (outside.isNull())
        QSKIP("this machine has no address beyond loopback");
    dl::ServerOptions opts;
    opts.key = "s3cret-Schl\xc3\xbcssel";
    NetThread net(opts);
    const quint16 port = net.listenTcp(outside);
    QVERIFY(port != 0);
    dl::LinkSettings s;
    s.kind = dl::LinkKind::Tcp;
    s.host = outside.toString();
    s.port = port;
    s.key = clientKey;
    dl::LinkClient client(s, {});
    QCOMPARE(call(client, Op::OpenLink).value, Value::flag(accepted));
    // With a wrong key the call must stop at the link. The brick itself may not hear even of
    // OpenLink.
    QCOMPARE(net.host().calls(Op::OpenLink), accepted ? 1 : 0);
    if (!accepted) {
        QVERIFY2(client.lastError().contains("Schlüssel"), qPrintable(client.lastError()));
        // The client's error may speak of the key but not quote it. Both wrong keys begin with
        // this text, so a quoted key would be found.
        QVERIFY(!client.lastError().toUtf8().contains("s3cret"));
    }

    // From beyond loopback there are no observers.
    QTcpSocket raw;
    raw.connectToHost(outside, port);
    QVERIFY(raw.waitForConnected(1000));
    // A state query without a HELLO, which a local socket answers with the state. From an outside
    // address the only reply must be a refusal.
    raw.write(dl::encodeFrame(dl::Kind::StateQuery, 1));
    dl::FrameDecoder dec;
    std::vector<dl::Frame> got;
    QElapsedTimer t;
    t.start();
    while (got.empty() && t.elapsed() < 1000 && raw.waitForReadyRead(100))
        got = dec.feed(raw.readAll());
    QCOMPARE(got.size(), size_t(1));
    QCOMPARE(got[0].kind, dl::Kind::Refused);
}

void TestSession::numbersWrapAndLateDuplicatesDrop()
{
    NetThread net;
    QVERIFY(net.listenLocal(m_path));
    RawPeer raw;
    QVERIFY(raw.connect(m_path));
    QVERIFY(raw.hello());
    // Toggling is the strictest choice for this test: a call run twice by mistake would undo
    // itself, which the brick's call count brings to light.
    const QByteArray toggle = *dl::encodeCall({std::uint8_t(id(Op::MotorsToggle)), 1, {Value::text("0")}});
    const auto send = [&](std::uint16_t seq) {
        raw.send(dl::Kind::Call, seq, toggle);
        return raw.receive(300);
    };
    QCOMPARE(send(65535)->seq, std::uint16_t(65535));
    QCOMPARE(send(1)->seq, std::uint16_t(1));     // past the wrap: a new call
    QCOMPARE(net.host().calls(Op::MotorsToggle), 2);
    // Answered with the stored result and not run again, so the count stays at 2 and the
    // duplicates counter goes to 1.
    QCOMPARE(send(1)->seq, std::uint16_t(1));     // the same again: from memory
    // A late duplicate from before the wrap: dropped, so the PING after it is answered first.
    raw.send(dl::Kind::Call, 65535, toggle);
    // The PING marks the end of the wait. Frames are answered in order, so if the old call had got
    // any reply, that would arrive before this PONG.
    raw.send(dl::Kind::Ping, 2);
    const auto next = raw.receive();
    QVERIFY(next.has_value());
    QCOMPARE(next->kind, dl::Kind::Pong);
    QCOMPARE(net.host().calls(Op::MotorsToggle), 2);
    QCOMPARE(net.counters().duplicates.load(), 1u);
    QCOMPARE(net.counters().stale.load(), 1u);
}

void TestSession::callAfterAnHourOfKeepAliveRuns()
{
    // PINGs take numbers too: after half the cycle of them (about 55 minutes of an
    // idle window) the next call is new, not a late duplicate of the last one.
    NetThread net;
    QVERIFY(net.listenLocal(m_path));
    RawPeer raw;
    QVERIFY(raw.connect(m_path));
    QVERIFY(raw.hello());
    const QByteArray toggle = *dl::encodeCall({std::uint8_t(id(Op::MotorsToggle)), 1, {Value::text("0")}});
    raw.send(dl::Kind::Call, 2, toggle);
    QCOMPARE(raw.receive()->kind, dl::Kind::Result);
    std::uint16_t seq = 2;
    // More than 32768, half of the 65536 numbers. The last PING has number 40002 and the call
    // after it 40003, which is 40001 ahead of call 2. Measured against that call alone, it would
    // look like an old one.
    constexpr int kPings = 40000;
    // PINGs go out a thousand at a time, and their PONGs are read before the next batch. This is
    // much quicker than one by one and keeps the socket's buffers from filling up.
    constexpr int kBatch = 1000;
    for (int done = 0; done < kPings; done += kBatch) {
        QByteArray batch;
        for (int i = 0; i < kBatch; ++i)
            batch += dl::encodeFrame(dl::Kind::Ping, ++seq);
        raw.socket.write(batch);
        raw.socket.flush();
        for (int i = 0; i < kBatch; ++i) {
            const auto pong = raw.receive();
            QVERIFY(pong.has_value());
            QCOMPARE(pong->kind, dl::Kind::Pong);
        }
    }
    raw.send(dl::Kind::Call, ++seq, toggle);
    const auto reply = raw.receive();
    QVERIFY(reply.has_value());
    QCOMPARE(reply->kind, dl::Kind::Result);
    QCOMPARE(reply->seq, seq);
    QCOMPARE(net.host().calls(Op::MotorsToggle), 2);
    // No frame was taken for a late duplicate, neither the last call nor one of the PINGs.
    QCOMPARE(net.counters().stale.load(), 0u);
}

void TestSession::repeatedHelloStartsTheNumbersAgain()
{
    // A client that starts over on the same line sends HELLO 1 again and counts from
    // there: the numbers its predecessor reached must not make its calls look old.
    NetThread net;
    QVERIFY(net.listenLocal(m_path));
    RawPeer raw;
    QVERIFY(raw.connect(m_path));
    QVERIFY(raw.hello());
    // Brings the peer's numbers up to 9, so that the CALL with number 2 further down lies behind
    // them.
    for (std::uint16_t seq = 2; seq <= 9; ++seq) {
        raw.send(dl::Kind::Ping, seq);
        QCOMPARE(raw.receive()->kind, dl::Kind::Pong);
    }
    // The same HELLO on the same connection must be welcomed again, and the server must forget the
    // numbers it has seen.
    QVERIFY(raw.hello());
    raw.send(dl::Kind::Call, 2, *dl::encodeCall({std::uint8_t(id(Op::MotorsToggle)), 1, {Value::text("0")}}));
    const auto reply = raw.receive();
    QVERIFY(reply.has_value());
    QCOMPARE(reply->kind, dl::Kind::Result);
    QCOMPARE(net.host().calls(Op::MotorsToggle), 1);
}

void TestSession::brickSimArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QByteArray>("envKey");
    // Exit code 2 stands for a command line or key that cannot be used, 1 for a good one with
    // which the server could not start. The key comes through the environment, as there is no
    // option for it; a row below checks that.
    QTest::newRow("key longer than a HELLO carries") << QStringList{"--tcp", "--port", "0"} << 2 << "höchstens 255"
                                                    << QByteArray(256, 'k');
    QTest::newRow("port not a number") << QStringList{"--tcp", "--port", "abc"} << 2 << "--port" << QByteArray();
    QTest::newRow("port too large") << QStringList{"--tcp", "--port", "70000"} << 2 << "65535" << QByteArray();
    QTest::newRow("two transports") << QStringList{"--tcp", "--serial", "/dev/null"} << 2 << "schließen einander aus" << QByteArray();
    QTest::newRow("unknown option") << QStringList{"--key", "x"} << 2 << "key" << QByteArray();
    QTest::newRow("idle exit zero") << QStringList{"--idle-exit", "0"} << 2 << "--idle-exit" << QByteArray();
    QTest::newRow("stray argument") << QStringList{"extra"} << 2 << "extra" << QByteArray();
    QTest::newRow("beyond loopback without key") << QStringList{"--tcp", "--listen", "0.0.0.0", "--port", "0"} << 1
                                                 << "Schlüssel" << QByteArray();
    QTest::newRow("listen not an address") << QStringList{"--tcp", "--listen", "brick"} << 2 << "keine IP-Adresse" << QByteArray();
    QTest::newRow("serial device missing") << QStringList{"--serial", "/dev/ttyNoSuchPort"} << 1 << "gibt es nicht" << QByteArray();
    // The path is not known yet when the rows are made, so a mark stands in its place and the test
    // replaces it.
    QTest::newRow("a server already listens") << QStringList{"--socket", "@running"} << 1 << "läuft schon" << QByteArray();
}

void TestSession::brickSimArguments()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QFETCH(QByteArray, envKey);
    // Runs in every row, though only the last one needs a server that is already listening.
    NetThread net;
    QVERIFY(net.listenLocal(m_path));
    args.replaceInStrings("@running", m_path);
    QProcess sim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A key or a settings file of the person running the tests must not change the outcome. So the
    // variable is taken out unless the row sets it, and the configuration folder points to a place
    // within the test's own.
    env.remove("DRAVIK_LINK_KEY");
    if (!envKey.isEmpty())
        env.insert("DRAVIK_LINK_KEY", QString::fromLatin1(envKey));
    env.insert("XDG_CONFIG_HOME", m_runtime.filePath("no-config"));
    sim.setProcessEnvironment(env);
    sim.start(QStringLiteral(BRICK_SIM_PATH), args);
    // Every row must make the program end by itself. One that accepted the arguments and began to
    // serve would still be running after three seconds.
    QVERIFY(sim.waitForFinished(3000));
    QCOMPARE(sim.exitCode(), exitCode);
    const QString err = QString::fromUtf8(sim.readAllStandardError());
    QVERIFY2(err.contains(says), qPrintable(err));
}

namespace {
QByteArray hex(const char* spaced) { return QByteArray::fromHex(QByteArray(spaced).replace(' ', "")); }

// A brick that knows nothing but the bytes of the worked examples.
class ScriptedBrick final : public QObject {
public:
    // Each pair is a request and the reply to it, used strictly in order. The server listens from
    // the constructor on, so the object must be made on the thread whose event loop is to serve
    // it.
    ScriptedBrick(const QString& path, std::vector<std::pair<QByteArray, QByteArray>> script, QObject* parent)
        : QObject(parent), m_script(std::move(script))
    {
        m_server.listen(path);
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            QLocalSocket* s = m_server.nextPendingConnection();
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                std::lock_guard lk(mx);
                received += s->readAll();
                // Compares the end of all bytes received so far, so a request that arrives in
                // pieces matches once its last byte is there. Bytes that differ from the example
                // get no reply, and the client's call then fails.
                while (m_next < m_script.size() && received.endsWith(m_script[m_next].first)) {
                    s->write(m_script[m_next].second);
                    ++m_next;
                }
            });
        });
    }
    // Public, because the test reads received from its own thread while the socket's handler fills
    // it on another.
    std::mutex mx;
    QByteArray received;

private:
    QLocalServer m_server;
    std::vector<std::pair<QByteArray, QByteArray>> m_script;
    std::size_t m_next = 0;
};
} // namespace

void TestSession::serverSpeaksTheWorkedExamples()
{
    dl::ServerOptions plain;
    plain.bootId.clear();  // the worked example is the plain protocol's WELCOME
    NetThread net(plain);
    QVERIFY(net.listenLocal(m_path));
    QLocalSocket raw;
    raw.connectToServer(m_path);
    QVERIFY(raw.waitForConnected(1000));
    // Sends the bytes of one request and reads until a zero byte, which ends each frame. After a
    // second it returns what it has, so a missing reply shows up as a failed comparison and not as
    // a hang.
    const auto exchange = [&](const char* request) {
        raw.write(hex(request));
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (!got.endsWith('\0') && t.elapsed() < 1000)
            if (raw.waitForReadyRead(50))
                got += raw.readAll();
        return got.toHex(' ');
    };
    // The exchanges depend on their order. This one opens the session without which the calls
    // after it would be refused.
    QCOMPARE(exchange("04 01 01 01 02 01 0a 06 44 72 61 76 69 6b 50 e0 00"),
             hex("04 01 02 01 02 01 02 01 07 03 31 2e 30 fa 30 00").toHex(' '));
    QCOMPARE(exchange("04 01 10 02 03 16 01 03 5a d5 00"), hex("04 01 11 02 05 01 01 c3 2b 00").toHex(' '));
    QCOMPARE(exchange("04 01 10 03 0a 11 01 01 04 02 30 32 6a 62 00"),
             dl::encodeFrame(dl::Kind::Result, 3, *dl::encodeResult(Value::flag(true))).toHex(' '));
    // The call before this carries the text "02", so motors 0 and 2 must be running on the brick
    // itself, not only be reported as a success.
    QVERIFY(net.motorOn(0) && net.motorOn(2));
    QCOMPARE(exchange("04 01 30 07 03 46 ae 00"), hex("04 01 31 07 03 76 99 00").toHex(' '));
}

void TestSession::clientSpeaksTheWorkedExamples()
{
    NetThread net;
    // NetThread serves here only as a thread with an event loop, without its own server listening.
    // The scripted brick is made there because its sockets belong to the thread that creates them,
    // and then handed over to it.
    ScriptedBrick* brick = net.onThread([&] {
        auto* b = new ScriptedBrick(m_path,
                                    {{hex("04 01 01 01 02 01 0a 06 44 72 61 76 69 6b 50 e0 00"),
                                      hex("04 01 02 01 02 01 02 01 07 03 31 2e 30 fa 30 00")},
                                     {hex("04 01 10 02 03 16 01 03 5a d5 00"), hex("04 01 11 02 05 01 01 c3 2b 00")},
                                     {hex("04 01 10 03 0a 11 01 01 04 02 30 32 6a 62 00"),
                                      dl::encodeFrame(dl::Kind::Fault, 3,
                                                      dl::encodeFault({0x80020009, "Leistung 9 liegt nicht in 0 bis 7."}))}},
                                    nullptr);
        net.adopt(b);
        return b;
    });
    dl::LinkClient client(localSettings(m_path), {});
    // Calls the client directly to set the kind of call itself. The kind is part of the frame, so
    // another one would change the bytes and the script would not answer.
    const CallResult open = client.call(id(Op::OpenLink), CallKind::Method, {});  // as in the example
    {
        // The lock must be gone before the next call. The brick's handler takes the same one to
        // read the request, and holding it here would keep the reply from being sent.
        std::lock_guard lk(brick->mx);
        QVERIFY2(open.value == Value::flag(true), brick->received.toHex(' ').constData());
    }
    // The script answers this valid call with a fault, to show that status and text, umlauts or
    // not, reach the caller just as the brick sent them.
    const CallResult r = call(client, Op::MotorsOn, {Value::text("02")});
    QCOMPARE(r.status, dravik::status::Exception);
    QCOMPARE(r.description, QStringLiteral("Leistung 9 liegt nicht in 0 bis 7."));
    std::lock_guard lk(brick->mx);
    // Only the beginning is compared, since the MotorsOn frame follows. It holds the HELLO and the
    // first call, byte for byte and with nothing in between.
    QVERIFY(brick->received.startsWith(hex("04 01 01 01 02 01 0a 06 44 72 61 76 69 6b 50 e0 00 "
                                           "04 01 10 02 03 16 01 03 5a d5 00")));
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
