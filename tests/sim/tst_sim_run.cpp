// brick-sim's runs as data: a run recorded on a stepped clock replays to the same
// path and the same time series, byte for byte; its exports; faulty logs refused
// whole; and "Klappt es immer?" telling a program that works from one that does not.

#include "FileOut.h"
#include "Replay.h"
#include "RunBatch.h"
#include "RunLog.h"
#include "RunRecorder.h"
#include "TimeSeries.h"
#include "TrailPicture.h"
#include "WorldActions.h"
#include "programs.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cstring>
#include <numbers>

using namespace brickSim::run;
using brick::test::Body;
using brick::test::N;

namespace {

// A live run as the server has it (brick, world, recorder, the user's moves through
// WorldActions), on a stepped clock, sampled as a time series unit by unit.
struct LiveRun {
    // The order of members is the order of dependence: the brick refers to world, clock and
    // recorder, and the actions refer to all but the clock. Destruction runs backwards, so none
    // outlives what it points to.
    std::unique_ptr<world::World> world;
    brick::SteppedClock clock;
    std::unique_ptr<RunRecorder> recorder;
    std::unique_ptr<brick::VirtualBrick> brick;
    std::unique_ptr<WorldActions> actions;
    // Grows by one row per sample() and is in the end compared byte for byte with the series made
    // from the log.
    QByteArray csv = csvHeader();
    QStringList pending;  // what happened at this unit, for its row

    // World, recorder and brick get the same seed. The replay has nothing but the log to rebuild
    // them from, so a seed that differed in one place would make the paths drift apart.
    explicit LiveRun(const QString& scene, std::uint32_t seed = 1)
    {
        SceneRefResult ref = loadSceneRef(scene);
        world = std::make_unique<world::World>(ref.value.scene, world::WorldOptions{seed});
        recorder = std::make_unique<RunRecorder>(ref.value, seed, world->snapshot().vehicle, brick::StoredPrograms{});
        brick::BrickOptions o;
        o.environment = world.get();
        o.clock = &clock;
        o.seed = seed;
        o.arrived = [this](const brick::Arrival& a) { recorder->arrived(a); };
        brick = std::make_unique<brick::VirtualBrick>(o);
        actions = std::make_unique<WorldActions>(*world, *brick, recorder.get());
    }
    // The operation must be a known one, since the lookup is used unchecked; its argument count
    // decides the kind of call. The event built here is not recorded, as the recorder hears of the
    // call through arrived; it only supplies the wording for the live row.
    void call(dravik::Op op, std::vector<dravik::Value> args = {})
    {
        const auto* info = dravik::findOperation(static_cast<int>(op));
        brick->call(static_cast<int>(op), info->argCount() == 0 ? dravik::CallKind::MethodOrGet : dravik::CallKind::Method, args);
        RunEvent e;
        e.dispId = static_cast<int>(op);
        e.args = args;
        pending << describeEvent(e);
    }
    // Besides storing the body as task 0 of the slot, this also starts it, so the next run()
    // already drives the program.
    void download(int slot, const Body& body)
    {
        call(dravik::Op::SelectSlot, {N(slot)});
        call(dravik::Op::TaskBegin, {N(0)});
        for (const auto& c : body)
            call(c.op, c.args);
        call(dravik::Op::TaskEnd);
        call(dravik::Op::TaskStart, {N(0)});
    }
    // A unit's row once everything at that unit has happened: as the run leaves it.
    void sample()
    {
        // A row is written without the trail, which grows with the run and would make every sample
        // dearer.
        csv += csvRow(world->snapshot(world::World::Trail::Without), brick->snapshot(), pending);
        // Events belong to one row; left in place, they would be repeated at each following unit.
        pending.clear();
    }
    // Samples before each step, so the unit it arrives at has no row yet. From 0, run(5) writes
    // the rows 0 to 4 and stops at 5; calls made then still land in row 5. After the last run()
    // one extra sample() is needed.
    void run(brick::Units units)
    {
        for (brick::Units i = 0; i < units; ++i) {
            sample();
            clock.advance(1);
            brick->advance(0);
        }
    }
    RunLog log() const { return recorder->log(brick->snapshot().time); }
};

// Member by member and by bits, so neither padding nor a tolerance can blur the result.
bool samePose(const world::Pose& a, const world::Pose& b)
{
    return std::memcmp(&a.x, &b.x, sizeof a.x) == 0 && std::memcmp(&a.y, &b.y, sizeof a.y) == 0 &&
           std::memcmp(&a.heading, &b.heading, sizeof a.heading) == 0;
}

// Builds the store straight from the statements, without downloading to a brick. The body must
// consist of known operations with arguments that decode, because neither result is checked.
brick::StoredPrograms programOf(int slot, const Body& body)
{
    brick::StoredPrograms store;
    store.slot = slot;
    brick::StoredTask task{slot, 0, {}};
    for (const auto& c : body) {
        task.statements.push_back(brick::decodeStatement(*dravik::findOperation(static_cast<int>(c.op)), c.args).value);
    }
    store.tasks.push_back(task);
    return store;
}

} // namespace

