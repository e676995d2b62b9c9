// The simulator window offscreen: where the view puts the floor, placing and
// turning the vehicle with the mouse, the scene box (a faulty file changes
// nothing), speed and pause, and the brick's state in the panel.

#include "BrickPanel.h"
#include "brick/QtSoundOutput.h"
#include "SimFixture.h"

#include <QFileInfo>
#include <QPointer>
#include "Speeds.h"
#include "ViewMapping.h"
#include "WorldView.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>
#include <numbers>

using brickSim::ViewMapping;
using brickSim::WorldView;

namespace {

constexpr double kPi = std::numbers::pi;

// The bar between the labels also marks where a label begins: a search for "|kein Ausgabegerät"
// finds that text only at the start of a label, not after "440 Hz, ".
QString panelText(const brickSim::BrickPanel* panel)
{
    QStringList texts;
    for (const QLabel* l : panel->findChildren<QLabel*>())
        texts << l->text();
    return texts.join(QLatin1Char('|'));
}

// The difference is brought into the range from -pi to pi, so headings on both sides of the wrap
// compare as close: 0.1 and 2 pi - 0.1 differ by 0.2, not by about 6.08.
double angleDiff(double a, double b)
{
    return std::remainder(a - b, 2 * kPi);
}

} // namespace

// One object serves all the tests. The fixture and the directory last for the whole run, the
// window only for one test or data row.
class TestSimWindow : public QObject {
    Q_OBJECT
    simTest::SimFixture f;
    // Holds the scene files the tests write and is removed with the object. As it is shared, each
    // test uses file names of its own.
    QTemporaryDir m_dir;

    WorldView* view() const { return f.window->view(); }
    // A widget has a window handle only once its native window exists, so this is for use after
    // open().
    QWindow* handle() const { return f.window->windowHandle(); }
    // The widget point of a world point, in the window's coordinates for QTest's QWindow overloads.
    QPoint inWindow(world::Point p) const
    {
        // The mapping answers in the view's coordinates and mapTo() adds the view's place in the
        // window. Rounding to whole pixels costs up to half a pixel each way, which the tolerances
        // of the mouse tests allow for.
        return view()->mapTo(f.window.get(), view()->mapping().toWidget(p).toPoint());
    }
    // Takes a fresh snapshot on each call, so a pose kept from before a mouse action stays as it
    // was and can be compared with a new one.
    world::Pose vehicle() const { return f.world->snapshot().vehicle; }

private slots:
    // Also runs before each row of the tables; if opening fails, the test's body is skipped.
    void init()
    {
        QString error;
        QVERIFY2(f.open(QStringLiteral("Frei"), &error), qPrintable(error));
    }

    void cleanup() { f.window.reset(); }

    // The whole floor (no region) or a region of it, fitted into the view with a margin of 10.
    void mapping_data()
    {
        // The smaller of the two scales wins and the rest is shared out evenly on both sides.
        QTest::addColumn<QSizeF>("scene");
        QTest::addColumn<QRectF>("shown");   // metres, lower left corner; null: the whole floor
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QRectF>("region");  // where the shown region lands
        QTest::addColumn<QRectF>("floor");   // where the floor lands
        // Without the margins 380 x 200 px remain, which gives 190 and 100 px per metre; 100 is
        // taken. The floor is then 200 px wide and starts at (400 - 200) / 2 = 100.
        QTest::newRow("square floor, wide view") << QSizeF(2, 2) << QRectF() << QSize(400, 220)
                                                 << QRectF(100, 10, 200, 200) << QRectF(100, 10, 200, 200);
        QTest::newRow("wide floor, square view") << QSizeF(4, 1) << QRectF() << QSize(420, 420)
                                                 << QRectF(10, 160, 400, 100) << QRectF(10, 160, 400, 100);
        QTest::newRow("exact fit") << QSizeF(3, 2) << QRectF() << QSize(320, 220) << QRectF(10, 10, 300, 200)
                                   << QRectF(10, 10, 300, 200);
        // One metre fills 200 px, so the floor is 600 px wide. One metre of it lies left of the
        // region and one above, hence 10 - 200 = -190 both ways.
        QTest::newRow("region in the middle: the floor beyond the view")
            << QSizeF(3, 3) << QRectF(1, 1, 1, 1) << QSize(220, 220) << QRectF(10, 10, 200, 200)
            << QRectF(-190, -190, 600, 600);
        // Half a metre fills 200 px, which is 400 px per metre. The floor reaches 2.5 m above the
        // region, or 1000 px, and its top lands at 10 - 1000 = -990.
        QTest::newRow("region at the lower left corner") << QSizeF(3, 3) << QRectF(0, 0, 0.5, 0.5) << QSize(220, 220)
                                                         << QRectF(10, 10, 200, 200) << QRectF(10, -990, 1200, 1200);
        // The width decides: 400 px for 2 m. The region is then 200 px high and is centred at (420
        // - 200) / 2 = 110.
        QTest::newRow("wide region, square view: centred") << QSizeF(3, 3) << QRectF(1, 1, 2, 1) << QSize(420, 420)
                                                           << QRectF(10, 110, 400, 200) << QRectF(-190, -90, 600, 600);
        QTest::newRow("the whole floor as a region") << QSizeF(3, 2) << QRectF(0, 0, 3, 2) << QSize(320, 220)
                                                     << QRectF(10, 10, 300, 200) << QRectF(10, 10, 300, 200);
    }

