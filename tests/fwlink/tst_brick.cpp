// The firmware's brick over its link: the real core behind the session, calls
// made and replies read with the link's own codec. A download with its events,
// the German reasons of refused calls, and the brake and the session's end as
// the core sees them.

#include "CoreFixture.h"

#include "link/Bodies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace dravik::link;
using dravik::Value;
using fwtest::CoreFixture;

namespace {
// Drives the core by operation number through a new CoreFixture in each test, so nothing carries
// over between tests. A test looks at the outcome from up to three sides: the reply frames, the
// recorded state of the ports and the STATE JSON. Time passes where a test calls advance, and the
// brake and the end of the session depend on that silence. The two short helpers build the 16-bit
// and text arguments the calls take.
Value n(int v) { return Value::int16(static_cast<std::int16_t>(v)); }
// A motor list is a text of digits, one for each motor: "02" means motors 0 and 2, and not motor 2
// alone.
Value m(const char* motors) { return Value::text(QString::fromLatin1(motors)); }

// Operation numbers as they travel in a CALL. They must agree with the firmware's own table, and
// 99 must stay free because a row below uses it as the unknown operation.
constexpr int TaskEnd = 6, TaskStart = 14, MotorsOn = 17, MotorsPower = 21, SoundTone = 23, EmergencyStop = 38,
              TaskBegin = 39, SelectSlot = 48, WaitFor = 59, BatteryLevel = 36;
} // namespace

class TestFwBrick : public QObject {
    Q_OBJECT
private slots:
    // Records a program of two steps into slot 2, task 0, then starts it. TaskEnd answers with its
    // RESULT first and the two download events behind it, all from the one call.
    void downloadGivesItsEvents()
    {
        CoreFixture f;
        QCOMPARE(f.call(SelectSlot, {n(2)}).size(), std::size_t{1});
        f.call(TaskBegin, {n(0)});
        f.call(MotorsOn, {m("02")});
        f.call(WaitFor, {n(2), n(50)});
        const auto frames = f.call(TaskEnd);
        QCOMPARE(frames.size(), std::size_t{3});
        QCOMPARE(frames[0].kind, Kind::Result);
        QCOMPARE(parseResult(frames[0].body), std::optional<Value>(n(0)));
        // Keyed by event ID, so the test does not depend on the order of the two events. A missing
        // ID yields an empty list here, which the comparisons below then reject.
        std::map<int, std::vector<Value>> events;
        for (std::size_t i = 1; i < frames.size(); ++i) {
            QCOMPARE(frames[i].kind, Kind::Event);
            const auto e = parseEvent(frames[i].body);
            QVERIFY(e);
            events[e->eventId] = e->values;
        }
        QCOMPARE(events[4], (std::vector<Value>{n(0), n(0)}));  // DownloadDone: accepted, task 0
        // The size check has to come first: QCOMPARE leaves the test when it fails, so the element
        // access after it cannot run on an empty list.
        QCOMPARE(events[7].size(), std::size_t{1});              // DownloadSize: 32-bit bytes
        QCOMPARE(events[7][0].kind(), dravik::ValueKind::Int32);
        QVERIFY(events[7][0].toInt() > 0);

        // The program runs, and STATE tells it.
        QCOMPARE(parseResult(f.call(TaskStart, {n(0)})[0].body), std::optional<Value>(Value::flag(true)));
        // "02" switched on motors 0 and 2, and byTask tells that the program did it and not a
        // direct call. The recorded MotorsOn has therefore run by the time the reply to TaskStart
        // is read.
        QVERIFY(f.ports.motors[0].on && f.ports.motors[2].on && f.ports.motors[0].byTask);
        const QJsonObject o = QJsonDocument::fromJson(f.stateJson()).object();
        QCOMPARE(o["slot"].toInt(), 2);
        // Indexed by slot, then by task. The two steps are MotorsOn and WaitFor; TaskBegin and
        // TaskEnd frame the recording and are not counted.
        QCOMPARE(o["programs"][2][0]["steps"].toInt(), 2);
        QCOMPARE(o["running"][0]["slot"].toInt(), 2);
        QCOMPARE(o["motors"][0]["on"].toBool(), true);
    }

