// What the simulator window explains, offscreen: the statements as text, the
// threshold a running program compares the light with, the plot and the panel
// following the brick, the sensor spot's trail (cleared, restarted, hits
// marked), no repaint for the light's noise alone, the single step while
// paused, and the compact layout that keeps the floor at 300 px.

#include "BrickPanel.h"
#include "SimFixture.h"
#include "StatementText.h"
#include "TimePlot.h"

#include <QAction>
#include <QLabel>
#include <QTabWidget>

#include <set>

using brick::Statement;
using dravik::Op;

// The data tables store statements in QVariants, so the type has to be known to Qt's meta-type
// system before the first addColumn<Statement>; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(brick::Statement)

namespace {

// Builds a statement from its leading operands. The loop does not check the length, so n must not
// hold more values than s.n has places. Bit i of motors stands for motor i: 0b101 is motors 0 and
// 2.
Statement st(Op op, std::initializer_list<std::int16_t> n, std::uint8_t motors = 0)
{
    // The empty braces set every operand to zero, so st(Op::WhileEnd, {}) is a complete statement
    // and a short list leaves zeros behind it.
    Statement s{op, motors, {}};
    std::size_t i = 0;
    for (std::int16_t v : n)
        s.n[i++] = v;
    return s;
}

// Gathers the labels at any depth, shown or hidden, so a test can look for a phrase without
// knowing which label holds it. The bar keeps the end of one label and the start of the next from
// matching as one phrase.
QString panelText(const brickSim::BrickPanel* panel)
{
    QStringList texts;
    for (const QLabel* l : panel->findChildren<QLabel*>())
        texts << l->text();
    return texts.join(QLatin1Char('|'));
}

// Finds the first action whose text matches exactly, at any depth. A changed caption gives null,
// so the callers verify the pointer before they use it.
QAction* action(QWidget* window, const QString& text)
{
    for (auto* a : window->findChildren<QAction*>())
        if (a->text() == text)
            return a;
    return nullptr;
}

// The track program's wait loop: while variable 1 < 45, read input 1 into it.
const std::vector<Statement> kWaitLoop{
    st(Op::SensorType, {1, 3}),            // 0
    st(Op::VariableSet, {1, 2, 0}),        // 1
    st(Op::WhileBegin, {0, 1, 1, 2, 45}),  // 2
    st(Op::VariableSet, {1, 9, 1}),        // 3
    st(Op::WhileEnd, {}),                  // 4
    st(Op::MotorsToggle, {}, 0b100),       // 5
};

} // namespace

// QtTest runs all slots on one object, so the fixture lives through the whole run while its window
// is replaced for each case. What a test changes in the clock would reach the next one unless it
// is put back.
class TestSimView : public QObject {
    Q_OBJECT
    simTest::SimFixture f;

    brickSim::WorldView* view() const { return f.window->view(); }

private slots:
    // Runs before each test and each row of a data table. A failure here skips that test's body,
    // so the tests can rely on an open window showing "Frei".
    void init()
    {
        QString error;
        QVERIFY2(f.open(QStringLiteral("Frei"), &error), qPrintable(error));
    }
    void cleanup() { f.window.reset(); }

    // Operands that can come from several places are pairs of source and value. The rows show
    // source 0 as a variable, 2 as a constant, 4 as a random draw and 9 as an input. A comparison
    // has five numbers: {0, 1, 1, 2, 45} is variable 1, relation 1 ("<"), constant 45.
    void statementText_data()
    {
        QTest::addColumn<Statement>("statement");
        QTest::addColumn<QString>("text");
        QTest::newRow("motors on") << st(Op::MotorsOn, {}, 0b101) << "Motoren 0, 2 an";
        QTest::newRow("one motor reversed") << st(Op::MotorsToggle, {}, 0b100) << "Motor 2 umkehren";
        QTest::newRow("power from a variable") << st(Op::MotorsPower, {0, 3}, 0b001) << "Motor 0 Stufe Variable 3";
        QTest::newRow("a variable from an input") << st(Op::VariableSet, {1, 9, 1}) << "Variable 1 = Eingang 1";
        QTest::newRow("while less") << st(Op::WhileBegin, {0, 1, 1, 2, 45}) << "solange Variable 1 < 45";
        QTest::newRow("if an input equals") << st(Op::IfBegin, {13, 0, 2, 2, 1}) << "wenn Eingang 0 = 1";
        QTest::newRow("not equal, a draw") << st(Op::WhileBegin, {4, 10, 3, 2, 5}) << "solange Zufall bis 10 ≠ 5";
        // A relation without a sign of its own is written with its number, so the reader still
        // sees that something is compared.
        QTest::newRow("an unknown relation") << st(Op::IfBegin, {2, 1, 7, 2, 1}) << "wenn 1 ?7 1";
        // A constant count of 0 means no end, not no pass at all.
        QTest::newRow("loop for ever") << st(Op::LoopBegin, {2, 0}) << "wiederhole immer";
        QTest::newRow("loop five times") << st(Op::LoopBegin, {2, 5}) << "wiederhole 5-mal";
        // Waits count in units of 10 ms: 20 units are 200 ms, written as 0,2 s. With a variable
        // the value is not known beforehand, so the next row keeps the factor in the text.
        QTest::newRow("wait a constant") << st(Op::WaitFor, {2, 20}) << "warte 0,2 s";
        QTest::newRow("wait a variable") << st(Op::WaitFor, {0, 4}) << "warte Variable 4 × 10 ms";
        QTest::newRow("tone") << st(Op::SoundTone, {440, 50}) << "Ton 440 Hz, 0,5 s";
        QTest::newRow("light sensor") << st(Op::SensorType, {1, 3}) << "Eingang 1 ist Licht";
        QTest::newRow("percent") << st(Op::SensorMode, {1, 4, 0}) << "Eingang 1 liest Prozent";
        QTest::newRow("an operation without a text of its own") << st(Op::Command32, {2, 2}) << "Register 2 = 2";
    }
    void statementText()
    {
        QFETCH(Statement, statement);
        QFETCH(QString, text);
        QCOMPARE(brickSim::statementText(statement), text);
    }

