// What the server holds to against floods and strangers: silent connections
// under a lowered descriptor limit, the time limit before HELLO, peers that
// never read, text that is not strict UTF-8, and TCP that always asks a key.

#include "LinkFixture.h"

#include "link/KeyProof.h"
#include "link/LocalKey.h"
#include "link/SocketDir.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <deque>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>
#include <pty.h>

using namespace linktest;

namespace {

// A raw, non-blocking connection that says only what the test makes it say.
class RawConn final {
public:
    static RawConn local(const QString& path)
    {
        RawConn c(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        sockaddr_un addr;
        if (!dl::unixAddress(path, &addr) || ::connect(c.m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            c.reset();
        return c;
    }
    static RawConn tcp(quint16 port)
    {
        RawConn c(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(c.m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            c.reset();
        else
            ::fcntl(c.m_fd, F_SETFL, ::fcntl(c.m_fd, F_GETFL) | O_NONBLOCK);
        return c;
    }
    RawConn(RawConn&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
    RawConn& operator=(RawConn&& o) noexcept
    {
        reset();
        m_fd = std::exchange(o.m_fd, -1);
        return *this;
    }
    ~RawConn() { reset(); }
    bool ok() const { return m_fd >= 0; }

    // False once the server has closed the connection.
    bool send(const QByteArray& bytes)
    {
        qsizetype at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + at, static_cast<size_t>(bytes.size() - at), MSG_NOSIGNAL);
            if (n > 0) {
                at += n;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{m_fd, POLLOUT, 0};
                ::poll(&p, 1, 10);
                continue;
            }
            return false;
        }
        return true;
    }
    // What arrived within ms; closed is set when the server hung up.
    QByteArray receive(int ms, bool* closed = nullptr)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        for (;;) {
            char buf[4096];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n > 0) {
                got.append(buf, n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                if (closed)
                    *closed = true;
                return got;
            }
            const int left = ms - static_cast<int>(t.elapsed());
            if (left <= 0 || (!got.isEmpty() && !closed))
                return got;
            pollfd p{m_fd, POLLIN, 0};
            ::poll(&p, 1, left);
        }
    }
    // The frames that arrived until there were `count` of them, or ms had passed; one
    // decoder throughout, so a frame split between two reads is whole.
    std::vector<dl::Frame> receiveFrames(std::size_t count, int ms = 2000)
    {
        dl::FrameDecoder decoder;
        std::vector<dl::Frame> got;
        QElapsedTimer t;
        t.start();
        bool closed = false;
        while (got.size() < count && t.elapsed() < ms && !closed) {
            const QByteArray bytes = receive(100);
            if (bytes.isEmpty())
                receive(0, &closed);  // the server may have closed it: no use waiting on
            for (dl::Frame& f : decoder.feed(bytes))
                got.push_back(std::move(f));
        }
        return got;
    }
    bool closedWithin(int ms)
    {
        bool closed = false;
        receive(ms, &closed);
        return closed;
    }

private:
    explicit RawConn(int fd) : m_fd(fd) {}
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int m_fd;
};

std::vector<dl::Frame> frames(const QByteArray& bytes)
{
    dl::FrameDecoder d;
    return d.feed(bytes);
}

QByteArray helloWire(const QByteArray& nonce = {})
{
    dl::Hello h{1, "raw", {}};
    if (!nonce.isEmpty())
        h.nonce = nonce;
    return dl::encodeFrame(dl::Kind::Hello, 1, *dl::encodeHello(h));
}

QByteArray answerWire(const QByteArray& proof)
{
    return dl::encodeFrame(dl::Kind::Answer, 1, dl::encodeAnswer({proof}));
}

QByteArray callWire(std::uint16_t seq, Op op, std::vector<Value> args)
{
    return dl::encodeFrame(dl::Kind::Call, seq, *dl::encodeCall({std::uint8_t(id(op)), 1, std::move(args)}));
}

// brick-sim as its own process (without its window), with at most `files` descriptors.
class SimProcess final {
public:
    SimProcess(const QStringList& args, int files, const QProcessEnvironment& env)
    {
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        m_proc.setProcessEnvironment(env);
        if (files > 0)
            m_proc.setChildProcessModifier([files] {
                const rlimit lim{rlim_t(files), rlim_t(files)};
                ::setrlimit(RLIMIT_NOFILE, &lim);
            });
        m_proc.start(QStringLiteral(BRICK_SIM_PATH), QStringList{QStringLiteral("--headless")} + args);
    }
    ~SimProcess()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.terminate();
            if (!m_proc.waitForFinished(3000))
                m_proc.kill();
            m_proc.waitForFinished(1000);
        }
    }
    bool waitListening()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000 && m_proc.state() != QProcess::NotRunning) {
            m_output += m_proc.readAll();
            if (m_output.contains("wartet an"))
                return true;
            m_proc.waitForReadyRead(50);
        }
        return false;
    }
    QProcess& proc() { return m_proc; }
    QByteArray output()
    {
        m_output += m_proc.readAll();
        return m_output;
    }

private:
    QProcess m_proc;
    QByteArray m_output;
};

} // namespace

