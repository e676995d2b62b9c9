// The run log's parts of the simulator window, offscreen over a stepped brick: a drag
// made with the mouse is recorded and replays to the same pose; the replay window's
// scrubber jumps, plays and pauses; "Klappt es immer?" reports the share and can be cancelled.

#include "BatchDialog.h"
#include "ReplayWindow.h"
#include "RunControls.h"
#include "SimWindow.h"
#include "TimeSeries.h"
#include "WorldView.h"
#include "programs.h"
#include "world/Scenes.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace brickSim;
using brick::test::N;

namespace {

// Members are destroyed from the bottom up: the window goes first, then hooks, actions and brick,
// and only then the recorder, the clocks and the world they refer to. Keep this order when adding
// one.
struct Recorded {
    std::unique_ptr<world::World> world;
    // Handed to the window alone; the brick does not run on it.
    brick::ScaledClock clock;
    // The brick's time. It moves only in advance(), so what a test records does not depend on how
    // fast the machine is.
    brick::SteppedClock brickClock;
    std::unique_ptr<run::RunRecorder> recorder;
    std::unique_ptr<brick::VirtualBrick> brick;
    std::unique_ptr<run::WorldActions> actions;
    std::unique_ptr<RunHooks> hooks;
    std::unique_ptr<SimWindow> window;

