// The vehicle in a world on the stepped clock: wheels, walls and boxes, the
// bumper, the floor under the light sensor, placing and resetting.

#include "world/FloorMap.h"
#include "world/FloorRaster.h"
#include "world/Scenes.h"
#include "world/Vehicle.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace world {
namespace {

constexpr int kLeft = 0, kAux = 1, kRight = 2;

brick::MotorState on(bool forward, int power = 3) { return {true, forward, false, power, false}; }
brick::MotorState braked() { return {false, true, true, 3, false}; }
brick::MotorState floating() { return {false, true, false, 3, false}; }

// The ideal vehicle, whose paths are exact; the dynamic one has tests of its own.
Scene openFloor(Pose start = {1.5, 1.5, 0})
{
    Scene s;
    s.vehicle.ideal = true;
    s.name = "Test";
    s.width = 3;
    s.height = 3;
    s.start = start;
    return s;
}

double distance(const Pose& a, const Pose& b) { return std::hypot(a.x - b.x, a.y - b.y); }
double turned(const Pose& from, const Pose& to) { return std::remainder(to.heading - from.heading, 2 * std::numbers::pi); }

class Driving : public ::testing::Test {
protected:
    void make(Scene scene, WorldOptions options = {})
    {
        world = std::make_unique<World>(std::move(scene), options);
        time = 0;
        world->advance(0);
    }
    void set(int output, const brick::MotorState& s) { world->motorChanged(output, s, time); }
    void setBoth(const brick::MotorState& s)  // the two wheels alike, left first
    {
        set(kLeft, s);
        set(kRight, s);
    }
    void run(int units)
    {
        for (int i = 0; i < units; ++i)
            world->advance(++time);
    }
    Pose pose() const { return world->snapshot(World::Trail::Without).vehicle; }