class TestLimits : public QObject {
    Q_OBJECT
private slots:
    void init();
    void floodOfSilentConnections_data();
    void floodOfSilentConnections();
    void waitingConnectionsAreBounded_data();
    void waitingConnectionsAreBounded();
    void peerThatNeverReadsIsCutOff_data();
    void peerThatNeverReadsIsCutOff();
    void serialPeerThatNeverReadsEndsNothing();
    void honestPeerGetsInDuringAFlood_data();
    void honestPeerGetsInDuringAFlood();
    void tcpOnLoopbackIsKeyed_data();
    void tcpOnLoopbackIsKeyed();
    void textIsTakenByteForByte_data();
    void textIsTakenByteForByte();

private:
    QProcessEnvironment simEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        env.insert("XDG_CONFIG_HOME", m_runtime.filePath("config"));
        env.remove("DRAVIK_LINK_KEY");
        return env;
    }

    RuntimeFolder m_runtime;
    QString m_path;
};

void TestLimits::init()
{
    m_runtime.nextTest();
    m_path = m_runtime.testPath(QStringLiteral("brick"));
}

#ifdef DRAVIK_ASAN
constexpr int kSanitizerFiles = 8;  // AddressSanitizer's runtime in brick-sim holds descriptors of its own
#else
constexpr int kSanitizerFiles = 0;
#endif

void TestLimits::floodOfSilentConnections_data()
{
    QTest::addColumn<int>("files");
    // Room for the waiting connections the server keeps, and less than that: accept then
    // fails for want of a descriptor and must neither close the listener nor lock anyone out.
    QTest::newRow("descriptors to spare") << 48;
    QTest::newRow("no descriptor to spare") << 13 + kSanitizerFiles;
}

void TestLimits::floodOfSilentConnections()
{
    QFETCH(int, files);
    SimProcess sim({"--socket", m_path}, files, simEnvironment());
    QVERIFY2(sim.waitListening(), sim.output().constData());

    std::vector<RawConn> flood;  // at most 600 held: within a test runner's usual 1024
    const auto floodMore = [&](int n) {
        for (int i = 0; i < n; ++i)
            if (RawConn c = RawConn::local(m_path); c.ok())
                flood.push_back(std::move(c));
    };
    floodMore(200);
    QVERIFY(flood.size() > 100);

    {
        dl::LinkClient client(localSettings(m_path), {});
        QCOMPARE(call(client, Op::OpenLink).value, Value::flag(true));
        floodMore(200);  // while the session is held
        QCOMPARE(call(client, Op::MotorsOn, {Value::text("0")}).value, Value::flag(true));
        QCOMPARE(call(client, Op::CloseLink).value, Value::flag(true));
    }
    QVERIFY(QFileInfo(m_path).exists());
    floodMore(200);
    flood.clear();

    dl::LinkClient after(localSettings(m_path), {});
    QCOMPARE(call(after, Op::OpenLink).value, Value::flag(true));
    QCOMPARE(call(after, Op::Probe77).value, Value::flag(true));
    QVERIFY(QFileInfo(m_path).exists());
    QCOMPARE(sim.proc().state(), QProcess::Running);
    QVERIFY2(!sim.output().contains("QLocalServer"), sim.output().constData());
}

