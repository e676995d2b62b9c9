// The firmware's session, as brick-sim's server behaves: handshake, refusals
// without a session, exactly-once calls, the brake and the session's end by
// the clock, a full output queue, and the event limiter. The client's frames
// are made and the firmware's replies read by the link's own codec.

#include "FwFixture.h"

#include "link/Bodies.h"

#include <QTest>

using namespace dravik::link;
using dravik::Value;
using fwtest::hex;
using fwtest::SessionFixture;

namespace {
// Plays the client against a firmware session whose brick is a recorder: it notes calls, brakes
// and ended sessions and gives the answer a test has set. send delivers one request and returns
// the frames that came back, so an empty result means silence. The session's memory of the last
// request number and reply decides whether a call runs, is answered again or is dropped. A silent
// client first costs the brake and later the session, which is why tests that take time have to
// send something.
constexpr std::uint32_t kUnexpected = 0x8000FFFF;
constexpr std::uint32_t kInvalidArg = 0x80070057;

// Starts with a space because the session puts the subject before it: "Der Name" for a HELLO,
// "Argument 3" for a call.
const QByteArray kNotStrict = QByteArray(" ist kein gültiger UTF-8-Text (ungültige Bytes oder ein Byte-Order-Zeichen am Anfang).");

// Lays out the HELLO by hand: version low byte first, one length byte, then the name. Raw bytes
// allow a version of 0 and names that are not UTF-8. The length is a single byte, so a name may
// have at most 255 bytes.
QByteArray helloBody(quint16 version, const QByteArray& name)
{
    QByteArray b;
    b.append(static_cast<char>(version & 0xFF));
    b.append(static_cast<char>(version >> 8));
    b.append(static_cast<char>(name.size()));
    return b + name;
}
} // namespace

class TestFwSession : public QObject {
    Q_OBJECT
private slots:
    // The WELCOME carries the number of the HELLO it answers, which is how a client matches
    // replies to requests.
    void welcomeNamesTheBrick()
    {
        SessionFixture f;
        const auto frames = f.send(Kind::Hello, 1, helloBody(1, "Dravik"));
        QCOMPARE(frames.size(), std::size_t{1});
        QCOMPARE(frames[0].seq, quint16{1});
        const auto w = parseWelcome(frames[0].body);
        QVERIFY(w);
        QCOMPARE(w->version, quint16{1});
        QCOMPARE(w->brickModel, quint16{1});
        QCOMPARE(w->firmware, QStringLiteral("dravik-brick 0.1"));
        QCOMPARE(w->bootId, QStringLiteral("7"));
        QVERIFY(f.session.active());
    }

