// STATE from the firmware: the JSON rendered piece by piece from one snapshot,
// joined as the link client joins it, and the same members as the desktop
// brick's state.

#include "FwFixture.h"

#include "firmware/link/StateJson.h"
#include "link/Bodies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace dravik::link;
using fwtest::SessionFixture;

namespace {

// A busy brick: every slot full of programs, tasks running, a recording open.
fw::StateSnapshot busyBrick()
{
    fw::StateSnapshot s{};
    s.time = 123456;
    s.motors[0] = {true, true, false, true, 7};
    s.motors[2] = {false, false, true, false, 3};
    s.sensors[0] = {1, 1, 0, 1023, 0};
    s.sensors[1] = {3, 4, 31, 200, 85};
    for (int i = 0; i < fw::kVariables; ++i)
        s.variables[i] = static_cast<int16_t>(i % 2 ? -32768 : 32767);
    s.slot = 4;
    for (int slot = 0; slot < fw::kSlots; ++slot) {
        s.present[slot] = 0x3FF;
        for (int t = 0; t < fw::kTasks; ++t)
            s.programs[slot][t] = {static_cast<uint16_t>(256 - t), static_cast<uint16_t>(2000 + t)};
    }
    s.runningCount = 2;
    s.running[0] = {4, 0, 17};
    s.running[1] = {4, 9, 0};
    s.battery = 3;
    s.sounds = 16;
    s.recording = true;
    s.recordingAt = {1, 2, 40};
    s.aux[7] = -1;
    return s;
}

// Asks for the state as the link client does: from offset 0 until a piece is shorter than a body.
QByteArray queryWhole(SessionFixture& f, quint16& seq, std::function<void()> betweenPieces = {})
{
    QByteArray text;
    for (;;) {
        const auto frames = f.send(Kind::StateQuery, seq++, encodeStateQuery(static_cast<quint16>(text.size())));
        if (frames.size() != 1 || frames[0].kind != Kind::State)
            return "no STATE";
        text += frames[0].body;
        if (frames[0].body.size() < 500)
            return text;
        if (betweenPieces)
            betweenPieces();
    }
}

} // namespace

class TestFwState : public QObject {
    Q_OBJECT
private slots:
    void membersOfTheDesktopBrick()
    {
        SessionFixture f;
        f.brick.state = busyBrick();
        f.hello();
        quint16 seq = 2;
        const QByteArray text = queryWhole(f, seq);
        QJsonParseError err;
        const QJsonObject o = QJsonDocument::fromJson(text, &err).object();
        QCOMPARE(err.error, QJsonParseError::NoError);
        // Rendered as the desktop brick's QJsonDocument renders it: keys sorted, compact.
        QCOMPARE(text, QJsonDocument(o).toJson(QJsonDocument::Compact));
        QCOMPARE(o.keys(), (QStringList{"aux", "battery", "motors", "programs", "recording", "running", "sensors",
                                        "slot", "sounds", "time", "variables"}));
        QCOMPARE(o["time"].toInt(), 123456);
        const QJsonObject m0 = o["motors"][0].toObject();
        QCOMPARE(m0, (QJsonObject{{"on", true}, {"forward", true}, {"brake", false}, {"power", 7}, {"task", true}}));
        QCOMPARE(o["motors"][2]["brake"].toBool(), true);
        QCOMPARE(o["sensors"][1].toObject(),
                 (QJsonObject{{"type", 3}, {"mode", 4}, {"slope", 31}, {"raw", 200}, {"value", 85}}));
        QCOMPARE(o["variables"].toArray().size(), 32);
        QCOMPARE(o["variables"][1].toInt(), -32768);
        QCOMPARE(o["programs"].toArray().size(), 5);
        QCOMPARE(o["programs"][4].toArray().size(), 10);
        QCOMPARE(o["programs"][4][9].toObject(), (QJsonObject{{"task", 9}, {"steps", 247}, {"bytes", 2009}}));
        QCOMPARE(o["running"][0].toObject(), (QJsonObject{{"slot", 4}, {"task", 0}, {"step", 17}}));
        QCOMPARE(o["recording"].toObject(), (QJsonObject{{"slot", 1}, {"task", 2}, {"steps", 40}}));
        QCOMPARE(o["aux"][7].toInt(), -1);
        QCOMPARE(text.size(), qsizetype(fw::stateLength(f.brick.state)));
        QVERIFY(text.size() > 1000);  // so the pieces were really joined
    }

    void idleBrick()
    {
        SessionFixture f;
        f.hello();
        quint16 seq = 2;
        const QJsonObject o = QJsonDocument::fromJson(queryWhole(f, seq)).object();
        QCOMPARE(o["recording"].type(), QJsonValue::Null);
        QCOMPARE(o["running"].toArray().size(), 0);
        QCOMPARE(o["programs"].toArray(), (QJsonArray{QJsonArray(), QJsonArray(), QJsonArray(), QJsonArray(), QJsonArray()}));
    }

    void piecesComeFromOneSnapshot()
    {
        SessionFixture f;
        f.brick.state = busyBrick();
        f.hello();
        quint16 seq = 2;
        const QByteArray expected = queryWhole(f, seq);
        // The brick moves on while the pieces are fetched: the joined text is still the first moment's.
        const QByteArray joined = queryWhole(f, seq, [&f] {
            ++f.brick.state.time;
            f.brick.state.present[0] = 0;
        });
        QCOMPARE(joined, expected);
        QCOMPARE(f.brick.snapshots, 2);
    }

    void offsetBeyondTheEndGivesAnEmptyPiece()
    {
        SessionFixture f;
        f.hello();
        f.send(Kind::StateQuery, 2);
        const auto frames = f.send(Kind::StateQuery, 3, encodeStateQuery(60000));
        QCOMPARE(frames.size(), std::size_t{1});
        QVERIFY(frames[0].body.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFwState)
#include "tst_state.moc"