void TestLimits::waitingConnectionsAreBounded_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::newRow("local socket") << false;
    QTest::newRow("tcp") << true;
}

void TestLimits::waitingConnectionsAreBounded()
{
    QFETCH(bool, tcp);
    dl::ServerOptions opts;
    opts.key = "k3y";
    opts.maxPending = 3;
    opts.helloTimeoutMs = 150;
    dravik::SteppedClock clock;
    NetThread net(serverOn(clock, opts));
    quint16 port = 0;
    if (tcp)
        QVERIFY((port = net.listenTcp()) != 0);
    else
        QVERIFY(net.listenLocal(m_path));
    const auto connect = [&] { return tcp ? RawConn::tcp(port) : RawConn::local(m_path); };

    // The fourth waiting connection pushes out the first.
    std::vector<RawConn> silent;
    for (int i = 0; i < 4; ++i) {
        silent.push_back(connect());
        QVERIFY(silent.back().ok());
    }
    QVERIFY(silent[0].closedWithin(3000));
    QTRY_COMPARE(net.counters().crowdedOut.load(), std::uint64_t(1));

    // An honest client among them is welcomed and stays past the time limit.
    RawConn honest = connect();
    std::vector<dl::Frame> welcome;
    if (tcp) {
        const QByteArray nonce = dl::makeNonce();
        QVERIFY(honest.send(helloWire(nonce)));
        const auto challenge = honest.receiveFrames(1, 1000);
        QCOMPARE(challenge.size(), std::size_t(1));
        const auto c = dl::parseChallenge(challenge[0].body);
        QVERIFY(c);
        QVERIFY(honest.send(answerWire(dl::clientProof("k3y", c->nonce, nonce))));
    } else {
        QVERIFY(honest.send(helloWire()));
    }
    welcome = frames(honest.receive(1000));
    QCOMPARE(welcome.size(), std::size_t(1));
    QCOMPARE(welcome[0].kind, dl::Kind::Welcome);
    QVERIFY(stepUntil(clock, [&] {
        return net.counters().crowdedOut.load() + net.counters().helloTimeouts.load() == 4;
    }));
    // The time limit, long before the session's 2 s.
    QVERIFY2(clock.nowMs() >= 150 && clock.nowMs() < 2000, qPrintable(QString::number(clock.nowMs())));
    for (std::size_t i = 1; i < silent.size(); ++i)
        QVERIFY(silent[i].closedWithin(3000));
    QVERIFY(honest.send(dl::encodeFrame(dl::Kind::Ping, 2)));
    const auto pong = frames(honest.receive(1000));
    QCOMPARE(pong.size(), std::size_t(1));
    QCOMPARE(pong[0].kind, dl::Kind::Pong);

    // A stranger that keeps saying HELLO with a wrong key never becomes more than waiting.
    if (tcp) {
        RawConn guesser = connect();
        bool closed = false;
        for (int i = 0; i < 50 && !closed; ++i) {
            guesser.send(helloWire(dl::makeNonce()) + answerWire(dl::clientProof("wrong", {}, {})));
            guesser.receive(2, &closed);
            clock.advanceMs(10);
        }
        QVERIFY(closed || guesser.closedWithin(3000));
    }
}

void TestLimits::peerThatNeverReadsIsCutOff_data()
{
    QTest::addColumn<QByteArray>("opening");
    QTest::addColumn<QByteArray>("repeated");
    const QByteArray call = callWire(2, Op::MotorsOn, {Value::text("0")});
    QTest::newRow("duplicate calls") << helloWire() + call << call;
    QTest::newRow("repeated hello") << QByteArray() << helloWire();
    QTest::newRow("calls without a session") << QByteArray() << call;
    QTest::newRow("state queries") << QByteArray() << dl::encodeFrame(dl::Kind::StateQuery, 3);
}