    // A loop that only reads the input is said as the wait, at each of its three statements.
    void runningText_data()
    {
        // The step is an index into kWaitLoop. Statement 3 copies input 1 into variable 1, so the
        // comparison in statement 2 can be told as one with the input itself.
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("text");
        QTest::newRow("before the loop") << 1 << "Variable 1 = 0";
        QTest::newRow("at the while") << 2 << "wartet, solange Eingang 1 < 45";
        QTest::newRow("at the read") << 3 << "wartet, solange Eingang 1 < 45";
        QTest::newRow("at its end") << 4 << "wartet, solange Eingang 1 < 45";
        QTest::newRow("after it") << 5 << "Motor 2 umkehren";
        // The task has the indexes 0 to 5; a step past them yields a bare number instead of
        // reading beyond the vector.
        QTest::newRow("beyond the task") << 9 << "Befehl 9";
    }
    void runningText()
    {
        QFETCH(int, step);
        QFETCH(QString, text);
        QCOMPARE(brickSim::runningText(kWaitLoop, step), text);
    }

    // Every row is asked from step 4, and -1 stands for no threshold.
    void threshold_data()
    {
        QTest::addColumn<std::vector<Statement>>("task");
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("threshold");
        // The comparison at index 2 names only variable 1. The link to input 1 comes from
        // statement 3, which reads that input into the variable, and so 45 belongs to input 1 and
        // not to input 0.
        QTest::newRow("through a variable read from it") << kWaitLoop << 1 << 45;
        QTest::newRow("another input: none") << kWaitLoop << 0 << -1;
        // The constant may stand on either side. The task has a single statement, so step 4 also
        // lies beyond its end here and the comparison is still found.
        QTest::newRow("the input itself, the constant on the left")
            << std::vector<Statement>{st(Op::IfBegin, {2, 30, 0, 9, 1})} << 1 << 30;
        // The comparisons sit at the indexes 0 and 4. From step 4 the second is at distance 0 and
        // the first at distance 4, so 70 wins over 20.
        QTest::newRow("the nearest of two") << std::vector<Statement>{st(Op::WhileBegin, {9, 1, 1, 2, 20}),
                                                                      st(Op::WhileEnd, {}), st(Op::MotorsOn, {}, 1),
                                                                      st(Op::MotorsOn, {}, 1),
                                                                      st(Op::WhileBegin, {9, 1, 0, 2, 70})}
                                            << 1 << 70;
        // The right side has source 0, a variable, whose value the statements alone do not give.
        QTest::newRow("compared with a variable: no threshold")
            << std::vector<Statement>{st(Op::WhileBegin, {9, 1, 1, 0, 3})} << 1 << -1;
        QTest::newRow("no comparison") << std::vector<Statement>{st(Op::MotorsOn, {}, 5)} << 1 << -1;
    }
    void threshold()
    {
        QFETCH(std::vector<Statement>, task);
        QFETCH(int, input);
        QFETCH(int, threshold);
        QCOMPARE(brickSim::thresholdFor(task, 4, input), threshold);
    }