    void mapping()
    {
        QFETCH(QSizeF, scene);
        QFETCH(QRectF, shown);
        QFETCH(QSize, widget);
        QFETCH(QRectF, region);
        QFETCH(QRectF, floor);
        // A null rectangle picks the constructor for the whole floor; the last row passes that
        // same floor as a region and has to give the same result.
        const ViewMapping m = shown.isNull() ? ViewMapping(scene.width(), scene.height(), widget, 10)
                                             : ViewMapping(shown, scene, widget, 10);
        QCOMPARE(m.floorRect(), floor);
        const QRectF r = shown.isNull() ? QRectF(QPointF(0, 0), scene) : shown;
        // y grows upward in the world: a region's origin is its lower left corner.
        QCOMPARE(m.toWidget({r.left(), r.top()}), region.bottomLeft());
        // QRectF calls the greater y "bottom", while in the world it is the upper edge; so
        // r.bottom() has to land at the top on the screen.
        QCOMPARE(m.toWidget({r.right(), r.bottom()}), region.topRight());
        QCOMPARE(m.toWidget({0, 0}), floor.bottomLeft());
        // The last point lies off the floor. The way there and back has to hold there too, since
        // the pointer can leave the floor during a drag.
        for (const world::Point p : {world::Point{0.3, 0.7}, world::Point{scene.width(), 0}, world::Point{-1, 5}}) {
            const world::Point back = m.toWorld(m.toWidget(p));
            QVERIFY(std::abs(back.x - p.x) < 1e-9 && std::abs(back.y - p.y) < 1e-9);
        }
        // A heading turns the painter the other way round, since the screen's y points down.
        QCOMPARE(ViewMapping::screenDegrees(kPi / 2), -90.0);
    }

    // The region a following view shows, for the vehicle and its trail; least 0.8 m.
    void followRegion_data()
    {
        // The region stays as it is while the content has room in it, so that the picture does not
        // slide along with each small move.
        QTest::addColumn<QSizeF>("floor");
        QTest::addColumn<QRectF>("current");  // null: none yet
        QTest::addColumn<QRectF>("content");  // the vehicle and its trail
        QTest::addColumn<QRectF>("expected");
        const QSizeF frei(3, 3);
        // The content is a single point, so the least size applies: 1.5 - 0.4 = 1.1 on both axes.
        QTest::newRow("fresh: the least region round the vehicle")
            << frei << QRectF() << QRectF(1.5, 1.5, 0, 0) << QRectF(1.1, 1.1, 0.8, 0.8);
        QTest::newRow("still inside with room: unchanged")
            << frei << QRectF(1.1, 1.1, 0.8, 0.8) << QRectF(1.4, 1.4, 0.3, 0.2) << QRectF(1.1, 1.1, 0.8, 0.8);
        // The content reaches x = 2.3, past the region's edge at 1.9. The new region keeps the
        // content's centre (1.9, 1.7) and adds 0.35 m on each side in x and 0.25 m in y.
        QTest::newRow("too close to its edge: round the content with room to go on")
            << frei << QRectF(1.1, 1.1, 0.8, 0.8) << QRectF(1.5, 1.5, 0.8, 0.4) << QRectF(1.15, 1.25, 1.5, 0.9);
        // Centred on the corner the region would start at -0.4; it is shifted back to 0 and keeps
        // its size.
        QTest::newRow("in the corner: within the floor")
            << frei << QRectF() << QRectF(0, 0, 0, 0) << QRectF(0, 0, 0.8, 0.8);
        // The content touches the region's edge, but that edge is the floor's own and there is
        // nothing beyond it to show.
        QTest::newRow("in the corner again: unchanged")
            << frei << QRectF(0, 0, 0.8, 0.8) << QRectF(0.05, 0, 0, 0) << QRectF(0, 0, 0.8, 0.8);
        // The width stops at the floor's 3 m. The height falls back to the least 0.8 m around the
        // content's centre: 1.05 - 0.4 = 0.65.
        QTest::newRow("a trail across the floor: the floor's width")
            << frei << QRectF(1.1, 1.1, 0.8, 0.8) << QRectF(0.1, 1, 2.9, 0.1) << QRectF(0, 0.65, 3, 0.8);
        // The floor's size limits even the least region, so the result is never larger than the
        // floor.
        QTest::newRow("a floor below the least: the floor")
            << QSizeF(0.5, 0.4) << QRectF() << QRectF(0.25, 0.2, 0, 0) << QRectF(0, 0, 0.5, 0.4);
    }