void TestLimits::peerThatNeverReadsIsCutOff()
{
    QFETCH(QByteArray, opening);
    QFETCH(QByteArray, repeated);
    NetThread net;
    QVERIFY(net.listenLocal(m_path));
    RawConn peer = RawConn::local(m_path);
    QVERIFY(peer.ok());
    QByteArray batch;
    for (int i = 0; i < 200; ++i)
        batch += repeated;
    bool cut = !peer.send(opening);
    // Answers to 64 MB of requests, never read: the server must give up long before.
    for (qint64 sent = 0; !cut && sent < 64 * 1024 * 1024; sent += batch.size())
        cut = !peer.send(batch);
    QVERIFY(cut);
    QTRY_COMPARE(net.counters().slowReaders.load(), std::uint64_t(1));
    QVERIFY(net.host().calls(Op::MotorsOn) <= 1);  // exactly once, however often asked
}

// A serial line cannot be cut off: what it does not take is dropped (its client resends),
// and the server goes on serving when the peer reads again.
void TestLimits::serialPeerThatNeverReadsEndsNothing()
{
    int master = -1, slave = -1;
    char name[128] = {};
    QCOMPARE(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios tio{};
    ::tcgetattr(master, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    SimProcess sim({"--serial", QString::fromLocal8Bit(name)}, 0, simEnvironment());
    QVERIFY2(sim.waitListening(), sim.output().constData());
    // The server reads all it is sent; one that stopped would leave this to give up.
    const auto writeAll = [&](const QByteArray& bytes) {
        QElapsedTimer t;
        t.start();
        qsizetype at = 0;
        while (at < bytes.size() && t.elapsed() < 3000) {
            const ssize_t n = ::write(master, bytes.constData() + at, size_t(bytes.size() - at));
            if (n > 0)
                at += n;
            else
                QTest::qWait(1);
        }
        return at == bytes.size();
    };
    QVERIFY(writeAll(helloWire()));
    QByteArray pings;
    for (int i = 0; i < 8000; ++i)  // far more PONGs than the line holds
        pings += dl::encodeFrame(dl::Kind::Ping, std::uint16_t(2 + i % 60000));
    const bool taken = writeAll(pings);
    QTest::qWait(200);
    QVERIFY2(sim.proc().state() == QProcess::Running, sim.output().constData());
    QVERIFY(taken);

    // Read again: after what was queued, a PING gets its PONG.
    const auto drain = [&] {
        QByteArray got;
        char buf[4096];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
            got.append(buf, n);
        return got;
    };
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2000 && !drain().isEmpty())
        QTest::qWait(20);
    bool ponged = false;
    for (int tries = 0; tries < 20 && !ponged; ++tries) {
        writeAll(dl::encodeFrame(dl::Kind::Ping, 60001));
        QTest::qWait(50);
        for (const dl::Frame& f : frames(drain()))
            ponged = ponged || (f.kind == dl::Kind::Pong && f.seq == 60001);
    }
    QVERIFY2(ponged, sim.output().constData());
    QVERIFY2(!sim.output().contains("weg"), sim.output().constData());
    ::close(slave);
    ::close(master);
}

void TestLimits::honestPeerGetsInDuringAFlood_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<bool>("burst");  // else a steady flood
    QTest::newRow("local socket, flood") << false << false;
    QTest::newRow("tcp, flood") << true << false;
    // More silent peers queued behind the honest one's HELLO than may wait: on TCP it is
    // still proving its key when they are taken in.
    QTest::newRow("local socket, burst behind the HELLO") << false << true;
    QTest::newRow("tcp, burst behind the HELLO") << true << true;
}

