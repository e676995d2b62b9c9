// The simulator window offscreen: where the view puts the floor, placing and
// turning the vehicle with the mouse, the scene box (a faulty file changes
// nothing), speed and pause, and the brick's state in the panel.

#include "BrickPanel.h"
#include "SimFixture.h"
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

QString panelText(const brickSim::BrickPanel* panel)
{
    QStringList texts;
    for (const QLabel* l : panel->findChildren<QLabel*>())
        texts << l->text();
    return texts.join(QLatin1Char('|'));
}

double angleDiff(double a, double b)
{
    return std::remainder(a - b, 2 * kPi);
}

} // namespace

class TestSimWindow : public QObject {
    Q_OBJECT
    simTest::SimFixture f;
    QTemporaryDir m_dir;

    WorldView* view() const { return f.window->view(); }
    QWindow* handle() const { return f.window->windowHandle(); }
    // The widget point of a world point, in the window's coordinates for QTest's QWindow overloads.
    QPoint inWindow(world::Point p) const
    {
        return view()->mapTo(f.window.get(), view()->mapping().toWidget(p).toPoint());
    }
    world::Pose vehicle() const { return f.world->snapshot().vehicle; }

private slots:
    void init()
    {
        QString error;
        QVERIFY2(f.open(QStringLiteral("Frei"), &error), qPrintable(error));
    }

    void cleanup() { f.window.reset(); }

    void mapping_data()
    {
        QTest::addColumn<QSizeF>("scene");
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QRectF>("floor");  // where the floor lands, margin 10
        QTest::newRow("square floor, wide view") << QSizeF(2, 2) << QSize(400, 220) << QRectF(100, 10, 200, 200);
        QTest::newRow("wide floor, square view") << QSizeF(4, 1) << QSize(420, 420) << QRectF(10, 160, 400, 100);
        QTest::newRow("exact fit") << QSizeF(3, 2) << QSize(320, 220) << QRectF(10, 10, 300, 200);
    }

    void mapping()
    {
        QFETCH(QSizeF, scene);
        QFETCH(QSize, widget);
        QFETCH(QRectF, floor);
        const ViewMapping m(scene.width(), scene.height(), widget, 10);
        QCOMPARE(m.floorRect(), floor);
        // y grows upward in the world: the floor's origin is the rectangle's lower left corner.
        QCOMPARE(m.toWidget({0, 0}), floor.bottomLeft());
        QCOMPARE(m.toWidget({scene.width(), scene.height()}), floor.topRight());
        for (const world::Point p : {world::Point{0.3, 0.7}, world::Point{scene.width(), 0}, world::Point{-1, 5}}) {
            const world::Point back = m.toWorld(m.toWidget(p));
            QVERIFY(std::abs(back.x - p.x) < 1e-9 && std::abs(back.y - p.y) < 1e-9);
        }
        // A heading turns the painter the other way round, since the screen's y points down.
        QCOMPARE(ViewMapping::screenDegrees(kPi / 2), -90.0);
    }

    void dragPlacesTheVehicle()
    {
        const world::Pose start{1.0, 1.0, 0.5};
        f.world->place(start);
        QVERIFY(f.settle());
        const QPoint from = inWindow({start.x, start.y});
        const QPoint to = from + QPoint(60, -40);
        QTest::mousePress(handle(), Qt::LeftButton, {}, from);
        QTest::mouseMove(handle(), from + QPoint(30, -20));
        QTest::mouseMove(handle(), to);
        QTest::mouseRelease(handle(), Qt::LeftButton, {}, to);
        const double pixel = 1 / view()->mapping().pixelsPerMetre();
        const world::Point expected{start.x + 60 * pixel, start.y + 40 * pixel};
        QVERIFY2(std::abs(vehicle().x - expected.x) < 2 * pixel && std::abs(vehicle().y - expected.y) < 2 * pixel,
                 qPrintable(QStringLiteral("at %1, %2").arg(vehicle().x).arg(vehicle().y)));
        QCOMPARE(vehicle().heading, start.heading);

        // A drag that starts beside the vehicle moves nothing.
        const world::Pose placed = vehicle();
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
        const QPoint above = inWindow({1.5, 2.2});
        QTest::mousePress(handle(), Qt::RightButton, {}, above);
        QTest::mouseRelease(handle(), Qt::RightButton, {}, above);
        QVERIFY2(std::abs(angleDiff(vehicle().heading, kPi / 2)) < 0.02, qPrintable(QString::number(vehicle().heading)));
        QCOMPARE(vehicle().x, 1.5);

        const double before = vehicle().heading;
        const QPointF at = view()->mapping().toWidget({1.5, 1.5});
        QWheelEvent wheel(at, view()->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view(), &wheel);
        const double step = WorldView::kWheelStepDegrees * kPi / 180;
        QVERIFY2(std::abs(angleDiff(vehicle().heading, before + step)) < 1e-5, qPrintable(QString::number(vehicle().heading)));
    }