    // The enum and status values are cast because Qt Test demands that each cell has exactly the
    // type of its column.
    void refusedWithoutASession_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<quint32>("status");
        QTest::addColumn<QString>("why");
        QTest::newRow("CALL") << int(Kind::Call) << SessionFixture::callBody(36, {}) << quint32(kUnexpected)
                              << "Keine Sitzung: zuerst HELLO senden.";
        QTest::newRow("PING") << int(Kind::Ping) << QByteArray() << quint32(kUnexpected) << "Keine Sitzung.";
        QTest::newRow("STATE_QUERY") << int(Kind::StateQuery) << QByteArray() << quint32(0x80070005)
                                     << "Zustand nur für die eigene Sitzung.";
        QTest::newRow("HELLO with a name that is not UTF-8") << int(Kind::Hello) << helloBody(1, hex("c0 80"))
                                                              << quint32(kInvalidArg)
                                                              << "Der Name" + QString::fromUtf8(kNotStrict);
        QTest::newRow("HELLO of version 0") << int(Kind::Hello) << helloBody(0, "Dravik") << quint32(0x80004021)
                                            << "Keine gemeinsame Protokollversion (Baustein: 1).";
    }
    // Without a session a well-formed request still gets one REFUSED under its own number. None of
    // these rows may open a session or reach the brick, not even the two HELLOs.
    void refusedWithoutASession()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, body);
        QFETCH(quint32, status);
        QFETCH(QString, why);
        SessionFixture f;
        const auto frames = f.send(static_cast<Kind>(kind), 9, body);
        QCOMPARE(frames.size(), std::size_t{1});
        QCOMPARE(frames[0].kind, Kind::Refused);
        QCOMPARE(frames[0].seq, quint16{9});
        const auto r = parseRefused(frames[0].body);
        QVERIFY(r);
        QCOMPARE(r->status, status);
        QCOMPARE(r->why, why);
        QVERIFY(!f.session.active());
        QVERIFY(f.brick.calls.empty());
    }

    void unparsableBodiesAreDroppedUnanswered_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("body");
        // A CALL body is operation, call kind, argument count and then the arguments, each
        // starting with a tag. Here tag 04 announces a text of 5 bytes and only 2 follow.
        QTest::newRow("CALL cut short") << int(Kind::Call) << hex("12 01 01 04 05 30 31");
        // 24 is operation 36 and the count is 0, so the body should end after three bytes. Bytes
        // left over make it as invalid as missing ones.
        QTest::newRow("CALL with a byte too many") << int(Kind::Call) << hex("24 03 00 00");
        QTest::newRow("CALL with flag 2") << int(Kind::Call) << hex("11 01 01 01 02");
        QTest::newRow("CALL with an unknown tag") << int(Kind::Call) << hex("11 01 01 07");
        QTest::newRow("CALL of kind 0") << int(Kind::Call) << hex("24 00 00");
        QTest::newRow("PING with a body") << int(Kind::Ping) << hex("00");
        QTest::newRow("STATE_QUERY of one byte") << int(Kind::StateQuery) << hex("01");
        QTest::newRow("HELLO without a name") << int(Kind::Hello) << hex("01 00");
        QTest::newRow("EVENT of ID 0") << int(Kind::Event) << hex("00 00");
    }
    void unparsableBodiesAreDroppedUnanswered()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, body);
        SessionFixture f;
        f.hello();
        // Half of the 400 ms pass before the bad request. If it counted as a sign of life, the
        // brake would come at 600 ms and the last check would find none.
        f.advance(200);
        QVERIFY(f.send(static_cast<Kind>(kind), 2, body).empty());
        QVERIFY(f.brick.calls.empty());
        QCOMPARE(f.session.counters().badBodies, std::uint16_t{1});
        // Not heard either: the brake still comes 400 ms after the HELLO.
        f.advance(200);
        QCOMPARE(f.brick.brakes, 1);
    }

    // A client that missed the WELCOME sends its HELLO again. With no call in between this is
    // answered with the same frame, and the session count stays at 1.
    void repeatedHelloKeepsTheSession()
    {
        SessionFixture f;
        const auto first = f.send(Kind::Hello, 1, helloBody(1, "Dravik"));
        const auto again = f.send(Kind::Hello, 1, helloBody(1, "Dravik"));
        QCOMPARE(again.size(), std::size_t{1});
        QCOMPARE(again[0], first[0]);
        QCOMPARE(f.session.counters().sessions, std::uint16_t{1});
        QCOMPARE(f.brick.sessionsEnded, 0);
    }

    // Once a call has been made, the same HELLO means a new client run. The old session is ended
    // towards the brick first, and its remembered reply must go with it; otherwise the new call
    // number 2 would get the old answer and not run.
    void helloAfterACallStartsAfresh()
    {
        SessionFixture f;
        f.hello();
        const QByteArray call = SessionFixture::callBody(36, {});
        QCOMPARE(f.send(Kind::Call, 2, call).size(), std::size_t{1});
        f.hello();  // the same line, a client starting over
        QCOMPARE(f.brick.sessionsEnded, 1);
        // The memory of the old session is gone: number 2 runs again.
        QCOMPARE(f.send(Kind::Call, 2, call).size(), std::size_t{1});
        QCOMPARE(f.brick.calls.size(), std::size_t{2});
    }

    // A resend under the number of the latest call gets the remembered reply, byte for byte, and
    // the brick is not asked again. This is what lets a client repeat a call whose answer was
    // lost.
    void callRunsExactlyOnce()
    {
        SessionFixture f;
        f.hello();
        f.brick.answer = fw::WireValue::int16(5);
        const QByteArray call = SessionFixture::callBody(36, {});
        const auto first = f.send(Kind::Call, 2, call);
        QCOMPARE(first.size(), std::size_t{1});
        QCOMPARE(first[0].kind, Kind::Result);
        QCOMPARE(parseResult(first[0].body), std::optional<Value>(Value::int16(5)));
        const auto resent = f.send(Kind::Call, 2, call);
        QCOMPARE(resent.size(), std::size_t{1});
        QCOMPARE(resent[0], first[0]);
        QCOMPARE(f.brick.calls.size(), std::size_t{1});
        QCOMPARE(f.session.counters().duplicates, std::uint16_t{1});
    }

    void lateDuplicatesAreDropped_data()
    {
        QTest::addColumn<QList<int>>("before");  // requests heard first: > 0 a CALL, < 0 a PING of that number
        QTest::addColumn<int>("late");
        QTest::addColumn<bool>("runs");
        // Number 2 is no longer the latest call, so its reply is gone. It is dropped in silence:
        // running it again would do the work twice.
        QTest::newRow("an older call") << QList<int>{2, 3} << 2 << false;
        // A PING moves the latest number on as well: after 4, a call numbered 3 is behind,
        // although no call 3 was ever heard.
        QTest::newRow("behind a ping") << QList<int>{2, -4} << 3 << false;
        QTest::newRow("next after the ping") << QList<int>{2, -4} << 5 << true;
        QTest::newRow("across the wrap") << QList<int>{65534, 65535} << 1 << true;
        QTest::newRow("behind across the wrap") << QList<int>{65535, 1} << 65535 << false;
        // 2 + 32767 = 32769 lies 32767 ahead in the cycle of 65535 and is taken as new. One step
        // further, at distance 32768, the way back is the shorter one and the call counts as old.
        QTest::newRow("just under half the cycle ahead") << QList<int>{2} << 2 + 32767 << true;
        QTest::newRow("half the cycle ahead counts as behind") << QList<int>{2} << 2 + 32768 << false;
    }
    void lateDuplicatesAreDropped()
    {
        QFETCH(QList<int>, before);
        QFETCH(int, late);
        QFETCH(bool, runs);
        SessionFixture f;
        f.hello();
        for (int r : before)
            f.send(r > 0 ? Kind::Call : Kind::Ping, static_cast<quint16>(r > 0 ? r : -r),
                   r > 0 ? SessionFixture::callBody(36, {}) : QByteArray());
        // Counted after the earlier requests, so that the last check concerns the late call alone.
        const std::size_t ran = f.brick.calls.size();
        const auto frames = f.send(Kind::Call, static_cast<quint16>(late), SessionFixture::callBody(36, {}));
        QCOMPARE(frames.size(), std::size_t(runs ? 1 : 0));
        QCOMPARE(f.brick.calls.size(), ran + (runs ? 1 : 0));
    }

    void argumentsReachTheBrick()
    {
        SessionFixture f;
        f.hello();
        // The -7 shows that the sign survives the 16-bit encoding, and the mix of text and numbers
        // that order and types are kept.
        f.send(Kind::Call, 2, SessionFixture::callBody(21, {Value::text("02"), Value::int16(2), Value::int16(-7)}));
        QCOMPARE(f.brick.calls.size(), std::size_t{1});
        const auto& c = f.brick.calls[0];
        QCOMPARE(c.dispId, 21);
        QCOMPARE(c.count, 3);
        QCOMPARE(c.args, (std::vector<Value>{Value::text("02"), Value::int16(2), Value::int16(-7)}));
    }

    void faultCarriesTheBricksText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("none") << QByteArray();
        QTest::newRow("German") << QByteArray("Leistung 9 liegt nicht in 0 bis 7.");
        // 255 bytes is the longest text a single length byte can announce.
        QTest::newRow("longest") << QByteArray(255, 'x');
    }
    void faultCarriesTheBricksText()
    {
        QFETCH(QByteArray, text);
        SessionFixture f;
        f.hello();
        f.brick.answerOk = false;
        f.brick.faultStatus = 0x80020009;
        f.brick.faultText = text;
        const auto frames = f.send(Kind::Call, 2, SessionFixture::callBody(21, {}));
        QCOMPARE(frames.size(), std::size_t{1});
        QCOMPARE(frames[0].kind, Kind::Fault);
        const auto fault = parseFault(frames[0].body);
        QVERIFY(fault);
        QCOMPARE(fault->status, 0x80020009u);
        QCOMPARE(fault->description, QString::fromUtf8(text));
        // The remembered reply must hold the whole FAULT, including the longest text, and not only
        // its status.
        QCOMPARE(f.send(Kind::Call, 2, SessionFixture::callBody(21, {}))[0], frames[0]);  // kept whole
    }

    void textThatIsNotUtf8NeverReachesTheBrick()
    {
        SessionFixture f;
        f.hello();
        QByteArray body = SessionFixture::callBody(21, {Value::int16(1), Value::int16(2)});
        body.append(hex("04 03 ef bb bf"));  // a third argument: a text that is only a byte-order mark
        // The third byte is the argument count. callBody wrote 2, and without this change the
        // appended text would be surplus bytes, and the body would be dropped and not answered.
        body[2] = 3;
        const auto frames = f.send(Kind::Call, 2, body);
        QCOMPARE(frames.size(), std::size_t{1});
        const auto fault = parseFault(frames[0].body);
        QVERIFY(fault);
        // The body is well formed, so unlike a malformed one it is answered, with a FAULT that
        // names the argument counted from 1.
        QCOMPARE(fault->status, kInvalidArg);
        QCOMPARE(fault->description, "Argument 3" + QString::fromUtf8(kNotStrict));
        QVERIFY(f.brick.calls.empty());
    }

    void silenceBrakesThenEndsTheSession()
    {
        SessionFixture f;
        f.hello();
        f.advance(399);
        QCOMPARE(f.brick.brakes, 0);
        f.send(Kind::Ping, 2);  // heard: the 400 ms count again from here
        f.advance(399);
        QCOMPARE(f.brick.brakes, 0);
        f.advance(1);
        QCOMPARE(f.brick.brakes, 1);
        // 1400 ms after the PING the brake has still fired only once. A further 600 ms make 2000
        // ms of silence, and that ends the session.
        f.advance(1000);
        QCOMPARE(f.brick.brakes, 1);  // once per silence
        QVERIFY(f.session.active());
        f.advance(600);
        QVERIFY(!f.session.active());
        QCOMPARE(f.brick.sessionsEnded, 1);
        // A PING does not revive an ended session; the client has to send a new HELLO.
        const auto frames = f.send(Kind::Ping, 3);
        QCOMPARE(frames.size(), std::size_t{1});
        QCOMPARE(frames[0].kind, Kind::Refused);
    }

    void fullQueueDropsTheReplyAndTheResendGetsIt()
    {
        SessionFixture f;
        f.hello();
        f.out.capacity = 8;  // less than a RESULT on the wire
        // The call has run although its reply found no room. The reply must be remembered before
        // or regardless of sending, or the resend below would run the call a second time.
        QVERIFY(f.send(Kind::Call, 2, SessionFixture::callBody(36, {})).empty());
        QCOMPARE(f.session.counters().txDropped, std::uint16_t{1});
        f.out.capacity = 640;
        const auto frames = f.send(Kind::Call, 2, SessionFixture::callBody(36, {}));
        QCOMPARE(frames.size(), std::size_t{1});
        QCOMPARE(frames[0].kind, Kind::Result);
        QCOMPARE(f.brick.calls.size(), std::size_t{1});
    }

    void runningFaultsAreRateLimited()
    {
        SessionFixture f;
        const fw::WireValue v[2] = {fw::WireValue::int16(1), fw::WireValue::textOf(reinterpret_cast<const uint8_t*>("x"), 1)};
        // Refused for lack of a session, and not counted as dropped: the total further down allows
        // for the 3000 attempts of the loop alone.
        QVERIFY(!f.session.sendEvent(6, v, 2, true, f.nowMs));  // no session: nobody to tell
        f.hello();
        int sent = 0;
        for (int ms = 0; ms < 1000; ++ms) {
            for (int i = 0; i < 3; ++i)
                sent += f.session.sendEvent(6, v, 2, true, f.nowMs);
            f.send(Kind::Ping, static_cast<quint16>(2 + ms));  // keeps the session
            ++f.nowMs;
        }
        // The most a limiter can let through in 1000 ms is a full burst plus one event per refill
        // interval. The check after this sets the lower limit, so that blocking everything would
        // fail too.
        QVERIFY2(sent <= fw::EventLimiter::kBurst + 1000 / fw::EventLimiter::kRefillMs, qPrintable(QString::number(sent)));
        QVERIFY(sent >= 1000 / fw::EventLimiter::kRefillMs);
        QCOMPARE(f.session.eventsDropped(), std::uint16_t(3000 - sent));
        // A download's events are never held back.
        const fw::WireValue done[2] = {fw::WireValue::int16(0), fw::WireValue::int16(1)};
        // The fourth argument is false, so the limiter is passed by, even now that the loop has
        // just used up its allowance.
        QVERIFY(f.session.sendEvent(4, done, 2, false, f.nowMs));
        const auto frames = f.drain();
        QCOMPARE(frames.size(), std::size_t{1});
        const auto e = parseEvent(frames[0].body);
        QVERIFY(e);
        // Events answer no request and carry the number 0, which lies outside the 1 to 65535 that
        // requests use.
        QCOMPARE(frames[0].seq, quint16{0});
        QCOMPARE(e->eventId, std::uint8_t{4});
        QCOMPARE(e->values, (std::vector<Value>{Value::int16(0), Value::int16(1)}));
    }
};

QTEST_GUILESS_MAIN(TestFwSession)
#include "tst_session.moc"
