// The vehicle in a world on the stepped clock: wheels, walls, sensors.

#include "world/Scenes.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cmath>

namespace world {
namespace {

brick::MotorState on(bool forward, int power = 3) { return {true, forward, false, power, false}; }

TEST(Smoke, FreiLoadsAndTheVehicleDrives)
{
    auto made = makeWorld("Frei");
    ASSERT_TRUE(made.ok()) << made.error.toStdString();
    World& w = *made.world;
    const Pose start = w.snapshot().vehicle;
    w.motorChanged(0, on(true), 0);
    w.motorChanged(2, on(true), 0);
    for (int t = 1; t <= 100; ++t)
        w.advance(t);
    const Pose end = w.snapshot().vehicle;
    EXPECT_NEAR(std::hypot(end.x - start.x, end.y - start.y), 0.12, 0.002);
}

} // namespace
} // namespace world