    std::unique_ptr<World> world;
    brick::Units time = 0;
};

TEST_F(Driving, StraightCoversTheSpeedCurveForEachPower)
{
    for (int power = 0; power <= 7; ++power) {
        make(openFloor({0.5, 1.5, 0}));
        setBoth(on(true, power));
        run(100);
        const Pose p = pose();
        EXPECT_NEAR(p.x - 0.5, vehicle::kSpeedCurve[std::size_t(power)], 0.002) << "power " << power;
        EXPECT_NEAR(p.y, 1.5, 1e-4);
        EXPECT_NEAR(p.heading, 0, 1e-4);
    }
    EXPECT_LT(vehicle::speedFor(-3), vehicle::speedFor(0) + 1e-9);  // held to the curve
    EXPECT_EQ(vehicle::speedFor(12), vehicle::speedFor(7));
}

TEST_F(Driving, OppositeWheelsTurnOnTheSpotTheWayTheManualTurnsSay)
{
    struct Case {
        const char* name;
        bool leftForward, rightForward;
        double sign;  // of the heading change: + counter-clockwise (left)
    } cases[] = {{"LINKS: 0 backward, 2 forward", false, true, +1}, {"RECHTS: 0 forward, 2 backward", true, false, -1}};
    for (const Case& c : cases) {
        make(openFloor());
        const Pose start = pose();
        set(kLeft, on(c.leftForward));
        set(kRight, on(c.rightForward));
        run(110);
        EXPECT_NEAR(turned(start, pose()), c.sign * std::numbers::pi / 2, 0.02) << c.name;  // "QUADRAT"'s turn
        EXPECT_LT(distance(start, pose()), 0.002) << c.name;
    }
}

TEST_F(Driving, BrakeStopsAtOnceFloatCoasts)
{
    double after[2] = {};
    for (int i = 0; i < 2; ++i) {
        make(openFloor({0.5, 1.5, 0}));
        setBoth(on(true));
        run(100);
        const Pose stopped = pose();
        setBoth(i == 0 ? braked() : floating());
        run(1);
        const Pose next = pose();
        run(300);
        after[i] = distance(stopped, pose());
        if (i == 0) {
            EXPECT_EQ(distance(stopped, next), 0);
        }
        EXPECT_EQ(world->snapshot().wheelSpeed[0], 0);  // a floating wheel comes to rest too
    }
    EXPECT_EQ(after[0], 0);
    EXPECT_NEAR(after[1], 0.12 * vehicle::kFloatTime, 0.01);  // coasting: speed times the time it fades in
}

TEST_F(Driving, TheAuxiliaryMotorTurnsItsShaftOnly)
{
    make(openFloor());
    const Pose start = pose();
    set(kAux, on(true, 7));
    run(25);
    EXPECT_NEAR(world->snapshot().auxAngle, std::numbers::pi / 2, 0.01);  // a quarter turn at power 7
    EXPECT_EQ(distance(start, pose()), 0);
}

TEST_F(Driving, AWallStopsTheVehicleAndTheBumperFeelsIt)
{
    Scene s = openFloor({1.0, 1.5, 0});
    s.walls.push_back({{2.0, 1.5}, 0.1, 1.0, 0, false});  // its face at x = 1.95
    make(s);
    setBoth(on(true, 7));
    run(100);
    EXPECT_FALSE(world->contact(0, time));
    run(500);
    const double front = pose().x + vehicle::kLength / 2;
    EXPECT_NEAR(front, 1.95, 0.01);
    EXPECT_TRUE(world->snapshot().bumper);
    EXPECT_TRUE(world->contact(0, time));
    EXPECT_FALSE(world->contact(1, time));  // only input 0 has a switch

    setBoth(on(false));
    run(20);
    EXPECT_FALSE(world->contact(0, time));
    EXPECT_LT(pose().x + vehicle::kLength / 2, 1.93);
}

TEST_F(Driving, TheBumperIsAtTheFrontOnly)
{
    Scene s = openFloor({1.0, 1.5, 0});
    s.walls.push_back({{0.75, 1.5}, 0.1, 1.0, 0, false});  // behind the vehicle
    make(s);
    setBoth(on(false));
    run(300);
    EXPECT_NEAR(pose().x - vehicle::kLength / 2, 0.80, 0.01);
    EXPECT_FALSE(world->contact(0, time));
}

TEST_F(Driving, MovableBoxesArePushedFixedOnesStop)
{
    for (const bool movable : {false, true}) {
        Scene s = openFloor({0.8, 1.5, 0});
        s.boxes.push_back({{1.3, 1.5}, 0.2, 0.2, 0, movable});
        make(s);
        setBoth(on(true));
        run(1000);
        const Point box = world->snapshot().boxes.at(0).centre;
        if (movable) {
            EXPECT_GT(box.x, 1.9);
            EXPECT_GT(pose().x, 1.6);
        } else {
            EXPECT_NEAR(box.x, 1.3, 1e-6);
            EXPECT_NEAR(pose().x + vehicle::kLength / 2, 1.2, 0.01);
        }
        EXPECT_TRUE(world->contact(0, time)) << movable;
    }
}

TEST_F(Driving, TheFloorsRimHoldsTheVehicleOnIt)
{
    make(openFloor({2.5, 1.5, 0}));
    setBoth(on(true, 7));
    run(1000);
    EXPECT_NEAR(pose().x + vehicle::kLength / 2, 3.0, 0.01);
    EXPECT_TRUE(world->contact(0, time));  // the rim is felt like a wall
}

TEST_F(Driving, TheSameCallsGiveTheSamePath)
{
    for (const bool ideal : {true, false}) {
    Pose end[2];
    for (Pose& e : end) {
        Scene s = openFloor({1.0, 1.0, 0.3});
        s.vehicle.ideal = ideal;
        s.boxes.push_back({{1.6, 1.2}, 0.2, 0.3, 0.4, true});
        make(s);
        set(kLeft, on(true, 5));
        set(kRight, on(true, 4));
        run(700);
        set(kRight, on(false, 2));
        run(300);
        e = pose();
    }
    EXPECT_EQ(end[0].x, end[1].x) << ideal;
    EXPECT_EQ(end[0].y, end[1].y) << ideal;
    EXPECT_EQ(end[0].heading, end[1].heading) << ideal;
    }
}

TEST_F(Driving, PlaceKeepsClearOfSolidsAndResetGoesBackToTheStart)
{
    Scene s = openFloor({0.5, 0.5, 0});
    s.walls.push_back({{1.5, 1.5}, 0.4, 0.4, 0, false});
    make(s);
    setBoth(on(true));
    run(100);
    ASSERT_GT(world->snapshot().trail.size(), 2u);

    world->place({1.5, 1.5, 1.0});  // inside the wall: the nearest free spot instead
    const Pose placed = pose();
    EXPECT_NEAR(placed.heading, 1.0, 1e-6);
    EXPECT_GT(std::max(std::abs(placed.x - 1.5), std::abs(placed.y - 1.5)), 0.2);
    EXPECT_LT(distance(placed, {1.5, 1.5, 0}), 0.45);
    EXPECT_EQ(world->snapshot().trail.size(), 1u);

    world->place({-5, 9, 0});  // off the floor: held onto it
    EXPECT_GT(pose().x, 0);
    EXPECT_LT(pose().y, 3);

    world->reset();
    EXPECT_NEAR(distance(pose(), {0.5, 0.5, 0}), 0, 1e-6);
    EXPECT_EQ(world->snapshot().trail.size(), 1u);
    run(100);  // the motors the brick switched on still drive after a reset
    EXPECT_NEAR(pose().x, 0.62, 0.002);
}

TEST_F(Driving, ANewBrickWhoseTimeStartsAgainStillMovesIt)
{
    make(openFloor({0.5, 1.5, 0}));
    setBoth(on(true));
    run(500);
    const double before = pose().x;
    time = 0;  // another brick, from its own start
    run(100);
    EXPECT_NEAR(pose().x - before, 0.12, 0.002);
}

TEST_F(Driving, ScenesAndPlacesMadeInCodeCannotBreakIt)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Scene s = openFloor({nan, 1, 0});
    s.width = 0;
    s.height = -1;
    s.walls.push_back({{nan, 0.1}, 0.1, 0.1, 0, false});
    s.boxes.push_back({{0.1, 0.1}, 0, -2, 0, true});
    make(s);
    EXPECT_TRUE(std::isfinite(pose().x));
    world->place({nan, 0.2, 0});
    world->place({0.2, 0.2, std::numeric_limits<double>::infinity()});
    set(kLeft, on(true, 7));
    set(kRight, on(false, 7));
    run(200);
    const Pose p = pose();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.heading));
}