    // The light reading has fresh noise every unit: a vehicle standing still is not drawn again.
    void aStillWorldIsNotRepainted()
    {
        // Brings the view up to date first, so that the frame count and the refreshes below start
        // from a state already drawn.
        view()->refresh();
        const int frames = view()->frames();
        // Collects the distinct light values. With only one of them the loop would pass without
        // having shown that noise is ignored.
        std::set<int> readings;
        for (int i = 0; i < 40; ++i) {
            f.brick->advance(1);
            readings.insert(f.world->snapshot(world::World::Trail::Without).floorLight);
            QVERIFY(!view()->refresh());
        }
        QVERIFY2(readings.size() > 1, "the noise did not change the reading: the case shows nothing");
        // Painting comes through the event loop. Without this wait a repaint that was only
        // scheduled would not be in the frame count yet.
        QTest::qWait(50);
        QCOMPARE(view()->frames(), frames);
    }

    // The plot keeps nothing while the brick is quiet, and the running program's threshold while it runs.
    void thePlotFollowsTheProgram()
    {
        // Opens a second scene in place of the one from init(), as this test needs the line to
        // follow.
        QString error;
        QVERIFY2(f.open(QStringLiteral("Spur"), &error), qPrintable(error));
        brickSim::TimePlot* plot = f.window->plot();
        // Each round moves the brick's time and then lets the event loop run, since the window
        // updates itself there.
        for (int i = 0; i < 5; ++i) {
            f.brick->advance(20);
            QTest::qWait(20);
        }
        QVERIFY(plot->samples().size() <= 1);
        QVERIFY(f.run(4, brick::test::kTrackRight));
        for (int i = 0; i < 20; ++i) {
            f.brick->advance(20);
            QTest::qWait(20);
        }
        // The number of samples depends on how the window's updates fall between the waits, so
        // only a lower bound is checked and not one sample per round.
        QVERIFY(plot->samples().size() > 5);
        const auto& last = plot->samples().back();
        // 45 is the constant in the program's wait loop, the same number the panel's sentence
        // names below.
        QCOMPARE(last.threshold, 45);
        QVERIFY(last.left != 0 || last.right != 0);
        QTRY_VERIFY(panelText(f.window->panel()).contains(QStringLiteral("wartet, solange Eingang 1 < 45")));
        QVERIFY(panelText(f.window->panel()).contains(QStringLiteral("(Prozent)")));
        QVERIFY2(panelText(f.window->panel()).contains(QStringLiteral("frei, unbenutzt")), "the bumper was set up by none");
    }

    // The trail is the sensor spot's; "Spur löschen" clears the view's, a placed vehicle starts a new one.
    void theTrailIsClearedAndRestarted()
    {
        // The view's trail grows in refresh(), not in advance(), so each stretch of driving below
        // is followed by a refresh before the trail is read.
        QVERIFY(f.run(1, brick::test::kSquare));
        f.brick->advance(300);
        view()->refresh();
        const auto& trail = view()->trail();
        QVERIFY(trail.size() > 20);
        const world::Point spot = view()->shown().lightSensor;
        // The newest point has to lie within 1 cm of the light sensor's spot, which is not the
        // vehicle's own position.
        QVERIFY(std::hypot(trail.back().at.x - spot.x, trail.back().at.y - spot.y) < 0.01);

        QAction* clear = action(f.window.get(), QStringLiteral("Spur löschen"));
        QVERIFY(clear);
        clear->trigger();
        QVERIFY(view()->trail().empty());
        f.brick->advance(100);
        view()->refresh();
        QVERIFY(!view()->trail().empty());
        QVERIFY(!f.world->snapshot().trail.empty());  // the world's own goes on

        // Placing has to drop the old points, not add a jump to them; a shorter trail shows that.
        const std::size_t before = view()->trail().size();
        f.world->place({1.0, 1.0, 0});
        view()->refresh();
        QVERIFY(view()->trail().size() < before);
        // At heading 0 the sensor lies 0.1 m ahead along x, so a vehicle placed at (1.0, 1.0)
        // starts its trail near (1.1, 1.0).
        QVERIFY(std::hypot(view()->trail().front().at.x - 1.1, view()->trail().front().at.y - 1.0) < 0.02);
    }

    // Driving into a wall rings the spot where the bumper began to touch.
    void aBumperHitIsMarked()
    {
        QString error;
        QVERIFY2(f.open(QStringLiteral("Hindernisse"), &error), qPrintable(error));
        QVERIFY(f.run(0, {{Op::MotorsOn, {brick::test::M("02")}}}));
        // Refreshing after every 10 units lets the view see the touch soon after it begins. The
        // limit of 200 rounds ends the loop if no wall is reached, and the check after it then
        // fails instead of hanging.
        for (int i = 0; i < 200 && !f.world->snapshot(world::World::Trail::Without).bumper; ++i) {
            f.brick->advance(10);
            view()->refresh();
        }
        QVERIFY(f.world->snapshot(world::World::Trail::Without).bumper);
        const auto& trail = view()->trail();
        QVERIFY(std::any_of(trail.begin(), trail.end(), [](const auto& t) { return t.hit; }));
    }

