// The client's session on its own: a scripted brick on a fake line, time on a
// stepped clock that moves only while the session waits for the line. What only
// a silent, late or broken peer shows, and that a real socket cannot stage at a
// chosen moment: handshakes that fail, resends, late answers, a download lost with
// its session, the keep-alive as a function of now, and the server launcher.

#include "link/Bodies.h"
#include "link/ClientSession.h"
#include "link/FrameDecoder.h"
#include "link/ServerLauncher.h"
#include "link/Transport.h"

#include "common/Clock.h"
#include "common/Operations.h"

#include <QTest>

#include <map>

namespace dl = dravik::link;
using dravik::CallKind;
using dravik::CallResult;
using dravik::Op;
using dravik::Value;

namespace {

// The far end of a line, as the session sees it through the transport seam. What the
// brick sends is due at a moment of the clock; a read that finds nothing due moves the
// clock on to the next moment due or to the end of its wait, as real waiting would.
class FakeLine final : public dl::Transport {
public:
    using Brick = std::function<void(const dl::Frame&)>;
    explicit FakeLine(dravik::SteppedClock& clock) : m_clock(clock) {}

    Brick brick;           // hears each frame the session writes
    bool present = true;   // false: nobody listens (open fails with NothingThere)
    bool breakAfterNextWrite = false;
    std::vector<dl::Frame> written;
    int opens = 0;

    void send(dl::Kind kind, std::uint16_t seq, const QByteArray& body = {}, int inMs = 0)
    {
        m_due.emplace(m_clock.nowMs() + inMs, dl::encodeFrame(kind, seq, body));
    }
    void cut() { m_open = false; }
    int count(dl::Kind kind) const
    {
        return static_cast<int>(std::count_if(written.begin(), written.end(), [&](const auto& f) { return f.kind == kind; }));
    }

    bool open(int) override
    {
        ++opens;
        if (!present)
            return fail(Failure::NothingThere, QStringLiteral("Niemand hört an der Testleitung."));
        m_open = true;
        return true;
    }
    void close() override { m_open = false; }  // what is on its way stays on the line
    bool isOpen() const override { return m_open; }
    QIODevice* device() const override { return nullptr; }
    QString describe() const override { return QStringLiteral("Testleitung"); }
    bool threadFree() const override { return true; }

    bool write(const QByteArray& bytes, int) override
    {
        if (!m_open)
            return false;
        for (const dl::Frame& f : m_decoder.feed(bytes)) {
            written.push_back(f);
            if (brick)
                brick(f);
        }
        if (breakAfterNextWrite) {
            breakAfterNextWrite = false;
            m_open = false;
        }
        return true;
    }
    QByteArray read(int timeoutMs) override
    {
        if (!m_open)
            return {};
        QByteArray got = takeDue();
        if (got.isEmpty() && timeoutMs > 0) {
            const std::int64_t until = m_clock.nowMs() + timeoutMs;
            const std::int64_t next = m_due.empty() ? until : std::min(until, m_due.begin()->first);
            m_clock.advanceMs(std::max<std::int64_t>(0, next - m_clock.nowMs()));
            got = takeDue();
        }
        return got;
    }

private:
    bool broken() const override { return !m_open; }
    QByteArray takeDue()
    {
        QByteArray got;
        while (!m_due.empty() && m_due.begin()->first <= m_clock.nowMs()) {
            got += m_due.begin()->second;
            m_due.erase(m_due.begin());
        }
        return got;
    }

    dravik::SteppedClock& m_clock;
    dl::FrameDecoder m_decoder;
    std::multimap<std::int64_t, QByteArray> m_due;
    bool m_open = false;
};

class RecordingLauncher final : public dl::ServerLauncher {
public:
    RecordingLauncher(FakeLine& line, QString failure) : m_line(line), m_failure(std::move(failure)) {}
    dravik::Result<> launch(const QString& socketPath) override
    {
        paths.push_back(socketPath);
        if (!m_failure.isEmpty())
            return dravik::Result<>::failure(m_failure);
        m_line.present = true;
        return dravik::success();
    }
    QStringList paths;

private:
    FakeLine& m_line;
    QString m_failure;
};

const dravik::OperationInfo& row(Op op) { return *dravik::findOperation(static_cast<int>(op)); }
QByteArray result(const Value& v) { return *dl::encodeResult(v); }

// A session on a fake line, and a brick that answers every request at once
// unless a test says otherwise.
struct Fixture {
    dravik::SteppedClock clock;
    dl::LinkCounters counters;
    FakeLine* line = nullptr;
    RecordingLauncher* launcher = nullptr;
    std::unique_ptr<dl::ClientSession> session;
    dl::ClientTiming timing;
    std::map<int, Value> answers;  // by dispatch ID; flag true for the rest
    std::function<bool(const dl::Frame&)> swallow;  // true: this request gets no answer