    // The callbacks capture this, so the object must stay where it was built. The scene has to be
    // one that loadSceneRef() can resolve, as its result is used directly.
    explicit Recorded(const QString& scene)
    {
        run::SceneRefResult ref = run::loadSceneRef(scene);
        world = std::make_unique<world::World>(ref.value.scene);
        // The start pose is taken before anything can move, and the recorder exists before the
        // brick whose arrivals it will receive.
        recorder = std::make_unique<run::RunRecorder>(ref.value, 1, world->snapshot().vehicle, brick::StoredPrograms{});
        brick::BrickOptions o;
        o.clock = &brickClock;
        o.environment = world.get();
        // Calls reach the log through this callback, while moves by hand reach it through
        // WorldActions below. Without either, a replay would miss part of the run.
        o.arrived = [this](const brick::Arrival& a) { recorder->arrived(a); };
        brick = std::make_unique<brick::VirtualBrick>(o);
        actions = std::make_unique<run::WorldActions>(*world, *brick, recorder.get());
        hooks = std::make_unique<RunHooks>(RunHooks{*actions, [this] { return log(); }, 1});
        window = std::make_unique<SimWindow>(SimParts{*world, *brick, clock, hooks.get()}, scene);
        window->resize(900, 640);
        window->show();
    }
    void call(dravik::Op op, std::vector<dravik::Value> args = {})
    {
        brick->call(static_cast<int>(op), args.empty() ? dravik::CallKind::MethodOrGet : dravik::CallKind::Method, args);
    }
    // Stores the body as task 0 of the slot and starts it. The order is binding: the slot is
    // chosen first, and the statements must lie between TaskBegin and TaskEnd to be stored as a
    // program. The program makes progress only with the next advance().
    void start(int slot, const brick::test::Body& body)
    {
        call(dravik::Op::SelectSlot, {N(slot)});
        call(dravik::Op::TaskBegin, {N(0)});
        for (const auto& c : body)
            call(c.op, c.args);
        call(dravik::Op::TaskEnd);
        call(dravik::Op::TaskStart, {N(0)});
    }
    // First the clock moves, then the brick catches up with it. From time 0, advance(600) leaves
    // the brick at 600.
    void advance(int units)
    {
        brickClock.advance(units);
        brick->advance(0);
    }
    // The log ends at the brick's present time, so quiet time after the last event is part of the
    // run.
    run::RunLog log() const { return recorder->log(brick->snapshot().time); }
};

// Compares bits, not values: a difference in the last digit fails, and so does 0.0 against -0.0.
// Comparing the whole struct works only as long as Pose has no padding bytes.
bool samePose(const world::Pose& a, const world::Pose& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

class TestSimReplay : public QObject {
    Q_OBJECT
private slots:
    void aDragInTheWindowReplays()
    {
        Recorded r(QStringLiteral("Frei"));
        // Without an exposed window the view has no settled geometry, and the positions for the
        // mouse would be off.
        QVERIFY(QTest::qWaitForWindowExposed(r.window.get()));
        r.start(1, brick::test::kSquare);
        // Drives away from the start first, so the drag begins in the middle of a running program.
        r.advance(200);
        // The brick was advanced from outside, so the view is brought up to date before the mouse
        // aims at the vehicle.
        r.window->view()->refresh();
        const world::Pose at = r.world->snapshot().vehicle;
        // From metres in the scene to pixels in the view, then to the window, because the mouse
        // events below are sent to the window's handle.
        const auto inWindow = [&](world::Point p) {
            return r.window->view()->mapTo(r.window.get(), r.window->view()->mapping().toWidget(p).toPoint());
        };
        const QPoint from = inWindow({at.x, at.y});
        QTest::mousePress(r.window->windowHandle(), Qt::LeftButton, {}, from);
        QTest::mouseMove(r.window->windowHandle(), from + QPoint(20, 10));
        // Time passes while the button is held, so the moves of one drag carry different times in
        // the log.
        r.advance(3);
        QTest::mouseMove(r.window->windowHandle(), from + QPoint(40, 25));
        QTest::mouseRelease(r.window->windowHandle(), Qt::LeftButton, {}, from + QPoint(40, 25));
        // The program goes on from where the vehicle was dropped; a wrongly recorded drop would
        // grow into a different path by the end.
        r.advance(400);
        const run::RunLog log = r.log();
        // Ensures the drag really reached the log. If the press had missed the vehicle, the replay
        // would match as well and prove nothing.
        QVERIFY(std::count_if(log.events.begin(), log.events.end(),
                              [](const run::RunEvent& e) { return e.kind == run::RunEvent::Kind::Place; }) >= 2);
        run::Replay replay(log);
        replay.stepTo(replay.end());
        QVERIFY(samePose(replay.world().snapshot().vehicle, r.world->snapshot().vehicle));
    }

    void scrubberJumpsPlaysAndPauses()
    {
        Recorded r(QStringLiteral("Spur"));
        r.start(4, brick::test::kTrackBothWays);
        r.advance(600);
        const world::Pose end = r.world->snapshot().vehicle;
        r.window.reset();
        ReplayWindow w(r.log());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The pose is checked at once, without waiting, so this jump has to run inline.
        // longJumpsRunOnAWorker() lowers the limit to force the other way.
        w.scrubber()->setValue(600);
        QVERIFY(samePose(w.replay().world().snapshot().vehicle, end));
        w.scrubber()->setValue(100);  // back: a new world, and the view paints that one
        QCOMPARE(w.replay().time(), brick::Units(100));
        QVERIFY(!w.view()->grab().isNull());
        w.setTempo(10);
        w.setPlaying(true);
        // Playing starts from 100, where the scrubber left it, so passing 150 shows that time
        // moves by itself.
        QTRY_VERIFY(w.replay().time() > 150);
        w.setPlaying(false);
        const brick::Units paused = w.replay().time();
        // Three refresh periods are enough for a window still playing to move on; a paused one
        // must show the same time afterwards.
        QTest::qWait(3 * ReplayWindow::kRefreshMs);
        QCOMPARE(w.replay().time(), paused);
        QCOMPARE(w.scrubber()->value(), int(paused));

        QTemporaryDir dir;
        const dravik::Result<> svg = w.exportTo(dir.filePath("jetzt.svg"), QStringLiteral("svg"));
        QVERIFY2(svg.ok(), qPrintable(svg.description));
        // An existing read-only file as the target: the export has to report the failure, with a
        // message that names the kind of file.
        QFile readOnly(dir.filePath("alt.png"));
        QVERIFY(readOnly.open(QIODevice::WriteOnly));
        readOnly.close();
        QVERIFY(readOnly.setPermissions(QFile::ReadOwner));
        const dravik::Result<> png = w.exportTo(readOnly.fileName(), QStringLiteral("png"));
        const QString& error = png.description;
        QVERIFY(!png.ok());
        QVERIFY2(error.startsWith(QStringLiteral("Die PNG-Datei")), qPrintable(error));
    }

    // A long jump runs on a worker while the window stays live; it lands where an
    // inline jump lands, bit for bit, and the newest wish wins.
    void longJumpsRunOnAWorker()
    {
        Recorded r(QStringLiteral("Spur"));
        r.start(4, brick::test::kTrackBothWays);
        r.advance(600);
        const run::RunLog log = r.log();
        r.window.reset();
        // The reference comes from a fresh replay sought inline on this thread, independent of the
        // window and its worker.
        const auto poseAt = [&](brick::Units t) {
            run::Replay reference(log);
            reference.seek(t);
            return reference.world().snapshot().vehicle;
        };
        ReplayWindow w(log);
        // Jumps of more than 50 units now go to the worker, which the 500, 300 and 390 units below
        // all exceed.
        w.setInlineSeekUnits(50);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        w.scrubber()->setValue(500);
        QVERIFY(w.seeking());
        // While the worker has the replay there is no settled moment to draw, so the export is
        // refused. The message must speak of the jump and not of the impossible folder, which
        // shows that the refusal comes before the path is tried.
        const dravik::Result<> refused = w.exportTo(QStringLiteral("/nowhere/jetzt.svg"), QStringLiteral("svg"));
        QVERIFY(!refused.ok());
        QVERIFY2(refused.description.contains(QStringLiteral("springt")), qPrintable(refused.description));
        QTRY_VERIFY(!w.seeking());
        QCOMPARE(w.replay().time(), brick::Units(500));
        QVERIFY(samePose(w.replay().world().snapshot().vehicle, poseAt(500)));
        QVERIFY(!w.view()->grab().isNull());

        w.scrubber()->setValue(100);  // back, over more than 50 units: a worker again
        QVERIFY(w.seeking());
        // From the worker's unfinished way to 100. The wait must not end at 100 but at the newest
        // position.
        w.scrubber()->setValue(400);  // while it runs: this one is where it ends
        QTRY_VERIFY(!w.seeking());
        QCOMPARE(w.replay().time(), brick::Units(400));
        QVERIFY(samePose(w.replay().world().snapshot().vehicle, poseAt(400)));

        w.scrubber()->setValue(10);  // closed while a worker has the replay: it is stopped first
    }

    // The time series replays the whole log on a worker: the same bytes as written inline.
    void theTimeSeriesIsWrittenOnAWorker()
    {
        Recorded r(QStringLiteral("Spur"));
        r.start(4, brick::test::kTrackBothWays);
        r.advance(300);
        const run::RunLog log = r.log();
        r.window.reset();
        QTemporaryDir dir;
        // Written inline from the same log, as the reference for the worker's file.
        QVERIFY(run::saveTimeSeriesCsv(log, dir.filePath("inline.csv")).ok());
        ReplayWindow w(log);
        w.exportCsvInBackground(dir.filePath("worker.csv"));
        // The file may be read only once the worker has finished; before that it could be missing
        // or incomplete.
        QTRY_VERIFY(!w.exporting());
        QFile a(dir.filePath("inline.csv")), b(dir.filePath("worker.csv"));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), a.readAll());
    }

