// The link as the firmware speaks it on the emulated board: a raw client of frames
// (the link's own codec) for what only the wire shows, and Dravik's real LinkClient on
// the serial transport for what the window relies on. Times are read in the board's
// own microseconds from the harness's timeline; nothing waits on a real clock beyond
// the round trips.

#include "HarnessProcess.h"

#include "common/Operations.h"
#include "common/Status.h"
#include "link/Bodies.h"
#include "link/FrameDecoder.h"
#include "link/LinkClient.h"
#include "programs/Programs.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using avrtest::HarnessProcess;
using avrtest::SerialEnd;
using dravik::CallKind;
using dravik::Op;
using dravik::Value;
namespace dl = dravik::link;

namespace {

const QString kFirmware = QStringLiteral(FIRMWARE_ELF);

Value text(const char* s) { return Value::text(QString::fromLatin1(s)); }
Value n(int v) { return Value::int16(static_cast<std::int16_t>(v)); }

// A client that speaks frames itself, one request at a time.
class RawClient final {
public:
    explicit RawClient(const QString& pty) { QVERIFY(m_line.open(pty)); }

    void sendBytes(const QByteArray& b) { m_line.write(b); }
    void send(dl::Kind kind, std::uint16_t seq, const QByteArray& body = {}) { sendBytes(dl::encodeFrame(kind, seq, body)); }
    void sendCall(std::uint16_t seq, Op op, std::vector<Value> args)
    {
        const auto body = dl::encodeCall(dl::Call{static_cast<std::uint8_t>(op), 1, std::move(args)});
        send(dl::Kind::Call, seq, *body);
    }
    // The next frame other than an EVENT, or nothing within the time.
    std::optional<dl::Frame> receive(int timeoutMs = 3000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            while (!m_frames.empty()) {
                dl::Frame f = m_frames.front();
                m_frames.erase(m_frames.begin());
                if (f.kind != dl::Kind::Event)
                    return f;
            }
            const QByteArray got = m_line.read(1, static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
            for (const dl::Frame& f : m_decoder.feed(got))
                m_frames.push_back(f);
        }
        return std::nullopt;
    }
    std::optional<dl::Frame> request(dl::Kind kind, std::uint16_t seq, const QByteArray& body = {})
    {
        send(kind, seq, body);
        return receive();
    }
    std::optional<dl::Frame> call(std::uint16_t seq, Op op, std::vector<Value> args)
    {
        sendCall(seq, op, std::move(args));
        return receive();
    }
    std::optional<dl::Welcome> hello()
    {
        // Resent as the protocol says: the board may still be booting when the line opens.
        const auto body = dl::encodeHello(dl::Hello{dl::kProtocolVersion, QStringLiteral("tst_fw_link"), {}});
        for (int attempt = 0; attempt < 6; ++attempt) {
            send(dl::Kind::Hello, 1, *body);
            if (const auto reply = receive(150))
                return reply->kind == dl::Kind::Welcome ? dl::parseWelcome(reply->body) : std::nullopt;
        }
        return std::nullopt;
    }
    const dl::FrameDecoder& decoder() const { return m_decoder; }

private:
    SerialEnd m_line;
    dl::FrameDecoder m_decoder;
    std::vector<dl::Frame> m_frames;
};

bool isFlagResult(const std::optional<dl::Frame>& f, bool value)
{
    if (!f || f->kind != dl::Kind::Result)
        return false;
    const auto v = dl::parseResult(f->body);
    return v && v->kind() == dravik::ValueKind::Flag && v->toFlag() == value;
}

std::optional<dl::Refused> refused(const std::optional<dl::Frame>& f)
{
    if (!f || f->kind != dl::Kind::Refused)
        return std::nullopt;
    return dl::parseRefused(f->body);
}

bool driving(const QJsonObject& o, int out, const char* dir)
{
    return o.value("out").toInt(-1) == out && o.value("dir").toString() == QLatin1String(dir);
}

} // namespace

class TestFirmwareLink : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void welcomeNamesTheBrickAndItsBoot();
    void requestWithoutSessionIsRefused_data();
    void requestWithoutSessionIsRefused();
    void silenceBrakesThenEndsTheSession();
    void repeatedCallIsAnsweredOnce();
    void garbageIsDroppedAndTheLineGoesOn_data();
    void garbageIsDroppedAndTheLineGoesOn();
    void resetIsNoticedThroughTheBootId();
    void freshBoardIsReachedDespiteItsBootLoader_data();
    void freshBoardIsReachedDespiteItsBootLoader();
    void programsSurviveResetAndRestart();