// Silent connections come in all the while an honest peer connects and speaks at once, a
// thousand times over: it is welcomed every time, never pushed out by them.
void TestLimits::honestPeerGetsInDuringAFlood()
{
    QFETCH(bool, tcp);
    QFETCH(bool, burst);
    dl::ServerOptions opts;
    opts.key = "k3y";
    NetThread net(opts);
    quint16 port = 0;
    if (tcp)
        QVERIFY((port = net.listenTcp()) != 0);
    else
        QVERIFY(net.listenLocal(m_path));
    const auto connect = [&] { return tcp ? RawConn::tcp(port) : RawConn::local(m_path); };
    // A full listen queue refuses a connect for a moment: the real client tries again too.
    const auto connectSoon = [&] {
        RawConn c = connect();
        for (int tries = 0; !c.ok() && tries < 1000; ++tries) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            c = connect();
        }
        return c;
    };

    std::atomic<bool> stop{false};
    std::thread flood;
    if (!burst)
        flood = std::thread([&] {
            std::deque<RawConn> held;  // a crowd of a hundred, renewed all the time
            while (!stop) {
                if (RawConn c = connect(); c.ok())
                    held.push_back(std::move(c));
                if (held.size() > 100)
                    held.pop_front();
                std::this_thread::sleep_for(std::chrono::microseconds(20));  // the server gets its turns
            }
        });
    int refused = 0;
    QString first;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray nonce = tcp ? dl::makeNonce() : QByteArray();
        RawConn honest = RawConn::local({});
        std::vector<RawConn> crowd;
        if (burst) {
            // Queued while the server's thread is busy with this very function.
            net.onThread([&] {
                honest = connectSoon();
                honest.send(helloWire(nonce));
                for (int k = 0; k < opts.maxPending + 2; ++k)
                    crowd.push_back(connect());
            });
        } else {
            honest = connectSoon();
            honest.send(helloWire(nonce));
        }
        std::vector<dl::Frame> got = honest.receiveFrames(1, 2000);
        if (tcp && got.size() == 1 && got[0].kind == dl::Kind::Challenge)
            if (const auto c = dl::parseChallenge(got[0].body)) {
                honest.send(answerWire(dl::clientProof("k3y", c->nonce, nonce)));
                got = honest.receiveFrames(1, 2000);
            }
        if (got.size() != 1 || got[0].kind != dl::Kind::Welcome) {
            if (first.isEmpty())
                first = QStringLiteral("try %1: %2").arg(i).arg(
                    got.empty() ? QStringLiteral("closed unanswered") : QLatin1String(dl::kindName(got[0].kind)));
            ++refused;
        }
        honest = RawConn::local({});
        // The next try finds the brick free again.
        QElapsedTimer freed;
        freed.start();
        while (net.hasController() && freed.elapsed() < 2000)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        QVERIFY(!net.hasController());
    }
    stop = true;
    if (flood.joinable())
        flood.join();
    QVERIFY2(refused == 0, qPrintable(QStringLiteral("%1 of 1000 refused, first %2").arg(refused).arg(first)));
    QVERIFY(net.counters().crowdedOut.load() >= 1000);
}

void TestLimits::tcpOnLoopbackIsKeyed_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("drives");
    QTest::newRow("this user, nothing set up") << QString() << true;
    QTest::newRow("another account") << QStringLiteral("nobody") << false;
}