TEST_F(Driving, LoadingASceneStartsThereAnew)
{
    make(openFloor());
    Scene other = openFloor({0.7, 2.2, std::numbers::pi});
    other.name = "Andere";
    world->loadScene(other);
    EXPECT_EQ(world->scene().name, QStringLiteral("Andere"));
    EXPECT_NEAR(distance(pose(), other.start), 0, 1e-6);
    EXPECT_NEAR(std::abs(pose().heading), std::numbers::pi, 1e-6);
}

// The light sensor sees a small spot at the front centre, with a little noise per unit.
TEST_F(Driving, TheLightSensorReadsTheFloorUnderItsSpot)
{
    Scene s = openFloor({1.0, 1.5, 0});
    s.floorBrightness = 90;
    s.patches.push_back({Patch::Shape::Polygon, {{1.1, 0}, {3, 0}, {3, 3}, {1.1, 3}}, true, 0, 10});
    struct Case {
        double x;  // of the vehicle's centre; the spot's centre is kLightAhead in front
        int low, high;
    } cases[] = {{0.8, 86, 94}, {1.3, 6, 14}, {1.0, 40, 60}};  // bright, dark, right on the edge: between
    for (const Case& c : cases) {
        make(s);
        world->place({c.x, 1.5, 0});
        for (int i = 0; i < 50; ++i) {
            run(1);
            const int r = world->light(1, time);
            EXPECT_GE(r, c.low) << c.x;
            EXPECT_LE(r, c.high) << c.x;
        }
        EXPECT_EQ(world->light(0, time), 0);  // no light sensor on the bumper's input
    }
}

TEST_F(Driving, TheNoiseFollowsTheSeed)
{
    auto readings = [&](std::uint32_t seed) {
        make(openFloor(), {seed});
        std::vector<int> r;
        for (int i = 0; i < 200; ++i) {
            run(1);
            r.push_back(world->light(1, time));
            EXPECT_EQ(world->light(1, time), r.back());  // steady within a unit, however often it is read
        }
        return r;
    };
    const auto a = readings(1);
    EXPECT_EQ(readings(1), a);
    EXPECT_NE(readings(2), a);
    EXPECT_NE(std::count(a.begin(), a.end(), a.front()), long(a.size()));  // there is some noise
}