private:
    bool startBoard(const QStringList& options);
    std::unique_ptr<dl::LinkClient> linkClient() const;
    dravik::CallResult call(dl::LinkClient& c, Op op, std::vector<Value> args = {}) const;

    QTemporaryDir m_dir;
    QString m_eeprom;
    std::unique_ptr<HarnessProcess> m_board;
    int m_test = 0;
};

void TestFirmwareLink::init()
{
    m_eeprom = m_dir.filePath(QStringLiteral("board%1.eeprom").arg(++m_test));
}

void TestFirmwareLink::cleanup() { m_board.reset(); }

bool TestFirmwareLink::startBoard(const QStringList& options)
{
    m_board = std::make_unique<HarnessProcess>();
    if (!m_board->start(kFirmware, QStringList{"--eeprom", m_eeprom} + options)) {
        qWarning() << m_board->error();
        return false;
    }
    // Booted: its outputs braked, and the line set up right after them.
    const bool braked = !m_board->waitForLine([](const QJsonObject& o) { return driving(o, 2, "brake"); }).isEmpty();
    return braked && m_board->nowUs() >= 0;
}

std::unique_ptr<dl::LinkClient> TestFirmwareLink::linkClient() const
{
    dl::LinkSettings s;
    s.kind = dl::LinkKind::Serial;
    s.device = m_board->ptyPath();
    return std::make_unique<dl::LinkClient>(s, QString());
}

dravik::CallResult TestFirmwareLink::call(dl::LinkClient& c, Op op, std::vector<Value> args) const
{
    const auto* info = dravik::findOperation(static_cast<int>(op));
    const auto kind = info && info->argCount() == 0 ? CallKind::MethodOrGet : CallKind::Method;
    return c.call(static_cast<int>(op), kind, args);
}

void TestFirmwareLink::welcomeNamesTheBrickAndItsBoot()
{
    QVERIFY(startBoard({"--unpaced"}));
    RawClient c(m_board->ptyPath());
    const auto w = c.hello();
    QVERIFY(w);
    QCOMPARE(w->version, dl::kProtocolVersion);
    QCOMPARE(w->brickModel, std::uint16_t(1));
    QVERIFY(!w->firmware.isEmpty());
    QVERIFY(!w->bootId.isEmpty());
}

void TestFirmwareLink::requestWithoutSessionIsRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("CALL") << int(dl::Kind::Call);
    QTest::newRow("PING") << int(dl::Kind::Ping);
}

void TestFirmwareLink::requestWithoutSessionIsRefused()
{
    QFETCH(int, kind);
    QVERIFY(startBoard({"--unpaced"}));
    RawClient c(m_board->ptyPath());
    const QByteArray body = kind == int(dl::Kind::Call)
                                ? *dl::encodeCall(dl::Call{static_cast<std::uint8_t>(Op::MotorsOn), 1, {text("0")}})
                                : QByteArray();
    const auto r = refused(c.request(static_cast<dl::Kind>(kind), 7, body));
    QVERIFY(r);
    QCOMPARE(r->status, dravik::status::Unexpected);
    QVERIFY2(r->why.startsWith(QStringLiteral("Keine Sitzung")), qPrintable(r->why));
    // And it did not run: the motor stays braked.
    QVERIFY(c.hello());
    m_board->stop();
    for (const QJsonObject& o : m_board->lines())
        QVERIFY(!driving(o, 0, "fwd"));
}