void TestLimits::tcpOnLoopbackIsKeyed()
{
    QFETCH(QString, user);
    QFETCH(bool, drives);
    const passwd* other = user.isEmpty() ? nullptr : ::getpwnam(qPrintable(user));
    if (!user.isEmpty() && (::getuid() != 0 || !other))
        QSKIP("switching to another user needs root and that user");

    const QString keyPath = dl::localKeyPath();
    QFile::remove(keyPath);
    SimProcess sim({"--tcp", "--port", "0"}, 0, simEnvironment());
    QVERIFY2(sim.waitListening(), sim.output().constData());
    const QByteArray out = sim.output();
    const quint16 port = out.mid(out.lastIndexOf(':') + 1).trimmed().toUShort();
    QVERIFY2(port != 0, out.constData());

    // The made key: this user's alone, and never printed.
    QFileInfo info(keyPath);
    QVERIFY(info.exists());
    QCOMPARE(info.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFile::Permissions());
    QFile keyFile(keyPath);
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QByteArray key = keyFile.readAll();
    QVERIFY(key.size() >= 32);
    QVERIFY(!out.contains(key));

    // Without the key a peer gets nowhere, on loopback too.
    RawConn raw = RawConn::tcp(port);
    QVERIFY(raw.send(helloWire() + callWire(2, Op::MotorsOn, {Value::text("0")})));
    const std::vector<dl::Frame> got = raw.receiveFrames(2);
    QCOMPARE(got.size(), std::size_t(2));
    QCOMPARE(got[0].kind, dl::Kind::Refused);
    QCOMPARE(dl::parseRefused(got[0].body)->status, std::uint32_t(0x80070005));  // no key
    QCOMPARE(got[1].kind, dl::Kind::Refused);
    QCOMPARE(dl::parseRefused(got[1].body)->status, dravik::status::Unexpected);  // so no session

    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.setProcessEnvironment(simEnvironment());
    if (other) {
        const uid_t uid = other->pw_uid;
        const gid_t gid = other->pw_gid;
        probe.setChildProcessModifier([uid, gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(3);
        });
    }
    probe.start(QStringLiteral(LINK_PROBE_PATH), {QString::number(port)});
    QVERIFY(probe.waitForFinished(10000));
    const QByteArray said = probe.readAll();
    QVERIFY2(probe.exitCode() == (drives ? 0 : 1), said.constData());
    QVERIFY2(said.contains(drives ? "key file readable: yes" : "key file readable: no"), said.constData());
    if (!drives)
        QVERIFY2(said.contains("Schlüssel"), said.constData());

    // A second server of the same user finds the same key, so the first one's clients still get in.
    SimProcess second({"--tcp", "--port", "0"}, 0, simEnvironment());
    QVERIFY2(second.waitListening(), second.output().constData());
    QVERIFY(keyFile.seek(0));
    QCOMPARE(keyFile.readAll(), key);
}

void TestLimits::textIsTakenByteForByte_data()
{
    QTest::addColumn<QByteArray>("motors");
    QTest::addColumn<bool>("taken");
    QTest::newRow("plain") << QByteArray("0") << true;
    QTest::newRow("byte-order mark before it") << QByteArray("\xef\xbb\xbf" "0") << false;
    QTest::newRow("not UTF-8") << QByteArray("0\xff") << false;
    QTest::newRow("overlong digit") << QByteArray("\xc0\xb0") << false;
}

void TestLimits::textIsTakenByteForByte()
{
    QFETCH(QByteArray, motors);
    QFETCH(bool, taken);
    NetThread net;
    QVERIFY(net.listenLocal(m_path));
    RawConn peer = RawConn::local(m_path);
    // The text goes on the wire as given, past the encoder's own checks.
    QByteArray body = QByteArray::fromHex("110101") + QByteArray(1, char(4)) + QByteArray(1, char(motors.size())) + motors;
    QVERIFY(peer.send(helloWire() + dl::encodeFrame(dl::Kind::Call, 2, body)));
    const std::vector<dl::Frame> got = peer.receiveFrames(2);
    QCOMPARE(got.size(), std::size_t(2));
    QCOMPARE(got[0].kind, dl::Kind::Welcome);
    QCOMPARE(got[1].kind, taken ? dl::Kind::Result : dl::Kind::Fault);
    if (!taken)
        QCOMPARE(dl::parseFault(got[1].body)->status, dravik::status::InvalidArg);
    QCOMPARE(net.motorOn(0), taken);
    QCOMPARE(net.host().calls(Op::MotorsOn), taken ? 1 : 0);

    // A name that is not strict UTF-8 is refused the same way.
    RawConn other = RawConn::local(m_path);
    QVERIFY(other.send(dl::encodeFrame(dl::Kind::Hello, 1, QByteArray::fromHex("0100") + char(motors.size()) + motors)));
    const auto answer = frames(other.receive(1000));
    QCOMPARE(answer.size(), std::size_t(1));
    QCOMPARE(answer[0].kind, dl::Kind::Refused);
    if (!taken)
        QCOMPARE(dl::parseRefused(answer[0].body)->status, dravik::status::InvalidArg);
}

QTEST_GUILESS_MAIN(TestLimits)
#include "tst_limits.moc"