    // Following, the view keeps the whole trail in sight, not only the vehicle.
    void followingKeepsTheTrailInSight()
    {
        // The test means something only while the view follows, which is how "Frei" starts.
        QCOMPARE(view()->fit(), brickSim::WorldView::Fit::Vehicle);
        // Starts near the left edge, heading along x, to leave a long way to drive.
        f.world->place({0.3, 1.5, 0});
        QVERIFY(f.run(0, {{Op::MotorsPower, {brick::test::M("02"), brick::test::N(2), brick::test::N(7)}},
                          {Op::MotorsOn, {brick::test::M("02")}}}));
        for (int i = 0; i < 100; ++i) {
            f.brick->advance(10);
            view()->refresh();
        }
        const auto& trail = view()->trail();
        // The least region is 0.8 m wide, so a way of more than 1.2 m cannot keep both ends in
        // sight unless the region has grown.
        QVERIFY2(trail.back().at.x - trail.front().at.x > 1.2,
                 qPrintable(QStringLiteral("the vehicle drove only %1 m").arg(trail.back().at.x - trail.front().at.x)));
        for (const auto& t : {trail.front(), trail.back()})
            QVERIFY(view()->rect().contains(view()->mapping().toWidget(t.at).toPoint()));
    }

    // The step is offered only while paused. The clock then stands still by itself, which is why
    // the difference can be compared exactly with kStepMs.
    void stepMovesAPausedClockOn()
    {
        QAction* step = action(f.window.get(), QStringLiteral("Schritt"));
        QVERIFY(step);
        QVERIFY(!step->isEnabled());
        f.window->setPaused(true);
        QVERIFY(step->isEnabled());
        const std::int64_t before = f.clock.nowMs();
        step->trigger();
        QCOMPARE(f.clock.nowMs(), before + brickSim::SimWindow::kStepMs);
        f.window->setPaused(false);
        QVERIFY(!step->isEnabled());
    }

    // "Zeitlupe" divides the chosen speed by four: 1x gives 1/4x, 2x 1/2x.
    void slowMotionQuartersTheSpeed_data()
    {
        // At 2x, 100 ms of the clock take 50 ms of real time, and four times that, 200 ms, in slow
        // motion. The rates divide 100 evenly, so the integer division in the test loses nothing.
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("sliceMs");  // real time for 100 ms of the clock's
        QTest::newRow("1x: 1/4x") << 1 << 400;
        QTest::newRow("2x: 1/2x") << 2 << 200;
        QTest::newRow("10x: 2.5x") << 10 << 40;
    }
    void slowMotionQuartersTheSpeed()
    {
        QFETCH(int, rate);
        QFETCH(int, sliceMs);
        QAction* slow = action(f.window.get(), QStringLiteral("Zeitlupe"));
        QVERIFY(slow && !slow->isChecked());
        f.window->setSpeed(rate);
        QCOMPARE(f.clock.realSliceMs(100), 100 / rate);
        slow->trigger();
        QCOMPARE(f.clock.slowdown(), 4);
        QCOMPARE(f.clock.realSliceMs(100), sliceMs);
        // The action is a toggle: the second trigger has to give back the chosen speed, not 1x.
        slow->trigger();
        QCOMPARE(f.clock.realSliceMs(100), 100 / rate);
        f.window->setSpeed(1);  // the fixture's clock outlives the window
    }

    // Narrow, the plot and the panel go into tabs under the view; the floor keeps 300 px each way.
    void theCompactLayoutKeepsTheFloorReadable()
    {
        QVERIFY(!f.window->compact());
        // The layout changes in answer to the resize, so the checks that follow poll for it.
        f.window->resize(brickSim::SimWindow::kCompactLeast);
        QTRY_VERIFY(f.window->compact());
        // The new layout must not push the window wider through its own minimum sizes.
        QTRY_COMPARE(f.window->size(), brickSim::SimWindow::kCompactLeast);
        QVERIFY2(view()->width() >= 300 && view()->height() >= 300,
                 qPrintable(QStringLiteral("%1 x %2").arg(view()->width()).arg(view()->height())));
        auto* tabs = f.window->findChild<QTabWidget*>();
        QVERIFY(tabs && tabs->isVisible() && tabs->count() == 2);
        f.window->resize(900, 640);
        QTRY_VERIFY(!f.window->compact());
        // The tab widget is hidden, not deleted, when the window is wide again; the pointer found
        // above is still used here.
        QVERIFY(!tabs->isVisible());
        QVERIFY(f.window->plot()->isVisible() && f.window->panel()->isVisible());
    }
};

// Supplies main() with the application object. The moc include has to follow the class, because a
// Q_OBJECT class defined in a .cpp has no header whose moc code is built separately.
QTEST_MAIN(TestSimView)
#include "tst_sim_view.moc"