class TestSimRun : public QObject {
    Q_OBJECT
private slots:
    void replaysExactly_data();
    void replaysExactly();
    void seeksBackAndForth();
    void stopsRecordingWhenFull();
    void svgParsesBack();
    void refusesBadLogs_data();
    void refusesBadLogs();
    void keepsReadOnlyFiles();
    void tellsGoodFromBad_data();
    void tellsGoodFromBad();
};

void TestSimRun::replaysExactly_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<int>("program");  // index into programs::builtIn()
    QTest::addColumn<bool>("userMoves");
    QTest::newRow("bumper: to the obstacle") << "Hindernisse" << 2 << false;
    QTest::newRow("light: on the sheet") << "Blatt" << 3 << false;
    QTest::newRow("light: track, right turns") << "Spur" << 4 << false;
    QTest::newRow("light: track, both ways") << "Spur" << 5 << false;
    QTest::newRow("track, dragged and turned midway, then reset") << "Spur" << 5 << true;
    QTest::newRow("obstacles, dragged midway") << "Hindernisse" << 2 << true;
}

// Drives live, sends the log through its text form and compares the replay in three ways: final
// pose and trail, the brick's variables, and the complete time series. The series is the
// strictest, since it also catches a deviation that has vanished again by the end.
void TestSimRun::replaysExactly()
{
    QFETCH(QString, scene);
    QFETCH(int, program);
    QFETCH(bool, userMoves);
    const programs::Program& p = *programs::builtIn()[static_cast<std::size_t>(program)];
    LiveRun live(scene, 7);
    // Some idle units first, so that the download arrives at unit 5 and the replay has to keep its
    // time rather than start everything at 0.
    live.run(5);
    live.download(p.slot, brick::test::bodyOf(p));
    live.run(1500);
    if (userMoves) {
        const world::Pose now = live.world->snapshot().vehicle;
        // Moves 1 and 2 fall in one unit, 3 and 4 in the next, and 5 in the one after, so both the
        // order within a unit and the step between units are tested.
        for (int i = 1; i <= 5; ++i) {  // a drag: several moves within one unit, then the next
            live.actions->place({now.x + 0.02 * i, now.y + 0.01 * i, now.heading + 0.1 * i});
            // WorldActions does not pass through call(), so the text is added by hand. It must
            // equal the wording of the replayed series, or the final comparison fails.
            live.pending << QStringLiteral("versetzt");
            if (i % 2 == 0)
                live.run(1);
        }
        live.run(700);
        live.actions->reset();
        live.pending << QStringLiteral("zurückgesetzt");
    }
    live.run(800);
    // A direct call while the program may still be running: not only downloads have to be replayed
    // at the right unit.
    live.call(dravik::Op::MotorsOff, {brick::test::M("012")});
    live.run(20);
    // The closing row. Without user moves the run covers 5 + 1500 + 800 + 20 = 2325 units, so
    // run() wrote the rows 0 to 2324 and this adds 2325. Together with the header that makes 2327
    // line breaks, the end plus 2.
    live.sample();

    // Through the file, as a user saves and opens it.
    const RunLogResult read = parseRunLog(writeRunLog(live.log()), QStringLiteral("lauf.jsonl"));
    QVERIFY2(read.ok(), qPrintable(read.description));
    QCOMPARE(read.value.end, live.brick->snapshot().time);
    Replay replay(read.value);
    replay.stepTo(replay.end());
    const world::WorldSnapshot a = live.world->snapshot(), b = replay.world().snapshot();
    QVERIFY2(samePose(a.vehicle, b.vehicle), qPrintable(QStringLiteral("%1,%2 vs %3,%4").arg(a.vehicle.x).arg(a.vehicle.y).arg(b.vehicle.x).arg(b.vehicle.y)));
    QCOMPARE(b.trail.size(), a.trail.size());
    QCOMPARE(replay.brick().snapshot().variables, live.brick->snapshot().variables);
    // Made from the log alone, not from the replay stepped above, so the two checks do not lean on
    // each other.
    const QByteArray csv = timeSeriesCsv(read.value);
    QCOMPARE(csv.count('\n'), qsizetype(read.value.end + 2));  // the header, and a row per unit from 0
    QVERIFY(csv.startsWith(csvHeader()));
    QCOMPARE(csv, live.csv);
}