void TestFirmwareLink::silenceBrakesThenEndsTheSession()
{
    // Unpaced: the board's seconds pass in a fraction of real ones. The times below leave
    // the client's own pauses (a few ms, a few times that on the board's clock) room enough.
    QVERIFY(startBoard({"--unpaced"}));
    RawClient c(m_board->ptyPath());
    QVERIFY(c.hello());
    QVERIFY(isFlagResult(c.call(2, Op::MotorsOn, {text("0")}), true));
    const QJsonObject on = m_board->waitForLine([](const QJsonObject& o) { return driving(o, 0, "fwd"); });
    QVERIFY(!on.isEmpty());
    const qint64 onAt = on.value("t").toInteger();
    // Silent from here: the immediate motor is braked 400 ms after the last frame.
    const QJsonObject braked = m_board->waitForLine(
        [onAt](const QJsonObject& o) { return driving(o, 0, "brake") && o.value("t").toInteger() > onAt; });
    QVERIFY(!braked.isEmpty());
    // Counted on the board's 1 ms tick from the frame's end, which comes a little before the motor.
    const qint64 after = braked.value("t").toInteger() - onAt;
    QVERIFY2(after >= 398000 && after < 450000, qPrintable(QString::number(after)));

    // Still in session 1.2 s after the last frame; a call then keeps it alive another 2 s.
    m_board->command(QStringLiteral("at %1us say later").arg(onAt + 1200000));
    const QJsonObject later = m_board->waitForLine([](const QJsonObject& o) { return o.value("event") == "later"; });
    QVERIFY(!later.isEmpty());
    QVERIFY(isFlagResult(c.call(3, Op::Probe79, {}), true));
    // 2 s of silence end it: the next call is refused, and did not run.
    m_board->command(QStringLiteral("at %1us say ended").arg(later.value("t").toInteger() + 2600000));
    QVERIFY(!m_board->waitForLine([](const QJsonObject& o) { return o.value("event") == "ended"; }).isEmpty());
    const auto r = refused(c.call(4, Op::MotorsOn, {text("2")}));
    QVERIFY(r);
    QCOMPARE(r->status, dravik::status::Unexpected);
    QVERIFY2(r->why.startsWith(QStringLiteral("Keine Sitzung")), qPrintable(r->why));
    m_board->stop();
    for (const QJsonObject& o : m_board->lines())
        QVERIFY(!driving(o, 2, "fwd"));
}

void TestFirmwareLink::repeatedCallIsAnsweredOnce()
{
    QVERIFY(startBoard({"--unpaced"}));
    RawClient c(m_board->ptyPath());
    QVERIFY(c.hello());
    QVERIFY(isFlagResult(c.call(2, Op::MotorsOn, {text("0")}), true));
    const auto first = c.call(3, Op::MotorsToggle, {text("0")});
    QVERIFY(isFlagResult(first, true));
    // The same CALL again (its answer was lost, say): the same answer, no second toggle.
    const auto again = c.call(3, Op::MotorsToggle, {text("0")});
    QVERIFY(again);
    QCOMPARE(again->body, first->body);
    QCOMPARE(again->seq, std::uint16_t(3));
    // A late copy of an older call is dropped without an answer.
    c.sendCall(2, Op::MotorsOn, {text("0")});
    QVERIFY(!c.receive(300));
    QVERIFY(isFlagResult(c.call(4, Op::Probe79, {}), true));
    m_board->stop();
    // Output 0 after boot: forward, backward once, then (silent) braked; never forward again.
    QStringList dirs;
    for (const QJsonObject& o : m_board->lines())
        if (o.value("out").toInt(-1) == 0 && (!dirs.isEmpty() || driving(o, 0, "fwd")) &&
            (dirs.isEmpty() || dirs.back() != o.value("dir").toString()))
            dirs << o.value("dir").toString();
    if (dirs.size() == 3 && dirs.back() == QLatin1String("brake"))
        dirs.removeLast();
    QCOMPARE(dirs, (QStringList{"fwd", "bwd"}));
}

void TestFirmwareLink::garbageIsDroppedAndTheLineGoesOn_data()
{
    QTest::addColumn<QByteArray>("garbage");
    QByteArray noise(600, Qt::Uninitialized);
    auto* rng = QRandomGenerator::global();
    for (char& b : noise)
        b = static_cast<char>(rng->bounded(256));
    QByteArray badCrc = dl::encodeFrame(dl::Kind::Ping, 2);
    badCrc[badCrc.size() - 2] = static_cast<char>(badCrc[badCrc.size() - 2] ^ 0x55);
    QByteArray longRun(700, '\x41');  // longer than any frame, no end
    QTest::newRow("random bytes") << noise;
    QTest::newRow("a frame with a wrong CRC") << badCrc;
    QTest::newRow("a frame too long") << longRun + QByteArray(1, '\0');
    QTest::newRow("empty frames") << QByteArray(20, '\0');
}

void TestFirmwareLink::garbageIsDroppedAndTheLineGoesOn()
{
    QFETCH(QByteArray, garbage);
    QVERIFY(startBoard({"--unpaced"}));
    RawClient c(m_board->ptyPath());
    QVERIFY(c.hello());
    // Ended by a 0x00, so the next frame starts clean whatever the garbage was.
    c.sendBytes(garbage + QByteArray(1, '\0'));
    const auto r = c.call(2, Op::Probe79, {});
    QVERIFY(isFlagResult(r, true));
    QCOMPARE(r->seq, std::uint16_t(2));
}

