// The light sensor spot's trail: where it has looked, kept beside the centre's,
// and handed to a view only from what it has not seen.

#include "world/Vehicle.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cmath>

namespace world {
namespace {

Scene openFloor()
{
    Scene s;
    s.name = "Test";
    s.width = 3;
    s.height = 3;
    // Starting 1.5 m from every rim leaves ample room: at power 3 a straight run of 100 units
    // covers only about 0.12 m.
    s.start = {1.5, 1.5, 0};
    return s;
}

class SpotTrail : public ::testing::Test {
protected:
    void SetUp() override { world.advance(0); }
    void both(bool forward)
    {
        world.motorChanged(0, {true, forward, false, 3, false}, time);
        world.motorChanged(2, {true, forward, false, 3, false}, time);
    }
    void turnOnTheSpot()
    {
        // Left wheel back and right wheel forward turn the vehicle counter-clockwise about its
        // centre.
        world.motorChanged(0, {true, false, false, 3, false}, time);
        world.motorChanged(2, {true, true, false, 3, false}, time);
    }
    void run(int units)
    {
        // Time carries over between runs, so a second run(60) steps units 61 to 120 rather than
        // repeating the first ones.
        for (int i = 0; i < units; ++i)
            world.advance(++time);
    }

    World world{openFloor()};
    brick::Units time = 0;
};

TEST_F(SpotTrail, ItFollowsTheSensorNotTheCentre)
{
    both(true);
    run(100);
    const WorldSnapshot s = world.snapshot();
    ASSERT_GT(s.spotTrail.size(), 10u);
    const Point last = s.spotTrail.back();
    // Heading stays 0, so the sensor's lead over the centre lies wholly along x.
    EXPECT_NEAR(last.x - s.trail.back().x, vehicle::kLightAhead, 0.01);
    EXPECT_NEAR(last.y, s.trail.back().y, 1e-3);
    EXPECT_EQ(s.spotFirst, 0u);
    EXPECT_EQ(s.spotAdded, s.spotTrail.size());
}

TEST_F(SpotTrail, TurningOnTheSpotMovesTheSpotOnly)
{
    const WorldSnapshot before = world.snapshot();
    turnOnTheSpot();
    run(50);
    const WorldSnapshot after = world.snapshot();
    // The centre stays put while the spot, kLightAhead in front of it, sweeps an arc.
    EXPECT_EQ(after.trail.size(), before.trail.size());
    EXPECT_GT(after.spotTrail.size(), before.spotTrail.size() + 5);
}

TEST_F(SpotTrail, SinceGivesOnlyWhatIsNewAndAllOfANewTrail)
{
    both(true);
    run(60);
    // No trail is expected to have the epoch ~0ull, so this asks as a view that has seen nothing.
    const WorldSnapshot first = world.snapshotSince(~0ull, 0);
    ASSERT_FALSE(first.spotTrail.empty());
    EXPECT_TRUE(first.trail.empty());
    run(60);
    const WorldSnapshot next = world.snapshotSince(first.trailEpoch, first.spotAdded);
    ASSERT_FALSE(next.spotTrail.empty());
    EXPECT_EQ(next.spotFirst, first.spotAdded);
    // spotAdded counts on across calls: with 8 spots seen and 5 new, spotFirst is 8 and spotAdded
    // 13.
    EXPECT_EQ(next.spotAdded, first.spotAdded + next.spotTrail.size());
    EXPECT_TRUE(world.snapshotSince(next.trailEpoch, next.spotAdded).spotTrail.empty());  // nothing new

    // Placed: a new trail, given whole although fewer spots than seen have been added.
    world.place({1.0, 1.0, 0});
    // The epoch is now stale, so the old count must not be used to skip spots of the new trail.
    const WorldSnapshot placed = world.snapshotSince(next.trailEpoch, next.spotAdded);
    EXPECT_NE(placed.trailEpoch, next.trailEpoch);
    ASSERT_EQ(placed.spotTrail.size(), 1u);
    EXPECT_NEAR(placed.spotTrail.front().x, 1.0 + vehicle::kLightAhead, 1e-3);
}

TEST_F(SpotTrail, AStillVehicleAddsNothing)
{
    run(200);
    // The one spot is the starting position; the count is reported even when the trails are left
    // out.
    EXPECT_EQ(world.snapshot(World::Trail::Without).spotAdded, 1u);
}

} // namespace
} // namespace world