    explicit Fixture(dl::LinkKind kind = dl::LinkKind::Local, bool withLauncher = false, QString launchFailure = {})
    {
        timing.clock = &clock;
        dl::LinkSettings settings;
        settings.kind = kind;
        settings.socketPath = QStringLiteral("/nowhere/s");
        settings.device = QStringLiteral("/nowhere/tty");
        auto fake = std::make_unique<FakeLine>(clock);
        line = fake.get();
        std::unique_ptr<dl::ServerLauncher> starter;
        if (withLauncher) {
            auto recording = std::make_unique<RecordingLauncher>(*line, std::move(launchFailure));
            launcher = recording.get();
            starter = std::move(recording);
        }
        line->brick = [this](const dl::Frame& f) { answer(f); };
        session = std::make_unique<dl::ClientSession>(settings, timing, std::move(fake), std::move(starter), counters);
    }
    void answer(const dl::Frame& f)
    {
        if (swallow && swallow(f))
            return;
        switch (f.kind) {
        case dl::Kind::Hello: line->send(dl::Kind::Welcome, f.seq, dl::encodeWelcome({})); break;
        case dl::Kind::Ping: line->send(dl::Kind::Pong, f.seq); break;
        case dl::Kind::Call: {
            const auto c = dl::parseCall(f.body);
            const auto it = c ? answers.find(c->dispId) : answers.end();
            line->send(dl::Kind::Result, f.seq, result(it != answers.end() ? it->second : Value::flag(true)));
            break;
        }
        default: break;
        }
    }
    CallResult call(Op op, std::vector<Value> args = {})
    {
        return session->call(row(op), args.empty() ? CallKind::MethodOrGet : CallKind::Method, args);
    }
    std::vector<std::uint16_t> seqsOf(dl::Kind kind) const
    {
        std::vector<std::uint16_t> seqs;
        for (const auto& f : line->written)
            if (f.kind == kind)
                seqs.push_back(f.seq);
        return seqs;
    }
};

bool isCallOf(const dl::Frame& f, Op op)
{
    const auto c = f.kind == dl::Kind::Call ? dl::parseCall(f.body) : std::nullopt;
    return c && c->dispId == static_cast<int>(op);
}

} // namespace

class TestClientSession : public QObject {
    Q_OBJECT
private slots:
    void handshakeFails_data();
    void handshakeFails();
    void serverLaunchedWhereNobodyListens_data();
    void serverLaunchedWhereNobodyListens();
    void lostAnswerResentUnderTheSameNumber();
    void lateAnswerNotTakenForTheNextCall_data();
    void lateAnswerNotTakenForTheNextCall();
    void downloadLostWithTheSession_data();
    void downloadLostWithTheSession();
    void keepAliveFollowsTheClock_data();
    void keepAliveFollowsTheClock();
};

void TestClientSession::handshakeFails_data()
{
    QTest::addColumn<int>("reply");  // what answers HELLO: a frame kind, or 0 for silence
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("why");
    QTest::addColumn<bool>("brickAnswered");
    const auto refused = [](std::uint32_t st, const char* why) { return dl::encodeRefused({st, QString::fromUtf8(why)}); };
    const auto refusedKind = static_cast<int>(dl::Kind::Refused);
    const auto welcomeKind = static_cast<int>(dl::Kind::Welcome);
    QTest::newRow("refused with a reason") << refusedKind << refused(dravik::status::Fail, "gesperrt")
                                           << "abgelehnt: gesperrt" << true;
    QTest::newRow("no common version") << refusedKind << refused(dravik::status::NoCommonVersion, "")
                                       << "keine Protokollversion" << true;
    QTest::newRow("welcomed in another version") << welcomeKind << dl::encodeWelcome({2, 1, {}, {}})
                                                 << "Protokollversion 2; Dravik braucht Version 1" << true;
    QTest::newRow("another brick model") << welcomeKind << dl::encodeWelcome({1, 2, {}, {}})
                                         << "Bausteinmodell 2; eingestellt ist Modell 1" << true;
    QTest::newRow("no answer within the bound") << 0 << QByteArray() << "antwortet nicht" << false;
}