    void klapptEsImmerReportsTheShare()
    {
        Recorded r(QStringLiteral("Spur"));
        // Only brings the program into the brick's store; no time is advanced here. The batch
        // makes its own runs from the scene and the stored programs.
        r.start(4, brick::test::kTrackRight);
        BatchDialog d(r.world->scene(), r.brick->storedPrograms());
        // Takes the first spin box found in the dialog, so the number of runs has to remain the
        // first one if others are added.
        d.findChild<QSpinBox*>()->setValue(3);
        QSignalSpy done(&d, &BatchDialog::batchDone);
        d.start();
        QVERIFY(done.wait(60000));
        QCOMPARE(d.summary()->text(), QStringLiteral("Geklappt: 3 von 3 (100 %)"));

        // Far more runs than can finish between start() and cancel(), so the cancellation meets a
        // batch that is still busy.
        d.findChild<QSpinBox*>()->setValue(1000);
        d.start();
        d.cancel();
        // A cancelled batch also ends with batchDone, so whoever waits for the signal is released
        // either way. No partial share is reported, and the list of runs is empty.
        QVERIFY(done.wait(60000));
        QCOMPARE(d.summary()->text(), QStringLiteral("Abgebrochen."));
        QVERIFY(d.result().runs.empty());
    }
};

// Widgets need a QApplication, which the GUI-less variant of the other tests does not create.
QTEST_MAIN(TestSimReplay)
#include "tst_sim_replay.moc"