// The vehicle with dynamics: wheels that lag their motors, grip, a force limit.
Scene realFloor(Pose start = {1.5, 1.5, 0})
{
    Scene s = openFloor(start);
    s.vehicle.ideal = false;
    return s;
}

TEST_F(Driving, AFreeWheelFollowsItsMotorWithItsTimeConstant)
{
    struct Case {
        const char* name;
        brick::MotorState from, to;
    } cases[] = {{"start", braked(), on(true)}, {"stop", on(true), braked()}, {"reverse", on(true), on(false)}};
    const int lag = int(std::lround(vehicle::kMotorLag * 100));  // in units
    for (const Case& c : cases) {
        make(realFloor({0.5, 1.5, 0}));
        setBoth(c.from);
        run(200);
        const double before = world->snapshot().wheelSpeed[0];
        const double after = vehicle::targetSpeed(c.to, 1);
        setBoth(c.to);
        run(lag);
        const double share = (world->snapshot().wheelSpeed[0] - before) / (after - before);
        EXPECT_GT(share, 0.5) << c.name;  // one time constant: 1 - 1/e of the way
        EXPECT_LT(share, 0.75) << c.name;
        run(4 * lag);
        EXPECT_NEAR(world->snapshot().wheelSpeed[0], after, 0.03 * std::abs(after - before)) << c.name;
        EXPECT_NEAR(world->snapshot().wheelSpeed[1], world->snapshot().wheelSpeed[0], 1e-3) << c.name;
    }
}

TEST_F(Driving, ASolidInTheWayStallsTheWheelsAndTheSnapshotSaysSo)
{
    struct Case {
        const char* name;
        bool boxBetween;  // a movable box, pushed against the wall
    } cases[] = {{"a wall", false}, {"a box pushed against a wall", true}};
    for (const Case& c : cases) {
        Scene s = realFloor({1.0, 1.5, 0});
        s.walls.push_back({{2.0, 1.5}, 0.1, 1.0, 0, false});  // its face at x = 1.95
        if (c.boxBetween)
            s.boxes.push_back({{1.4, 1.5}, 0.2, 0.2, 0, true});
        make(s);
        setBoth(on(true, 7));
        run(100);
        EXPECT_FALSE(world->snapshot().wheelBlocked[0]) << c.name;  // driving freely
        run(900);
        const WorldSnapshot stalled = world->snapshot();
        const double front = stalled.vehicle.x + vehicle::kLength / 2;
        EXPECT_NEAR(front, c.boxBetween ? 1.75 : 1.95, 0.015) << c.name;
        EXPECT_LT(std::abs(stalled.wheelSpeed[0]) + std::abs(stalled.wheelSpeed[1]), 0.005) << c.name;
        EXPECT_TRUE(stalled.wheelBlocked[0] && stalled.wheelBlocked[1]) << c.name;
        EXPECT_TRUE(stalled.bumper) << c.name;
        if (c.boxBetween) {
            EXPECT_NEAR(stalled.boxes.at(0).centre.x, 1.85, 0.015) << c.name;
        }

        setBoth(on(false, 7));  // backing away frees them
        run(50);
        EXPECT_FALSE(world->snapshot().wheelBlocked[0] || world->snapshot().wheelBlocked[1]) << c.name;
        EXPECT_LT(world->snapshot().vehicle.x, stalled.vehicle.x - 0.03) << c.name;
    }
}

// Met at an angle, a wall turns the vehicle square to it, where the tyres'
// grip holds it stalled; met at a glancing angle, it turns along the wall.
TEST_F(Driving, AWallMetAtAnAngleSquaresItOrTurnsItAlong)
{
    struct Case {
        double degrees;  // heading; the wall's face runs along y
        bool square;     // ends square to the wall, else along it
    } cases[] = {{20, true}, {45, true}, {70, false}};
    for (const Case& c : cases) {
        Scene s = realFloor({1.55, 1.0, c.degrees * std::numbers::pi / 180});
        s.walls.push_back({{2.0, 1.5}, 0.1, 3.0, 0, false});  // its face at x = 1.95
        make(s);
        setBoth(on(true, 3));
        run(1000);
        const Pose a = pose();
        run(300);
        const Pose b = pose();
        const WorldSnapshot now = world->snapshot();
        if (c.square) {
            EXPECT_NEAR(b.heading, 0, 2 * std::numbers::pi / 180) << c.degrees;
            EXPECT_LT(distance(a, b), 0.001) << c.degrees;  // no sliding along the wall
            EXPECT_TRUE(now.wheelBlocked[0] && now.wheelBlocked[1]) << c.degrees;
        } else {
            EXPECT_NEAR(b.heading, std::numbers::pi / 2, 5 * std::numbers::pi / 180) << c.degrees;
            EXPECT_NEAR(b.y - a.y, 3 * vehicle::speedFor(3), 0.03) << c.degrees;  // driving on beside it
        }
    }
}