void TestClientSession::handshakeFails()
{
    QFETCH(int, reply);
    QFETCH(QByteArray, body);
    QFETCH(QString, why);
    QFETCH(bool, brickAnswered);
    Fixture fx;
    fx.line->brick = [&](const dl::Frame& f) {
        if (f.kind == dl::Kind::Hello && reply != 0)
            fx.line->send(static_cast<dl::Kind>(reply), f.seq, body);
    };

    QCOMPARE(fx.call(Op::OpenLink).value, Value::flag(false));
    QVERIFY2(fx.session->lastError().contains(why), qPrintable(fx.session->lastError()));
    QVERIFY(!fx.session->isOpen());
    QVERIFY(!fx.line->isOpen());  // nothing left half-open
    QCOMPARE(fx.line->count(dl::Kind::Call), 0);
    QVERIFY(fx.clock.nowMs() <= fx.timing.openMs);
    for (const auto seq : fx.seqsOf(dl::Kind::Hello))
        QCOMPARE(seq, 1);
    // The probes say how far it got: the port opened, the brick answered or not, no version agreed.
    QCOMPARE(fx.call(Op::Probe79).value, Value::flag(true));
    QCOMPARE(fx.call(Op::Probe77).value, Value::flag(brickAnswered));
    QCOMPARE(fx.call(Op::Probe37).value, Value::flag(false));
}

void TestClientSession::serverLaunchedWhereNobodyListens_data()
{
    QTest::addColumn<bool>("withLauncher");
    QTest::addColumn<QString>("launchFailure");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("why");
    QTest::newRow("no server program") << false << QString() << false << "Niemand hört an der Testleitung.";
    QTest::newRow("server cannot start") << true << "Der Server fehlt." << false << "Der Server fehlt.";
    QTest::newRow("server started") << true << QString() << true << QString();
}

void TestClientSession::serverLaunchedWhereNobodyListens()
{
    QFETCH(bool, withLauncher);
    QFETCH(QString, launchFailure);
    QFETCH(bool, opened);
    QFETCH(QString, why);
    Fixture fx(dl::LinkKind::Local, withLauncher, launchFailure);
    fx.line->present = false;

    QCOMPARE(fx.call(Op::OpenLink).value, Value::flag(opened));
    QCOMPARE(fx.session->isOpen(), opened);
    QCOMPARE(fx.session->lastError(), why);
    if (withLauncher)
        QCOMPARE(fx.launcher->paths, QStringList{QStringLiteral("/nowhere/s")});
}

void TestClientSession::lostAnswerResentUnderTheSameNumber()
{
    Fixture fx;
    QCOMPARE(fx.call(Op::OpenLink).value, Value::flag(true));
    bool lost = false;
    fx.swallow = [&](const dl::Frame& f) { return isCallOf(f, Op::BatteryLevel) && !std::exchange(lost, true); };
    fx.answers[static_cast<int>(Op::BatteryLevel)] = Value::int16(7000);
    const auto start = fx.clock.nowMs();

    QCOMPARE(fx.call(Op::BatteryLevel).value, Value::int16(7000));
    const auto seqs = fx.seqsOf(dl::Kind::Call);
    QCOMPARE(seqs.size(), 3u);  // OpenLink, then the call twice
    QCOMPARE(seqs[2], seqs[1]);
    QCOMPARE(fx.counters.retransmits.load(), 1u);
    QCOMPARE(fx.clock.nowMs() - start, fx.timing.request.resendMs);
    // The next call takes the next number.
    QVERIFY(fx.call(Op::MotorsOn, {Value::text("0")}).ok());
    QCOMPARE(fx.seqsOf(dl::Kind::Call).back(), static_cast<std::uint16_t>(seqs[1] + 1));
}

void TestClientSession::lateAnswerNotTakenForTheNextCall_data()
{
    QTest::addColumn<int>("lateMs");     // when the lost call's answer comes, after the call went out
    QTest::addColumn<int>("welcomeMs");  // how long the new session's WELCOME takes
    QTest::addColumn<int>("pauseMs");    // between the two calls
    const auto bound = [] { dl::ClientTiming t; return (t.request.maxResends + 1) * t.request.resendMs; }();
    QTest::newRow("before the link is made again") << bound + 100 << 0 << 200;
    QTest::newRow("while the new HELLO waits") << bound + 50 << 100 << 0;
}

void TestClientSession::lateAnswerNotTakenForTheNextCall()
{
    QFETCH(int, lateMs);
    QFETCH(int, welcomeMs);
    QFETCH(int, pauseMs);
    // A serial line: what the brick sent late is still on the line when the session is made again.
    Fixture fx(dl::LinkKind::Serial);
    fx.answers[static_cast<int>(Op::BatteryLevel)] = Value::int16(7000);
    int hellos = 0;
    fx.swallow = [&](const dl::Frame& f) {
        // The first session's OpenLink (number 2, as the next session's first call) is answered too late.
        if (isCallOf(f, Op::OpenLink) && hellos == 1) {
            fx.line->send(dl::Kind::Result, f.seq, result(Value::flag(true)), lateMs);
            return true;
        }
        if (f.kind == dl::Kind::Hello && ++hellos == 2) {
            fx.line->send(dl::Kind::Welcome, f.seq, dl::encodeWelcome({}), welcomeMs);
            return true;
        }
        return false;
    };

    const CallResult open = fx.call(Op::OpenLink);
    QVERIFY(!open.ok());
    QVERIFY2(open.description.contains("antwortet nicht"), qPrintable(open.description));
    fx.clock.advanceMs(pauseMs);
    // OpenLink asked for the link, so the next call makes it again, and gets its own answer.
    const CallResult battery = fx.call(Op::BatteryLevel);
    QVERIFY2(battery.ok(), qPrintable(battery.description));
    QCOMPARE(battery.value, Value::int16(7000));
    QCOMPARE(hellos, 2);
    QCOMPARE(fx.seqsOf(dl::Kind::Call).back(), 2);
    QCOMPARE(fx.counters.foreignReplies.load(), 1u);
}

