// The built-in programs doing what their captions say: each downloaded through
// the window's own handler into the real Spirit control, over a virtual brick
// on a stepped clock that drives a world on one of the built-in scenes.

#include "SpiritControl.h"
#include "form/Unit1.h"
#include "brick/VirtualBrick.h"
#include "ole/ControlRegistry.h"
#include "programs/Programs.h"
#include "toolkit/Application.h"
#include "world/FloorMap.h"
#include "world/Scenes.h"
#include "world/Vehicle.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <numbers>

// Lets the pointer type be a test data column, for addColumn and QFETCH; it has to stand outside
// any namespace.
Q_DECLARE_METATYPE(const programs::Program*)

namespace {

constexpr double kDegree = std::numbers::pi / 180;

// Between the positions only; headings are ignored.
double distance(const world::Pose& a, const world::Pose& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The window, its control and a brick whose environment is a simulated world. The brick keeps raw
// pointers to world and clock, which are declared before form and so are destroyed after it.
class WorldWindow {
public:
    enum class Vehicle { Dynamic, Ideal };
    explicit WorldWindow(const char* scene, std::uint32_t seed = 1, Vehicle vehicle = Vehicle::Dynamic)
    {
        world::SceneResult loaded = world::builtInScene(QLatin1String(scene));
        if (!loaded.ok())
            qFatal("%s", qPrintable(loaded.description));
        // Has to be set before the world is built from the scene.
        loaded.value.vehicle.ideal = vehicle == Vehicle::Ideal;
        floor = std::make_unique<world::FloorMap>(loaded.value);
        world = std::make_unique<world::World>(loaded.value, world::WorldOptions{seed});
        // World must already exist here, since the factory hands its address to the brick. The
        // factory in turn must be registered before the form is created, because it sets brick.
        m_registration = ole::ControlRegistry::instance().registerFactory(CLASS_Spirit, [this, seed] {
            brick::BrickOptions o;
            o.clock = &clock;
            o.environment = world.get();
            o.seed = seed;
            auto b = std::make_unique<brick::VirtualBrick>(o);
            brick = b.get();
            return std::unique_ptr<ole::IUnknown>(std::make_unique<spirit::SpiritControl>(std::move(b)).release());
        });
        toolkit::Application::instance()->setErrorPresenter([this](const QString&, const QString& m) { errors << m; });
        form = std::make_unique<TForm1>();
        form->showDesigned();
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("window not active");
        click(form->Button1);
    }

    void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton) const
    {
        QTest::mouseClick(form->windowHandle(), button, {}, at(w));
    }
    QPoint at(QWidget* w) const { return w->mapTo(form.get(), w->rect().center()); }

    // Downloads the program by clicking the label with its caption, and starts it with "START".
    void runProgram(const programs::Program& program)
    {
        QWidget* label = nullptr;
        // Finds the label by its exact caption, so the tests do not depend on label numbers. A
        // caption missing from the window ends the process, since nothing could be tested.
        for (auto* l : form->findChildren<toolkit::TLabel*>())
            if (l->text() == QLatin1String(program.caption))
                label = l;
        if (!label)
            qFatal("no label \"%s\"", program.caption);
        click(label);
        click(form->Label12);
        // The clock has not moved since START was clicked, so this is still the pose before
        // driving.
        start = pose();
    }

    world::WorldSnapshot now() const { return world->snapshot(world::World::Trail::Without); }
    world::Pose pose() const { return now().vehicle; }
    bool running() const { return !brick->snapshot().running.empty(); }
    // Measured at the light sensor's spot, with 45 itself counted as dark.
    bool lightOverDark() const { return floor->brightnessAt(now().lightSensor) <= 45; }
    // Measured at the vehicle's centre, not at the sensor, so the two checks can differ at an
    // edge.
    bool centreOverBright() const
    {
        const world::Pose p = pose();
        return floor->brightnessAt({p.x, p.y}) > 45;
    }

    // Advances one unit at a time; the path's length so far.
    template <typename EachUnit>
    double run(int units, EachUnit each)
    {
        // Sums the distances between successive units, so curves count at nearly their full
        // length. The sum is kept in a member: a second call returns the path of both calls
        // together. The callback runs after each unit, when pose and path are up to date.
        world::Pose last = pose();
        for (int i = 0; i < units; ++i) {
            brick->advance(1);
            const world::Pose p = pose();
            travelled += distance(last, p);
            last = p;
            each();
        }
        return travelled;
    }
    double run(int units) { return run(units, [] {}); }

    std::unique_ptr<world::FloorMap> floor;
    std::unique_ptr<world::World> world;
    brick::SteppedClock clock;
    brick::VirtualBrick* brick = nullptr;
    std::unique_ptr<TForm1> form;
    QStringList errors;
    world::Pose start;
    // Grows over all calls of run and is not reset by runProgram.
    double travelled = 0;

private:
    ole::ControlRegistry::Registration m_registration;
};

} // namespace