TEST_F(Driving, MismatchAndBatteryChangeTheWheelsSpeeds)
{
    struct Case {
        const char* name;
        double mismatch, battery;
        double turnSign;   // of the heading after driving "straight"
        double speed;      // share of the curve's speed
    } cases[] = {{"matched, fresh", 0, 1, 0, 1},
                 {"right wheel faster", 0.04, 1, +1, 1},
                 {"left wheel faster", -0.04, 1, -1, 1},
                 {"tired battery", 0, 0.8, 0, 0.8}};
    for (const Case& c : cases) {
        Scene s = realFloor({0.5, 1.5, 0});
        s.vehicle.mismatch = c.mismatch;
        s.vehicle.battery = c.battery;
        make(s);
        setBoth(on(true, 3));
        run(100);
        const Pose a = pose();
        run(300);
        const Pose b = pose();
        EXPECT_NEAR(distance(a, b) / 3, c.speed * vehicle::speedFor(3), 0.002) << c.name;
        // 4 % of 0.12 m/s over a track of 0.168 m turns about 0.029 rad/s
        const double expected = c.turnSign * std::abs(c.mismatch) * vehicle::speedFor(3) / vehicle::kTrack * 4;
        EXPECT_NEAR(b.heading, expected, 0.02) << c.name;
    }
}

// The spot's reading across an edge depends on how far the spot is over it,
// not on the vehicle's heading.
TEST_F(Driving, TheLightSensorReadsAnEdgeAlikeFromEveryHeading)
{
    Scene s = realFloor();
    s.floorBrightness = 90;
    s.patches.push_back({Patch::Shape::Polygon, {{1.5, 0}, {3, 0}, {3, 3}, {1.5, 3}}, true, 0, 15});  // dark right of x = 1.5
    const double offsets[] = {-0.012, -0.006, 0, 0.006, 0.012};  // of the spot's centre past the edge
    std::vector<double> first;
    for (const double degrees : {0.0, 30.0, 90.0, 135.0, -90.0}) {
        const double h = degrees * std::numbers::pi / 180;
        std::vector<double> means;
        for (const double d : offsets) {
            make(s);
            world->place({1.5 + d - vehicle::kLightAhead * std::cos(h), 1.5 - vehicle::kLightAhead * std::sin(h), h});
            double sum = 0;
            for (int i = 0; i < 100; ++i) {
                run(1);
                sum += world->light(1, time);
            }
            means.push_back(sum / 100);
        }
        for (std::size_t i = 1; i < means.size(); ++i)
            EXPECT_LT(means[i], means[i - 1] - 5) << degrees;  // a ramp, darker further over
        EXPECT_NEAR(means[2], (90 + 15) / 2.0, 3) << degrees;
        if (first.empty())
            first = means;
        for (std::size_t i = 0; i < means.size(); ++i)
            EXPECT_NEAR(means[i], first[i], 1.5) << degrees << " at " << offsets[i];
    }
}

TEST_F(Driving, TheBumperCoversTheWholeFront)
{
    struct Case {
        const char* name;
        double from, to;  // across the front, m from the centre line (+ left)
        bool felt;
    } cases[] = {{"middle", -0.02, 0.02, true},
                 {"left corner", 0.085, 0.3, true},
                 {"right corner", -0.3, -0.085, true},
                 {"beside it", 0.1, 0.3, false}};
    for (const Case& c : cases) {
        Scene s = openFloor({1.0, 1.5, 0});
        // a box whose face is 8 mm ahead of the vehicle's front
        const double face = 1.0 + vehicle::kLength / 2 + 0.008;
        s.boxes.push_back({{face + 0.1, 1.5 + (c.from + c.to) / 2}, 0.2, c.to - c.from, 0, false});
        make(s);
        run(1);
        EXPECT_EQ(world->contact(0, time), c.felt) << c.name;
    }
}