void TestSimRun::seeksBackAndForth()
{
    LiveRun live(QStringLiteral("Spur"));
    live.download(4, brick::test::kTrackBothWays);
    live.run(600);
    Replay replay(live.log());
    // The first way to 300 runs forwards from the start. Its pose is the measure for the second
    // visit, which comes from behind.
    replay.seek(300);
    const world::Pose mid = replay.world().snapshot().vehicle;
    replay.seek(600);
    // A replay cannot run backwards, so an earlier time is reached by a new start; the return
    // value tells the caller that the world was replaced.
    QVERIFY(replay.seek(300));  // back: started again
    QVERIFY(samePose(replay.world().snapshot().vehicle, mid));
    QCOMPARE(replay.time(), brick::Units(300));
    // A target past the end is cut to the end and not treated as an error.
    replay.seek(1'000'000);
    QCOMPARE(replay.time(), replay.end());
}

void TestSimRun::stopsRecordingWhenFull()
{
    SceneRefResult ref = loadSceneRef(QStringLiteral("Frei"));
    // The last argument limits the log to three events.
    RunRecorder recorder(ref.value, 1, {}, {}, 3);
    // Resets at 0, 10, 20, 30 and 40: the first three are kept, and the one at 30 is the first
    // without room. The log therefore ends at 30, although 100 is asked for below, since a replay
    // past that point would lack an event.
    for (int t = 0; t < 5; ++t)
        recorder.reset(t * 10);
    const RunLog log = recorder.log(100);
    QCOMPARE(log.events.size(), std::size_t(3));
    QVERIFY(log.full);
    QCOMPARE(log.end, brick::Units(30));  // exact up to the first event it could not keep
    // A full log is still a usable one: it must pass the parser, and the mark must survive the
    // file so that a reader knows the run went on.
    const RunLogResult read = parseRunLog(writeRunLog(log), QStringLiteral("voll.jsonl"));
    QVERIFY2(read.ok() && read.value.full, qPrintable(read.description));
}

void TestSimRun::svgParsesBack()
{
    LiveRun live(QStringLiteral("Hindernisse"));
    live.download(2, brick::test::kObstacle);
    live.run(800);
    const world::WorldSnapshot now = live.world->snapshot();
    const world::Scene scene = live.world->scene();
    // Read with a real XML parser, so badly formed markup fails and not just a missing word.
    QXmlStreamReader xml(trailSvg(scene, now));
    QStringList groups;
    int walls = 0, trailPoints = 0;
    QString width;
    // The id of the group opened last. It is not cleared at a closing tag, which is enough because
    // the groups follow one another without nesting.
    QString group;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("svg"))
            width = xml.attributes().value(QLatin1String("width")).toString();
        if (xml.name() == QLatin1String("g"))
            groups << (group = xml.attributes().value(QLatin1String("id")).toString());
        // Adds 1 for a polygon inside the wall group; polygons of other groups, such as boxes, do
        // not count.
        walls += group == QLatin1String("waende") && xml.name() == QLatin1String("polygon");
        // Points are separated by single spaces, so the number of pieces is the number of points.
        if (group == QLatin1String("weg") && xml.name() == QLatin1String("polyline"))
            trailPoints = static_cast<int>(xml.attributes().value(QLatin1String("points")).toString().split(QLatin1Char(' ')).size());
    }
    // The loop also ends on a parse error, so without this check a broken file could look like a
    // short one.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(width, QStringLiteral("2400.0mm"));  // 1:1
    // SVG paints in document order, so this is also the stacking: floor at the bottom, vehicle on
    // top.
    QCOMPARE(groups, (QStringList{"boden", "waende", "kisten", "weg", "fahrzeug"}));
    QCOMPARE(walls, int(scene.walls.size()));
    // Every point of the trail must be drawn; a thinned line would fail.
    QCOMPARE(trailPoints, int(now.trail.size()));
}