    void refusedCallsSayWhy_data()
    {
        QTest::addColumn<int>("dispId");
        QTest::addColumn<std::vector<Value>>("args");
        QTest::addColumn<quint32>("status");
        QTest::addColumn<QString>("why");
        QTest::newRow("power out of range") << MotorsPower << std::vector<Value>{m("0"), n(2), n(9)} << 0x80020009u
                                            << "Leistung 9 liegt nicht in 0 bis 7.";
        // The message quotes the whole list first and the offending character second; with a list
        // of one character the two look the same.
        QTest::newRow("motor list with a stranger") << MotorsOn << std::vector<Value>{m("3")} << 0x80020009u
                                                    << "Die Motorliste „3“ enthält „3“; erlaubt sind die Ziffern 0, 1 und 2.";
        QTest::newRow("unknown operation") << 99 << std::vector<Value>{} << 0x80020003u
                                           << "Der Baustein kennt die Operation 99 nicht.";
        QTest::newRow("too few arguments") << MotorsPower << std::vector<Value>{m("0")} << 0x8002000Eu
                                           << "MotorsPower erwartet 3 Argumente, nicht 1.";
        // More than the firmware keeps: the count still says how many came.
        QTest::newRow("nine arguments") << SoundTone << std::vector<Value>(9, n(1)) << 0x8002000Eu
                                        << "SoundTone erwartet 2 Argumente, nicht 9.";
        // 440 would fit in 16 bits, but the type sent decides and not the value. Arguments are
        // counted from 1 in the message.
        QTest::newRow("32-bit number") << SoundTone << std::vector<Value>{Value::int32(440), n(10)} << 0x80020005u
                                       << "SoundTone: Argument 1 muss eine 16-Bit-Zahl sein.";
        QTest::newRow("wait outside a program") << WaitFor << std::vector<Value>{n(2), n(5)} << 0x8000FFFFu
                                                << "WaitFor gilt nur in einem Programm, zwischen TaskBegin und TaskEnd.";
    }
    // A refused call gets exactly one frame, a FAULT in place of the RESULT. The description is
    // compared in full, so a change of wording in the core has to be made in the rows too.
    void refusedCallsSayWhy()
    {
        QFETCH(int, dispId);
        QFETCH(std::vector<Value>, args);
        QFETCH(quint32, status);
        QFETCH(QString, why);
        CoreFixture f;
        const auto frames = f.call(dispId, args);
        QCOMPARE(frames.size(), std::size_t{1});
        QCOMPARE(frames[0].kind, Kind::Fault);
        const auto fault = parseFault(frames[0].body);
        QVERIFY(fault);
        QCOMPARE(fault->status, status);
        QCOMPARE(fault->description, why);
    }

    // The motor is switched on by a direct call, with no program running. It must survive 399 ms
    // of silence and be off, with the brake set, at 400 ms.
    void silenceBrakesImmediateMotorsOnly()
    {
        CoreFixture f;
        f.call(MotorsOn, {m("1")});
        QVERIFY(f.ports.motors[1].on);
        f.advance(399);
        QVERIFY(f.ports.motors[1].on);
        f.advance(1);
        QVERIFY(!f.ports.motors[1].on);
        QVERIFY(f.ports.motors[1].brake);
    }

    void endOfTheSessionAbandonsARecording()
    {
        CoreFixture f;
        f.call(TaskBegin, {n(1)});
        // Leaves the recording open and stays silent long enough for the session to end, without
        // any TaskEnd.
        f.advance(2000);
        QVERIFY(!f.session.active());
        // A new session: TaskStart is no longer "during a recording".
        for (char c : encodeFrame(Kind::Hello, 1, *encodeHello({1, QStringLiteral("Dravik"), std::nullopt})))
            f.session.receive(static_cast<uint8_t>(c), f.nowMs);
        // Takes the WELCOME out of the queue and through the decoder, so that frames[0] below is
        // the reply to TaskStart and not the one to HELLO.
        f.decoder.feed(f.out.take());
        const auto frames = f.call(TaskStart, {n(1)});
        QCOMPARE(frames[0].kind, Kind::Result);
        QCOMPARE(parseResult(frames[0].body), std::optional<Value>(Value::flag(false)));  // no such program
    }

    void batteryAndToneReachThePorts()
    {
        CoreFixture f;
        f.ports.battery = 3;
        QCOMPARE(parseResult(f.call(BatteryLevel)[0].body), std::optional<Value>(n(3)));
        f.call(SoundTone, {n(440), n(5)});
        f.advance(100);
        QVERIFY(!f.ports.tones.empty());
        QCOMPARE(f.ports.tones.front(), uint16_t{440});
        // The port gets the frequency when the tone begins and 0 when it ends, both within the 100
        // ms advanced above.
        QCOMPARE(f.ports.tones.back(), uint16_t{0});
        f.call(EmergencyStop);
    }
};

QTEST_GUILESS_MAIN(TestFwBrick)
#include "tst_brick.moc"