class WorldProgramsTest : public QObject {
    Q_OBJECT

private slots:
    void quadratClosesItsSquare()
    {
        WorldWindow w("Frei");
        w.runProgram(programs::Quadrat);
        double farthest = 0;
        // The program takes about 1240 units, so 1250 are enough to see it end.
        w.run(1250, [&] { farthest = std::max(farthest, distance(w.start, w.pose())); });
        QVERIFY(!w.running());
        // A unit is a hundredth of a second, so 200 units are two seconds at the speed for power
        // 3.
        const double side = 2.0 * world::vehicle::speedFor(3);  // 200 units straight on
        const double miss = distance(w.start, w.pose());
        // A full turn is folded to zero: a heading that grew by 2 pi counts as unchanged, and only
        // the error remains.
        const double turned = std::remainder(w.pose().heading - w.start.heading, 2 * std::numbers::pi);
        qInfo("QUADRAT: side %.3f m, back within %.4f m (%.1f %% of a side), heading off by %.2f degrees", side, miss,
              100 * miss / side, turned / kDegree);
        // Without this a vehicle that stood still would pass the two checks below. The far corner
        // lies about 1.41 sides away, so 1.3 leaves some room.
        QVERIFY(farthest > 1.3 * side);  // it went round (the far corner is a diagonal away)
        QVERIFY(miss < 0.15 * side);
        QVERIFY(std::abs(turned) < 10 * kDegree);
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
    }

    void zweiMalVorDrivesTwoStretches()
    {
        WorldWindow w("Frei");
        w.runProgram(programs::ZweiMalVor);
        // The first 100 units hold one stretch, 50 driving and 50 standing; the next 102 hold the
        // second and go just past the program's end.
        w.run(100);
        const double first = distance(w.start, w.pose());
        w.run(102);
        QVERIFY(!w.running());
        const double both = distance(w.start, w.pose());
        QVERIFY(first > 0.05);
        // Both distances are straight lines from the start, so the second is twice the first only
        // if both stretches are equally long and point the same way.
        QVERIFY(std::abs(both - 2 * first) < 0.1 * first);
        QVERIFY(std::abs(w.pose().heading - w.start.heading) < 1 * kDegree);  // forward, not turning
        const world::Pose end = w.pose();
        w.run(200);
        QCOMPARE(distance(end, w.pose()), 0.0);  // and then it stands
    }

    void trackProgramsKeepToTheTrack_data()
    {
        QTest::addColumn<const programs::Program*>("program");
        for (const programs::Program* p : {&programs::SpurRechtsHerum, &programs::SpurEgalWieRum})
            QTest::newRow(p->caption) << p;
    }

    void trackProgramsKeepToTheTrack()
    {
        QFETCH(const programs::Program*, program);
        // Each seed gets a new window, brick and world, so nothing carries over from one run to
        // the next.
        for (const std::uint32_t seed : {1u, 2u}) {
            WorldWindow w("Spur", seed);
            w.runProgram(*program);
            int over = 0;
            const int units = 6000;  // a minute
            const double travelled = w.run(units, [&] { over += w.lightOverDark() ? 1 : 0; });
            qInfo("%s, seed %u: light sensor over the track %.1f %% of a minute, %.2f m driven", program->caption, seed,
                  100.0 * over / units, travelled);
            // At most 600 of the 6000 units may be off the track, which leaves room for the
            // moments when the sensor crosses the edge and the program corrects.
            QVERIFY(over >= 0.9 * units);
            QVERIFY(travelled > 3.0);  // it follows the track, it does not stand on it
            QVERIFY(w.running());
        }
    }

    void sheetProgramStaysOnTheSheet()
    {
        WorldWindow w("Blatt");
        // The start must already lie on the sheet, or the count below would say nothing about the
        // program.
        QVERIFY(w.centreOverBright());
        w.runProgram(programs::AufBlatt);
        int off = 0;
        // Only the vehicle's centre has to stay on the sheet. The sensor may pass the edge, as
        // that is how the program notices it.
        const double travelled = w.run(6000, [&] { off += w.centreOverBright() ? 0 : 1; });
        qInfo("AUF BLATT FAHREN: %.2f m driven, %d units off the sheet", travelled, off);
        QCOMPARE(off, 0);
        QVERIFY(travelled > 2.0);
    }