// The rows start from a valid head and end and spoil one thing at a time, so the expected words
// can be traced to that one fault. Rows that edit the head copy it first, because replace()
// changes the array in place.
void TestSimRun::refusesBadLogs_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fault");
    const QByteArray head = R"({"format":"dravik-aufnahme","version":1,"seed":1,"scene":{"builtIn":"Frei"},"start":{"x":1,"y":1,"heading":0},"programs":{"slot":0,"tasks":[]}})";
    const QByteArray end = R"({"t":10,"do":"end","full":false})";
    // Puts the lines under test between head and end. An empty middle adds no blank line, which
    // would be a fault of its own.
    const auto log = [&](const QByteArray& middle) { return head + '\n' + middle + (middle.isEmpty() ? "" : "\n") + end + '\n'; };
    QTest::newRow("empty") << QByteArray() << "leer";
    QTest::newRow("not JSON") << QByteArray("hallo\n") << "kein JSON-Objekt";
    QTest::newRow("a scene file, not a log") << QByteArray(R"({"format":1,"name":"Spur"})") << "keine Aufnahme";
    QTest::newRow("a later version") << QByteArray(head).replace("\"version\":1", "\"version\":2") + '\n' + end << "Version 2";
    // Well-formed up to its last line; only the missing end record tells that the recording was
    // interrupted.
    QTest::newRow("cut short") << head + "\n" + R"({"t":3,"do":"reset"})" << "endet vorzeitig";
    QTest::newRow("a scene that is not there")
        << QByteArray(head).replace("\"Frei\"", "\"Wiese\"") + '\n' + end << "Szene der Aufnahme gibt es hier nicht";
    QTest::newRow("a faulty scene file inside")
        << QByteArray(head).replace(R"({"builtIn":"Frei"})", R"({"file":"x.json","json":"{\"format\":1}"})") + '\n' + end
        << "Szenendatei";
    QTest::newRow("longer than a day") << QByteArray(head + '\n' + R"({"t":1000000000000,"do":"end","full":false})") << "24 Stunden";
    // Equal times are allowed, as several events may share a unit, but 4 after 5 is not.
    QTest::newRow("time runs backwards") << log(R"({"t":5,"do":"reset"})" "\n" R"({"t":4,"do":"reset"})") << "rückwärts";
    QTest::newRow("an unknown operation") << log(R"({"t":1,"do":"call","op":"Fly","args":[]})") << "„Fly“ gibt es nicht";
    QTest::newRow("an unknown event") << log(R"({"t":1,"do":"jump"})") << "„jump“ ist kein bekanntes Ereignis";
    // Unknown keys are refused instead of ignored, so a misspelt key cannot silently change a run.
    QTest::newRow("an extra key") << log(R"({"t":1,"do":"reset","why":"x"})") << "„why“ ist unbekannt";
    QTest::newRow("a pose that is no number") << log(R"({"t":1,"do":"place","x":"a","y":1,"heading":0})") << "„x“ ist keine Zahl";
    // A LoopEnd without a loop is a known operation in valid JSON; the fault appears only when the
    // program is compiled, and the message names the program's line.
    QTest::newRow("a program that does not compile")
        << QByteArray(head).replace(R"("tasks":[])", R"("tasks":[{"slot":0,"task":0,"steps":[{"op":"LoopEnd","args":[]}]}])") + '\n' + end
        << "Zeile 1";
    QTest::newRow("a line after the end") << log({}) + R"({"t":12,"do":"reset"})" << "folgt dem Ende";
}