    void sceneBoxLoadsScenesAndRefusesFaultyFiles()
    {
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
        file.write("{\"format\": 1, \"name\": \"Schief\", \"width\": -3}");
        file.close();
        QVERIFY(!f.window->loadScene(bad));
        QVERIFY(f.window->errorBox());
        QVERIFY2(f.window->errorBox()->informativeText().contains(QStringLiteral("schief.json")),
                 qPrintable(f.window->errorBox()->informativeText()));
        QCOMPARE(f.world->scene().name, QStringLiteral("Hindernisse"));
        QCOMPARE(box->currentText(), QStringLiteral("Hindernisse"));
        f.window->errorBox()->close();

        // A good file of the user's gets its own entry, before "Datei laden...".
        QFile in(QStringLiteral(":/world/scenes/frei.json"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QString mine = m_dir.filePath(QStringLiteral("meine.json"));
        QFile out(mine);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(in.readAll().replace("\"Frei\"", "\"Meine\""));
        out.close();
        QVERIFY(f.window->loadScene(mine));
        QCOMPARE(box->currentText(), QStringLiteral("Meine (Datei)"));
        QCOMPARE(box->currentIndex(), box->count() - 2);
        QVERIFY(f.window->loadScene(QStringLiteral("Spur")));
        QCOMPARE(box->currentText(), QStringLiteral("Spur"));

        // The mouse wheel over the box chooses nothing (it would load scene after scene).
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        QWheelEvent wheel(at, box->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        QCOMPARE(box->currentText(), QStringLiteral("Spur"));
        QCOMPARE(f.world->scene().name, QStringLiteral("Spur"));
    }

    void speedAndPauseSetTheClock()
    {
        QComboBox* speed = nullptr;
        for (auto* box : f.window->findChildren<QComboBox*>())
            if (box->findText(QStringLiteral("10x")) >= 0)
                speed = box;
        QVERIFY(speed);
        QCOMPARE(speed->currentText(), QStringLiteral("1x"));
        speed->setFocus();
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

    void panelShowsTheRunningProgram()
    {
        QVERIFY(f.run(1, brick::test::kSquare));
        QVERIFY(f.call(dravik::Op::SoundTone, {brick::test::N(440), brick::test::N(100)}).ok());
        f.brick->advance(50);
        QTRY_VERIFY_WITH_TIMEOUT(panelText(f.window->panel()).contains(QStringLiteral("0,5 s")), 5000);
        const QString shown = panelText(f.window->panel());
        for (const char* s : {"▶ Task 0 (9 Befehle)", "Platz 1, Task 0", "vorwärts, Stufe 3", "440 Hz", "0,5 s"})
            QVERIFY2(shown.contains(QString::fromUtf8(s)), qPrintable(s + QStringLiteral(" in ") + shown));

        // Reset puts the vehicle back at the scene's start and clears its trail.
        f.brick->advance(100);
        QVERIFY(!f.world->snapshot().trail.empty() || vehicle().x != f.world->scene().start.x);
        f.window->resetWorld();
        QVERIFY(std::abs(vehicle().x - f.world->scene().start.x) < 1e-4);
        QVERIFY(std::abs(vehicle().y - f.world->scene().start.y) < 1e-4);
    }
};

QTEST_MAIN(TestSimWindow)
#include "tst_sim_window.moc"
