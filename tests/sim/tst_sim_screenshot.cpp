// The simulator window on a real X server (Xvfb): the screen shows the vehicle
// where the world says it is, and "QUADRAT"'s square in the trail of its light sensor.

#include "SimFixture.h"
#include "TimePlot.h"
#include "WorldView.h"

#include <QImage>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <numbers>

namespace {

// What the view paints the vehicle's body with.
const QColor kBody(40, 100, 220);

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 30;
}

// Whether the colour is within `radius` pixels of the point (lines are thin and antialiased).
bool seenNear(const QImage& shot, QPoint at, QColor colour, int radius)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (shot.rect().contains(p) && near(shot.pixelColor(p), colour))
                return true;
        }
    return false;
}

} // namespace

class TestSimScreenshot : public QObject {
    Q_OBJECT
    simTest::SimFixture f;

    // The window as the X server shows it, and where a world point lies in that picture.
    QImage grab() const
    {
        QCoreApplication::processEvents();
        return f.window->screen()->grabWindow(f.window->winId()).toImage();
    }
    QPoint onScreen(world::Point p) const
    {
        brickSim::WorldView* v = f.window->view();
        return v->mapTo(f.window.get(), v->mapping().toWidget(p).toPoint());
    }

private slots:
    void init()
    {
        QString error;
        QVERIFY2(f.open(QStringLiteral("Frei"), &error), qPrintable(error));
    }

    void theVehicleIsDrawnWhereTheWorldHasIt()
    {
        for (const world::Pose pose : {world::Pose{0.6, 0.6, 0}, world::Pose{2.2, 2.0, std::numbers::pi / 3}}) {
            const world::Pose before = f.world->snapshot().vehicle;
            f.world->place(pose);
            const world::Pose now = f.world->snapshot().vehicle;
            QVERIFY(f.settle());
            const QImage shot = grab();
            QVERIFY2(near(shot.pixelColor(onScreen({now.x, now.y})), kBody),
                     qPrintable(shot.pixelColor(onScreen({now.x, now.y})).name()));
            if (std::hypot(now.x - before.x, now.y - before.y) > 0.3)
                QVERIFY(!near(shot.pixelColor(onScreen({before.x, before.y})), kBody));
        }
    }

    void quadratLeavesASquareInTheTrail()
    {
        QVERIFY(f.run(1, brick::test::kSquare));
        for (int i = 0; i < 40 && !f.brick->snapshot().running.empty(); ++i)
            f.brick->advance(100);
        QVERIFY(f.brick->snapshot().running.empty());
        QVERIFY(f.settle());
        const QImage shot = grab();
        shot.save(QCoreApplication::applicationDirPath() + QStringLiteral("/sim-quadrat.png"));  // for whoever wants to look
        // The trail is painted through the light sensor's spots, each lap in its colour.
        const auto trail = f.window->view()->trail();
        QVERIFY(trail.size() > 20);
        const world::Point end = f.window->view()->shown().lightSensor;
        int checked = 0;
        for (std::size_t i = 0; i < trail.size(); i += trail.size() / 24) {
            if (std::hypot(trail[i].at.x - end.x, trail[i].at.y - end.y) < 0.2)
                continue;
            QVERIFY2(seenNear(shot, onScreen(trail[i].at), brickSim::WorldView::lapColour(trail[i].lap), 2),
                     qPrintable(QStringLiteral("trail point %1").arg(i)));
            ++checked;
        }
        QVERIFY(checked > 12);
    }

    // The track program on "Spur": the sensor's trail along the track and the plot of what it read.
    void theTrackProgramShowsItsTrailAndPlot()
    {
        QString error;
        QVERIFY2(f.open(QStringLiteral("Spur"), &error), qPrintable(error));
        f.window->resize(1000, 700);
        QVERIFY(f.run(4, brick::test::kTrackRight));
        for (int i = 0; i < 250; ++i) {
            f.brick->advance(8);
            QTest::qWait(18);  // one refresh of the window's own: the view, the plot and the panel
        }
        QTest::qWait(50);
        const QImage shot = grab();
        shot.save(QCoreApplication::applicationDirPath() + QStringLiteral("/sim-spur.png"));
        const auto trail = f.window->view()->trail();
        QVERIFY(trail.size() > 100);
        int seen = 0;
        for (std::size_t i = 0; i + 50 < trail.size(); i += trail.size() / 20)
            seen += seenNear(shot, onScreen(trail[i].at), brickSim::WorldView::lapColour(trail[i].lap), 2);
        QVERIFY2(seen >= 15, qPrintable(QString::number(seen)));
        // The plot: the light reading's yellow, somewhere in its lane.
        brickSim::TimePlot* plot = f.window->plot();
        QVERIFY(plot->samples().size() > 50);
        const QImage plotShot = plot->grab().toImage();
        bool light = false;
        for (int y = 0; y < plotShot.height() && !light; ++y)
            for (int x = plotShot.width() / 2; x < plotShot.width() && !light; ++x)
                light = near(plotShot.pixelColor(x, y), QColor(240, 200, 40));
        QVERIFY(light);
    }
};

QTEST_MAIN(TestSimScreenshot)
#include "tst_sim_screenshot.moc"