TEST(FloorMap, TheLastPatchOnTopShows)
{
    Scene s = openFloor();
    s.floorBrightness = 50;
    s.patches.push_back({Patch::Shape::Polygon, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true, 0, 90});
    s.patches.push_back({Patch::Shape::Band, {{0.5, 1}, {1.5, 1}, {1.5, 1.8}}, false, 0.1, 10});
    s.patches.push_back({Patch::Shape::Band, {{2.2, 0.2}, {2.8, 0.2}, {2.8, 0.8}}, true, 0.1, 20});
    const FloorMap map(s);
    struct Case {
        Point p;
        int brightness;
    } cases[] = {
        {{2.5, 2.5}, 50},   // bare floor
        {{0.2, 0.2}, 90},   // the sheet
        {{1.0, 1.04}, 10},  // the band over the sheet, within half its width
        {{1.0, 1.06}, 90},  // just beside it
        {{1.0, 1.4}, 90},   // an open band does not run back to its start
        {{2.5, 0.2}, 20},   // on the closed band
        {{2.5, 0.26}, 50},  // beside it
        {{2.5, 0.5}, 20},   // on its closing stretch, from (2.8, 0.8) back to (2.2, 0.2)
        {{2.7, 0.4}, 50},   // inside the loop, off the band
    };
    for (const Case& c : cases)
        EXPECT_EQ(map.brightnessAt(c.p), c.brightness) << c.p.x << ", " << c.p.y;
}

// The sensor's raster draws the same patches as the exact map: away from every
// edge (farther than the spot reaches) it reads the map's brightness, on a small
// floor and on the largest, whose cells are coarser.
TEST(FloorRaster, ReadsTheFloorMapAwayFromEdges)
{
    for (const double size : {3.0, 20.0}) {
        Scene s = openFloor();
        s.width = s.height = size;
        s.floorBrightness = 50;
        const double k = size / 3;  // the map test's patches, scaled to the floor
        s.patches.push_back({Patch::Shape::Polygon, {{0, 0}, {2 * k, 0}, {2 * k, 2 * k}, {0, 2 * k}}, true, 0, 90});
        s.patches.push_back({Patch::Shape::Band, {{0.5 * k, k}, {1.5 * k, k}, {1.5 * k, 1.8 * k}}, false, 0.1, 10});
        s.patches.push_back({Patch::Shape::Band, {{2.2 * k, 0.2 * k}, {2.8 * k, 0.2 * k}, {2.8 * k, 0.8 * k}}, true, 0.1, 20});
        // A frame: an outer square and, joined to it, an inner one, which even-odd leaves open.
        std::vector<Point> frame;
        for (const auto& [x, y] : std::vector<std::pair<double, double>>{
                 {2.1, 2.1}, {2.9, 2.1}, {2.9, 2.9}, {2.1, 2.9}, {2.1, 2.1}, {2.3, 2.3}, {2.3, 2.7}, {2.7, 2.7}, {2.7, 2.3}, {2.3, 2.3}})
            frame.push_back({x * k, y * k});
        s.patches.push_back({Patch::Shape::Polygon, frame, true, 0, 70});
        const FloorMap map(s);
        const FloorRaster raster(s, vehicle::kLightSpot);
        EXPECT_LE(raster.cellSize(), std::max(0.002, size / 2000)) << size;
        const double clear = 2 * vehicle::kLightSpot + 2 * raster.cellSize();
        int compared = 0;
        for (double x = 0.01; x < size; x += size / 150)
            for (double y = 0.01; y < size; y += size / 150) {
                const int b = map.brightnessAt({x, y});
                bool uniform = true;
                for (int a = 0; a < 8 && uniform; ++a)
                    uniform = map.brightnessAt({x + clear * std::cos(a * std::numbers::pi / 4),
                                                y + clear * std::sin(a * std::numbers::pi / 4)}) == b;
                if (!uniform)
                    continue;
                ++compared;
                ASSERT_NEAR(raster.spotBrightness({x, y}), b, 0.5) << size << " m at " << x << ", " << y;
            }
        EXPECT_GT(compared, 15000) << size;  // most of the floor is away from edges
    }
}

} // namespace
} // namespace world