void TestSimRun::refusesBadLogs()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fault);
    const RunLogResult r = parseRunLog(bytes, QStringLiteral("lauf.jsonl"));
    QVERIFY(!r.ok());
    // The message begins with the name handed to the parser, so the user learns which file is
    // meant. The bytes themselves came from memory.
    QVERIFY2(r.description.startsWith(QStringLiteral("Die Aufnahme „lauf.jsonl“ ist nicht zu gebrauchen: ")), qPrintable(r.description));
    QVERIFY2(r.description.contains(fault), qPrintable(r.description));
}

// writeWhole() must fail without having touched the target: the old content is read back after the
// refusal.
void TestSimRun::keepsReadOnlyFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lauf.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("alt\n") == 4);
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner));
    const dravik::Result<> written = writeWhole(path, "neu\n", QStringLiteral("Die CSV-Datei"));
    const QString& error = written.description;
    QVERIFY(!written.ok());
    QVERIFY2(error.contains(QStringLiteral("schreibgeschützt")), qPrintable(error));
    // The same QFile is opened again, now for reading, which the owner's remaining permission
    // allows.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("alt\n"));
}

void TestSimRun::tellsGoodFromBad_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<int>("program");
    QTest::addColumn<bool>("bothWays");
    // The bounds are whole percents and inclusive. 90 to 100 means the program works, 0 to 0 that
    // not a single run may succeed.
    QTest::addColumn<int>("leastPercent");
    QTest::addColumn<int>("mostPercent");
    QTest::newRow("two-way track program on the track") << "Spur" << 5 << false << 90 << 100;
    // Of the twelve runs one may fail: 100 * 11 / 12 gives 91. The other rows make six, where a
    // single failure already gives 83 and misses the 90.
    QTest::newRow("right-turn track program, as the scene starts and turned round") << "Spur" << 4 << true << 90 << 100;
    // A program that runs perfectly well but does not do what the scene asks for; driving about
    // must not count as success.
    QTest::newRow("the square on the track") << "Spur" << 1 << false << 0 << 0;
    QTest::newRow("to the obstacle, among obstacles") << "Hindernisse" << 2 << false << 90 << 100;
    QTest::newRow("twice forward, back at the start") << "Frei" << 0 << false << 0 << 0;
}

void TestSimRun::tellsGoodFromBad()
{
    QFETCH(QString, scene);
    QFETCH(int, program);
    QFETCH(bool, bothWays);
    QFETCH(int, leastPercent);
    QFETCH(int, mostPercent);
    const programs::Program& p = *programs::builtIn()[static_cast<std::size_t>(program)];
    BatchSettings s;
    s.scene = loadSceneRef(scene).value.scene;
    s.programs = programOf(p.slot, brick::test::bodyOf(p));
    s.runs = 6;
    // A fixed first seed makes the batch repeatable, which the second runBatch() below relies on.
    s.firstSeed = 11;
    s.bothWays = bothWays;
    const BatchResult r = runBatch(s);
    // With bothWays each seed is run in two directions, so 6 becomes 12. Checking the count first
    // also keeps the division below from meeting an empty list.
    QCOMPARE(int(r.runs.size()), s.runs * (bothWays ? 2 : 1));
    // Integer division rounds down, so 100 appears only if every run succeeded.
    const int percent = 100 * r.succeeded() / int(r.runs.size());
    QVERIFY2(percent >= leastPercent && percent <= mostPercent, qPrintable(batchTable(s, r)));
    // The same seeds give the same outcome: the table is a fact of the program, not of the day.
    QCOMPARE(runBatch(s).succeeded(), r.succeeded());
}

// Needs no display: world, brick and SVG text work with a plain QCoreApplication.
QTEST_GUILESS_MAIN(TestSimRun)
#include "tst_sim_run.moc"