void TestClientSession::downloadLostWithTheSession_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("line cut before the statement") << "cut";
    QTest::newRow("line breaks under the statement") << "break";
    QTest::newRow("brick falls silent") << "silent";
}

void TestClientSession::downloadLostWithTheSession()
{
    QFETCH(QString, how);
    Fixture fx;
    QCOMPARE(fx.call(Op::OpenLink).value, Value::flag(true));
    QCOMPARE(fx.call(Op::TaskBegin, {Value::int16(0)}).value, Value::flag(true));
    QCOMPARE(fx.call(Op::MotorsOn, {Value::text("0")}).value, Value::flag(true));
    bool silent = false;
    fx.swallow = [&](const dl::Frame&) { return silent; };
    if (how == "cut")
        fx.line->cut();
    else if (how == "break")
        fx.line->breakAfterNextWrite = true;
    else
        silent = true;
    const int hellos = fx.line->count(dl::Kind::Hello);

    // The rest of the program must not go quietly to a new session that records nothing.
    const CallResult r = fx.call(Op::MotorsOff, {Value::text("0")});
    QVERIFY(!r.ok());
    QVERIFY2(r.description.contains("Programm"), qPrintable(r.description));
    QCOMPARE(fx.line->count(dl::Kind::Hello), hellos);
    QVERIFY(!fx.session->isOpen());

    // Said once: the brick dropped the half-received program, so a command made later
    // acts at once on a new session.
    silent = false;
    const CallResult later = fx.call(Op::MotorsOn, {Value::text("2")});
    QVERIFY2(later.ok(), qPrintable(later.description));
    QCOMPARE(fx.line->count(dl::Kind::Hello), hellos + 1);
}

void TestClientSession::keepAliveFollowsTheClock_data()
{
    QTest::addColumn<int>("reply");  // what answers the PING: a frame kind, or 0 for silence
    QTest::addColumn<bool>("keptOpen");
    QTest::addColumn<QString>("why");
    QTest::newRow("answered") << static_cast<int>(dl::Kind::Pong) << true << QString();
    QTest::newRow("session ended by the brick") << static_cast<int>(dl::Kind::Refused) << false
                                                << "Der Baustein hat die Sitzung beendet.";
    QTest::newRow("no answer") << 0 << false << "antwortet nicht";
}

void TestClientSession::keepAliveFollowsTheClock()
{
    QFETCH(int, reply);
    QFETCH(bool, keptOpen);
    QFETCH(QString, why);
    Fixture fx;
    QVERIFY(!fx.session->nextDeadline());
    QCOMPARE(fx.call(Op::OpenLink).value, Value::flag(true));
    fx.swallow = [&](const dl::Frame& f) {
        if (f.kind != dl::Kind::Ping)
            return false;
        if (reply != 0)
            fx.line->send(static_cast<dl::Kind>(reply), f.seq,
                          reply == static_cast<int>(dl::Kind::Refused) ? dl::encodeRefused({0x80004005, {}}) : QByteArray());
        return true;
    };
    const auto due = fx.session->nextDeadline();
    QVERIFY(due);
    QCOMPARE(*due, fx.clock.nowMs() + fx.timing.keepAliveMs);

    fx.session->poll(*due - 1);
    QCOMPARE(fx.line->count(dl::Kind::Ping), 0);
    fx.clock.advanceMs(*due - fx.clock.nowMs());
    fx.session->poll(fx.clock.nowMs());
    QVERIFY(fx.line->count(dl::Kind::Ping) >= 1);
    QCOMPARE(fx.session->isOpen(), keptOpen);
    QVERIFY2(fx.session->lastError().contains(why), qPrintable(fx.session->lastError()));
    if (keptOpen)
        QCOMPARE(*fx.session->nextDeadline(), fx.clock.nowMs() + fx.timing.keepAliveMs);
    else
        QVERIFY(!fx.session->nextDeadline());
}

QTEST_GUILESS_MAIN(TestClientSession)
#include "tst_client_session.moc"