    void obstacleProgramMeetsFiveObstaclesAndStops()
    {
        WorldWindow w("Hindernisse", 7);
        w.runProgram(programs::BisHindernis);
        int contacts = 0, backOffs = 0;
        bool touching = false, backing = false;
        // Two minutes is the limit; the program must end by itself within it.
        w.run(12000, [&] {
            const bool t = w.world->contact(0, 0);
            // Counts the moment of touching, not the units for which the bumper stays pressed.
            contacts += t && !touching ? 1 : 0;
            touching = t;
            const auto m = w.brick->snapshot().motors;
            // In a turn only one motor runs backward, so requiring both tells backing off from
            // turning.
            const bool b = m[0].on && !m[0].forward && !m[2].forward;  // all backward: it met something
            backOffs += b && !backing ? 1 : 0;
            backing = b;
        });
        qInfo("BIS HINDERNIS FAHREN (5 x): %d contacts, %d back-offs, %.2f m driven", contacts, backOffs, w.travelled);
        QVERIFY(!w.running());
        QCOMPARE(backOffs, 5);
        // A press need not start a new back-off, for instance one during a manoeuvre, so contacts
        // has only a lower bound while back-offs must be exactly five.
        QVERIFY(contacts >= 5);
        const auto m = w.brick->snapshot().motors;
        QVERIFY(!m[0].on && !m[2].on);
    }

    void holdingVorDrivesAndNotAusStopsAtOnce()
    {
        WorldWindow w("Frei", 1, WorldWindow::Vehicle::Ideal);  // exact distances: no motor lag
        // No program is started here, so the start pose is taken by hand.
        w.start = w.pose();
        // the right button does not hold the mouse, so "NOT-Aus" can be clicked while "VOR" is down
        QTest::mousePress(w.form->windowHandle(), Qt::RightButton, {}, w.at(w.form->Label1));
        w.run(100);
        const world::Pose moved = w.pose();
        // The part of the movement that lies along the starting heading; sideways drift adds
        // nothing, and driving backward would make it negative.
        const double ahead = (moved.x - w.start.x) * std::cos(w.start.heading) +
                             (moved.y - w.start.y) * std::sin(w.start.heading);
        // 100 units are one second, so the distance in metres equals the speed. Five millimetres
        // of error are allowed.
        QVERIFY(std::abs(ahead - world::vehicle::speedFor(3)) < 0.005);
        QVERIFY(std::abs(moved.heading - w.start.heading) < 0.5 * kDegree);

        w.click(w.form->Label9);  // NOT-Aus
        const world::Pose stopped = w.pose();
        // The button on VOR is still down during these 100 units, so the vehicle must stay put
        // although the key is held.
        w.run(100);
        QCOMPARE(distance(stopped, w.pose()), 0.0);
        QTest::mouseRelease(w.form->windowHandle(), Qt::RightButton, {}, w.at(w.form->Label1));
        QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join('\n')));
    }

    // The control's own in-process brick, as the settings file makes it.
    void settingsChooseTheSceneAndAFaultyOneSaysWhy_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("error");
        QTest::newRow("no scene: Frei") << QString() << QString();
        QTest::newRow("built-in") << "Hindernisse" << QString();
        QTest::newRow("faulty file") << "kaputt.json" << "Szenendatei „%1/kaputt.json“: kein gültiges JSON";
        QTest::newRow("unknown") << "Mond" << "Die Szene „Mond“ ist weder eine eingebaute";
    }

    void settingsChooseTheSceneAndAFaultyOneSaysWhy()
    {
        QFETCH(QString, scene);
        QFETCH(QString, error);
        QTemporaryDir config;
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        // Points the settings at a fresh directory, so the user's own are neither read nor
        // changed.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QDir(config.path()).mkpath("Dravik");
        QFile conf(config.filePath("Dravik/brick.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[link]\nkind=virtual\n");
        // For an empty scene the key is left out altogether, which tests the default.
        if (!scene.isEmpty())
            conf.write("scene=" + scene.toUtf8() + "\n");
        conf.close();
        // Cut off in the middle of the object on purpose. It is written for every row, but only
        // the row that names it loads it.
        QFile bad(config.filePath("Dravik/kaputt.json"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("{\"format\": 1, ");
        bad.close();
        {
            // This control is given no brick, so it makes its own from the settings, which must
            // therefore be complete by now. The inner block destroys the form and then the
            // registration before the variable is put back.
            auto registration = ole::ControlRegistry::instance().registerFactory(
                CLASS_Spirit, [] { return std::unique_ptr<ole::IUnknown>(std::make_unique<spirit::SpiritControl>().release()); });
            QStringList errors;
            toolkit::Application::instance()->setErrorPresenter([&](const QString&, const QString& m) { errors << m; });
            TForm1 form;
            form.showDesigned();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, form.Button1->mapTo(&form, form.Button1->rect().center()));
            if (error.isEmpty()) {
                QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
                QCOMPARE(form.Button1->text(), QStringLiteral("OK"));
            } else {
                QCOMPARE(errors.size(), 1);
                // arg is called only if there is a placeholder, since Qt warns when none is found.
                const QString expected = error.contains("%1") ? error.arg(config.filePath("Dravik")) : error;
                // Looks for the telling part only, so the rest of the message may be worded
                // freely.
                QVERIFY2(errors[0].contains(expected), qPrintable(errors[0]));
            }
        }
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
};

int main(int argc, char** argv)
{
    // Must be created before the tests, which use widgets and the application's error presenter.
    toolkit::Application app(argc, argv);
    WorldProgramsTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_world_programs.moc"