void TestFirmwareLink::resetIsNoticedThroughTheBootId()
{
    QVERIFY(startBoard({}));
    auto client = linkClient();
    QVERIFY(call(*client, Op::OpenLink).value.toFlag());
    QVERIFY(call(*client, Op::MotorsOn, {text("0")}).ok());
    m_board->command(QStringLiteral("reset"));
    QVERIFY(!m_board->waitForLine([](const QJsonObject& o) { return o.value("event") == "reset"; }).isEmpty());
    // The next call reaches a brick that has started afresh: it fails once, with the reason.
    const auto failed = call(*client, Op::SelectSlot, {n(1)});
    QVERIFY(!failed.ok());
    QCOMPARE(failed.description, dl::kBrickRestarted);
    QCOMPARE(client->lastError(), dl::kBrickRestarted);
    QVERIFY(call(*client, Op::OpenLink).value.toFlag());
    QVERIFY(call(*client, Op::SelectSlot, {n(1)}).value.toFlag());
    QVERIFY(client->lastError().isEmpty());
}

void TestFirmwareLink::freshBoardIsReachedDespiteItsBootLoader_data()
{
    QTest::addColumn<QString>("bootMs");
    QTest::newRow("no boot loader") << QStringLiteral("0");
    QTest::newRow("a real board's second") << QStringLiteral("1000");
    QTest::newRow("near the allowance") << QStringLiteral("1800");
}

void TestFirmwareLink::freshBoardIsReachedDespiteItsBootLoader()
{
    // Opening the port resets the board, whose boot loader then holds the firmware: the
    // HELLOs of that time are lost, and the serial link keeps sending them.
    QFETCH(QString, bootMs);
    QVERIFY(startBoard({"--reset-on-open", "--boot-delay", bootMs}));
    auto client = linkClient();
    QVERIFY2(call(*client, Op::OpenLink).value.toFlag(), qPrintable(client->lastError()));
    QVERIFY(!m_board->waitForLine([](const QJsonObject& o) { return o.value("event") == "reset-on-open"; }).isEmpty());
    QVERIFY(call(*client, Op::Probe37).value.toFlag());
}

void TestFirmwareLink::programsSurviveResetAndRestart()
{
    QVERIFY(startBoard({}));
    {
        auto client = linkClient();
        QVERIFY(call(*client, Op::OpenLink).value.toFlag());
        QVERIFY(call(*client, Op::SelectSlot, {n(programs::Quadrat.slot)}).value.toFlag());
        QVERIFY(call(*client, Op::TaskBegin, {n(0)}).value.toFlag());
        for (const programs::Step& step : programs::Quadrat.body)
            QVERIFY(call(*client, step.op, programs::arguments(step)).ok());
        QCOMPARE(call(*client, Op::TaskEnd).value.toInt(), 0);
        QVERIFY(call(*client, Op::SelectSlot, {n(0)}).value.toFlag());
        QVERIFY(call(*client, Op::CloseLink).ok());
    }
    // Saved a byte at a time in the background: give it a moment of board time.
    m_board->command(QStringLiteral("at %1us say saved").arg(m_board->nowUs() + 1000000));
    QVERIFY(!m_board->waitForLine([](const QJsonObject& o) { return o.value("event") == "saved"; }).isEmpty());

    const auto runsQuadrat = [this] {
        auto client = linkClient();
        const std::size_t from = m_board->mark();
        m_board->command(QStringLiteral("anchor"));
        QVERIFY(call(*client, Op::OpenLink).value.toFlag());
        QVERIFY(call(*client, Op::SelectSlot, {n(programs::Quadrat.slot)}).value.toFlag());
        QVERIFY(call(*client, Op::TaskStart, {n(0)}).value.toFlag());
        QVERIFY(!m_board->waitForLine([](const QJsonObject& o) { return o.value("event") == "anchor"; }, 10000, from)
                     .isEmpty());
        QVERIFY(call(*client, Op::TaskStop, {n(0)}).ok());
        QVERIFY(call(*client, Op::CloseLink).ok());
    };
    m_board->command(QStringLiteral("reset"));
    runsQuadrat();
    // A new harness on the same EEPROM file: the same board, switched off and on.
    m_board.reset();
    QVERIFY(startBoard({}));
    runsQuadrat();
}

QTEST_GUILESS_MAIN(TestFirmwareLink)
#include "tst_fw_link.moc"