    void followRegion()
    {
        QFETCH(QSizeF, floor);
        QFETCH(QRectF, current);
        QFETCH(QRectF, content);
        QFETCH(QRectF, expected);
        const QRectF got = brickSim::followRegion(current, content, floor, WorldView::kFollowLeast);
        // An absolute tolerance, because some expected values are 0, where a relative comparison
        // has nothing to measure against.
        const auto same = [](double a, double b) { return std::abs(a - b) < 1e-9; };
        QVERIFY2(same(got.x(), expected.x()) && same(got.y(), expected.y()) && same(got.width(), expected.width()) &&
                     same(got.height(), expected.height()),
                 qPrintable(QStringLiteral("%1, %2, %3, %4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
    }

    void dragPlacesTheVehicle()
    {
        const world::Pose start{1.0, 1.0, 0.5};
        f.world->place(start);
        // The pixel positions are worked out only after this: placing the vehicle can move the
        // following view and with it the mapping.
        QVERIFY(f.settle());
        const QPoint from = inWindow({start.x, start.y});
        const QPoint to = from + QPoint(60, -40);
        QTest::mousePress(handle(), Qt::LeftButton, {}, from);
        QTest::mouseMove(handle(), from + QPoint(30, -20));
        QTest::mouseMove(handle(), to);
        QTest::mouseRelease(handle(), Qt::LeftButton, {}, to);
        // The size of one pixel in metres. The pointer goes 60 px right and 40 px up, which is
        // negative on the screen and positive in the world, hence the plus for y.
        const double pixel = 1 / view()->mapping().pixelsPerMetre();
        const world::Point expected{start.x + 60 * pixel, start.y + 40 * pixel};
        // Two pixels of tolerance cover the rounding of the pointer's positions.
        QVERIFY2(std::abs(vehicle().x - expected.x) < 2 * pixel && std::abs(vehicle().y - expected.y) < 2 * pixel,
                 qPrintable(QStringLiteral("at %1, %2").arg(vehicle().x).arg(vehicle().y)));
        QCOMPARE(vehicle().heading, start.heading);

        // A drag that starts beside the vehicle moves nothing.
        const world::Pose placed = vehicle();
        // The press decides whether the vehicle is taken hold of. From 0.6 m beside it the later
        // moves must have no effect, so the position is compared exactly.
        const QPoint beside = inWindow({placed.x + 0.6, placed.y});
        QTest::mousePress(handle(), Qt::LeftButton, {}, beside);
        QTest::mouseMove(handle(), beside + QPoint(50, 50));
        QTest::mouseRelease(handle(), Qt::LeftButton, {}, beside + QPoint(50, 50));
        QCOMPARE(vehicle().x, placed.x);
        QCOMPARE(vehicle().y, placed.y);
    }

    void rightDragAndWheelTurnTheVehicle()
    {
        f.world->place({1.5, 1.5, 0});
        QVERIFY(f.settle());
        // The vehicle faces the pointer: straight above it is a heading of 90 degrees.
        const QPoint above = inWindow({1.5, 1.8});
        // The press alone turns the vehicle; no move is needed in between.
        QTest::mousePress(handle(), Qt::RightButton, {}, above);
        QTest::mouseRelease(handle(), Qt::RightButton, {}, above);
        QVERIFY2(std::abs(angleDiff(vehicle().heading, kPi / 2)) < 0.02, qPrintable(QString::number(vehicle().heading)));
        QCOMPARE(vehicle().x, 1.5);

        const double before = vehicle().heading;
        // The wheel event is sent straight to the view, so its position is in the view's
        // coordinates and not in the window's as for the mouse calls above.
        const QPointF at = view()->mapping().toWidget({1.5, 1.5});
        // An angle delta of 120 is one notch of a usual wheel, and the vehicle turns by one
        // kWheelStepDegrees for it, to the left for a positive delta.
        QWheelEvent wheel(at, view()->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view(), &wheel);
        const double step = WorldView::kWheelStepDegrees * kPi / 180;
        QVERIFY2(std::abs(angleDiff(vehicle().heading, before + step)) < 1e-5, qPrintable(QString::number(vehicle().heading)));
    }

    // "Frei" has a bare floor: the view starts close up and keeps "QUADRAT"'s square, large, in
    // sight; a scene with something on its floor starts whole, until the user chooses.
    void theViewFollowsTheVehicleAndItsTrail()
    {
        QAction* follow = nullptr;
        for (auto* a : f.window->findChildren<QAction*>())
            if (a->text() == QStringLiteral("Folgen"))
                follow = a;
        QVERIFY(follow);
        QVERIFY(follow->isChecked());
        // The scale at which all 3 x 3 m of "Frei" would fit the same view. A region of 0.8 m is 3
        // / 0.8 = 3.75 times as large, which is why the checks ask for more than three times.
        const double whole = ViewMapping(3, 3, view()->size(), WorldView::kMargin).pixelsPerMetre();
        QVERIFY(view()->mapping().pixelsPerMetre() > 3 * whole);

        QVERIFY(f.run(1, brick::test::kSquare));
        // Ends when the program does, or after 80 x 25 units; the check behind the loop tells the
        // two apart.
        for (int i = 0; i < 80 && !f.brick->snapshot().running.empty(); ++i) {
            f.brick->advance(25);
            view()->refresh();  // what the window's timer does
            // The vehicle never leaves the picture.
            const world::Pose v = vehicle();
            QVERIFY(view()->rect().contains(view()->mapping().toWidget({v.x, v.y}).toPoint()));
        }
        QVERIFY(f.brick->snapshot().running.empty());
        QVERIFY(f.settle());
        const auto trail = f.world->snapshot().trail;
        QRectF drawn;
        for (const world::Point& p : trail) {
            const QPointF w = view()->mapping().toWidget(p);
            QVERIFY(view()->rect().contains(w.toPoint()));
            // Each point gets a size of one pixel, because QRectF leaves a null rectangle out of a
            // union and bare points would never widen it.
            drawn |= QRectF(w, QSizeF(1, 1));
        }
        QVERIFY2(drawn.width() > 150 && drawn.height() > 150,
                 qPrintable(QStringLiteral("the square drawn %1 x %2 px").arg(drawn.width()).arg(drawn.height())));

        // Reset: close round the vehicle at its start again.
        f.window->resetWorld();
        // Checked without a refresh in between: the reset itself has to bring the view close
        // again.
        QVERIFY(view()->mapping().pixelsPerMetre() > 3 * whole);

        QVERIFY(f.window->loadScene(QStringLiteral("Spur")));
        QVERIFY(!follow->isChecked());
        const world::Scene spur = f.world->scene();
        // Compares with a mapping built for the whole floor of "Spur", so both scale and position
        // have to agree.
        QCOMPARE(view()->mapping().floorRect(), ViewMapping(spur.width, spur.height, view()->size(), WorldView::kMargin).floorRect());

        // The user's choice stays across scenes.
        follow->trigger();
        QCOMPARE(view()->fit(), WorldView::Fit::Vehicle);
        QVERIFY(f.window->loadScene(QStringLiteral("Hindernisse")));
        QVERIFY(follow->isChecked());
        QCOMPARE(view()->fit(), WorldView::Fit::Vehicle);
        // Switches following off by hand. "Frei" would start with it on, so the scene loaded next
        // shows that the user's choice outweighs the scene's own start.
        follow->trigger();
        QVERIFY(f.window->loadScene(QStringLiteral("Frei")));
        QVERIFY(!follow->isChecked());
        QCOMPARE(view()->fit(), WorldView::Fit::Scene);
    }

    void sceneErrorBoxTakesTheKeyboardAndGoesWithTheFault()
    {
        // Chosen while another window has the focus (the file dialog just closed): Return closes the box.
        const QString bad = m_dir.filePath(QStringLiteral("kaputt.json"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The text breaks off in the middle, so the file already fails as JSON.
        file.write("{ \"name\": ");
        file.close();
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!f.window->loadScene(bad));
        // A QPointer turns null when the box is deleted, which is how the test sees it go after
        // Return.
        QPointer<QMessageBox> box = f.window->errorBox();
        QVERIFY(box);
        // The key is sent only once the box is the active window; that it takes the focus from the
        // other window is part of what is tested.
        QTRY_VERIFY(box->isActiveWindow());
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
        QTRY_VERIFY(!box);
        // A box left open goes when a scene then loads well.
        QVERIFY(!f.window->loadScene(bad));
        box = f.window->errorBox();
        QVERIFY(box);
        QVERIFY(f.window->loadScene(QStringLiteral("Spur")));
        // The box may be deleted or merely hidden; either counts as gone.
        QTRY_VERIFY(!box || !box->isVisible());
    }

    void sceneBoxLoadsScenesAndRefusesFaultyFiles()
    {
        // Takes the first combo box found. The window also has one for the speed, so the check for
        // "Frei" makes sure it is the one for the scenes.
        auto* box = f.window->findChild<QComboBox*>();
        QVERIFY(box);
        QCOMPARE(box->currentText(), QStringLiteral("Frei"));
        QVERIFY(box->findText(QStringLiteral("Datei laden...")) == box->count() - 1);

        QVERIFY(f.window->loadScene(QStringLiteral("Hindernisse")));
        QCOMPARE(f.world->scene().name, QStringLiteral("Hindernisse"));
        QCOMPARE(box->currentText(), QStringLiteral("Hindernisse"));

        // A faulty file: an error box naming it and its fault; the scene stays.
        const QString bad = m_dir.filePath(QStringLiteral("schief.json"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Well-formed JSON this time: the file is refused for its width of -3 and not for its
        // syntax.
        file.write("{\"format\": 1, \"name\": \"Schief\", \"width\": -3}");
        file.close();
        QVERIFY(!f.window->loadScene(bad));
        QVERIFY(f.window->errorBox());
        QVERIFY2(f.window->errorBox()->informativeText().contains(QStringLiteral("schief.json")),
                 qPrintable(f.window->errorBox()->informativeText()));
        QCOMPARE(f.world->scene().name, QStringLiteral("Hindernisse"));
        // The box has to keep naming the scene that is really loaded, not the one that was
        // refused.
        QCOMPARE(box->currentText(), QStringLiteral("Hindernisse"));
        f.window->errorBox()->close();

        // A good file of the user's gets its own entry, before "Datei laden...".
        QFile in(QStringLiteral(":/world/scenes/frei.json"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QString mine = m_dir.filePath(QStringLiteral("meine.json"));
        QFile out(mine);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(in.readAll().replace("\"Frei\"", "\"Meine\""));
        // Closing writes out what is still buffered, so it has to come before the scene is loaded
        // from the file.
        out.close();
        QVERIFY(f.window->loadScene(mine));
        QCOMPARE(box->currentText(), QStringLiteral("Meine (Datei)"));
        // The last place stays with "Datei laden...", so the new entry is the last but one.
        QCOMPARE(box->currentIndex(), box->count() - 2);
        QVERIFY(f.window->loadScene(QStringLiteral("Spur")));
        QCOMPARE(box->currentText(), QStringLiteral("Spur"));

        // The mouse wheel over the box chooses nothing (it would load scene after scene).
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        // A notch downwards would by default move a combo box to its next entry and so load
        // another scene.
        QWheelEvent wheel(at, box->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        QCOMPARE(box->currentText(), QStringLiteral("Spur"));
        QCOMPARE(f.world->scene().name, QStringLiteral("Spur"));
    }

    void speedAndPauseSetTheClock()
    {
        QComboBox* speed = nullptr;
        // The speed box has no name to search for, so it is known by its "10x" entry.
        for (auto* box : f.window->findChildren<QComboBox*>())
            if (box->findText(QStringLiteral("10x")) >= 0)
                speed = box;
        QVERIFY(speed);
        QCOMPARE(speed->count(), int(std::size(brickSim::kSpeeds)));
        // Each entry carries its rate as data, in the order of kSpeeds; the shown text is not what
        // sets the clock.
        for (int i = 0; i < speed->count(); ++i)
            QCOMPARE(speed->itemData(i).toInt(), brickSim::kSpeeds[i]);
        QCOMPARE(speed->currentText(), QStringLiteral("1x"));
        speed->setFocus();
        // Three steps down from "1x" reach "10x", so a speed added between them changes the count
        // needed here.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(speed, Qt::Key_Down);
        QCOMPARE(speed->currentText(), QStringLiteral("10x"));
        QCOMPARE(f.clock.rate(), 10);

        QAction* pause = nullptr;
        for (auto* a : f.window->findChildren<QAction*>())
            if (a->text() == QStringLiteral("Pause"))
                pause = a;
        QVERIFY(pause);
        pause->trigger();
        QVERIFY(f.clock.paused());
        pause->trigger();
        QVERIFY(!f.clock.paused());
    }

    void panelSaysTheTonesSoundNowhere()
    {
        // No sound server here: the real output finds no device when the first tone comes,
        // and the tone still shows as sounding, on the brick's time.
        if (QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/native")))
            QSKIP("a sound server runs here");
        // The output is exchanged first and the scene opened again afterwards, so that the new
        // window starts with it.
        f.sound = brick::QtSoundOutput::create();
        QString error;
        QVERIFY2(f.open(QStringLiteral("Frei"), &error), qPrintable(error));
        // 100 units of 10 ms make a tone of one second.
        QVERIFY(f.call(dravik::Op::SoundTone, {brick::test::N(440), brick::test::N(100)}).ok());
        f.brick->advance(1);
        QTRY_VERIFY_WITH_TIMEOUT(panelText(f.window->panel()).contains(QStringLiteral("440 Hz, kein Ausgabegerät")), 5000);
        // In all 151 units have passed and the tone of 100 is over, so the frequency has to be
        // gone from the label.
        f.brick->advance(150);
        QTRY_VERIFY_WITH_TIMEOUT(panelText(f.window->panel()).contains(QStringLiteral("|kein Ausgabegerät")), 5000);
    }

    void panelShowsTheRunningProgram()
    {
        QVERIFY(f.run(1, brick::test::kSquare));
        QVERIFY(f.call(dravik::Op::SoundTone, {brick::test::N(440), brick::test::N(100)}).ok());
        // Of the tone's 100 units 50 have passed, and the remaining 50 are the "0,5 s" the panel
        // is expected to show.
        f.brick->advance(50);
        QTRY_VERIFY_WITH_TIMEOUT(panelText(f.window->panel()).contains(QStringLiteral("0,5 s")), 5000);
        const QString shown = panelText(f.window->panel());
        // The texts hold characters beyond Latin-1, such as the arrow, so they are read as UTF-8.
        // They are checked against one reading of the panel, and a failure prints both.
        for (const char* s : {"▶ Task 0 (9 Befehle)", "Platz 1, Task 0", "vorwärts, Stufe 3", "440 Hz", "0,5 s"})
            QVERIFY2(shown.contains(QString::fromUtf8(s)), qPrintable(s + QStringLiteral(" in ") + shown));

        // Reset puts the vehicle back at the scene's start and clears its trail.
        f.brick->advance(100);
        // Makes sure that there is something to undo; otherwise the checks after the reset would
        // pass even if it did nothing.
        QVERIFY(!f.world->snapshot().trail.empty() || vehicle().x != f.world->scene().start.x);
        f.window->resetWorld();
        QVERIFY(std::abs(vehicle().x - f.world->scene().start.x) < 1e-4);
        QVERIFY(std::abs(vehicle().y - f.world->scene().start.y) < 1e-4);
    }
};

// Supplies main(); the moc code follows by include, since the test class is defined in this .cpp.
QTEST_MAIN(TestSimWindow)
#include "tst_sim_window.moc"
