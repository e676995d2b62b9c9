#pragma once
// What the simulator window and its run controls work on: the served world, its
// brick and clock, and the run log's hooks where there is one.

#include "brick/Clock.h"
#include "brick/VirtualBrick.h"
#include "world/World.h"

namespace brickSim {

struct RunHooks;

struct SimParts {
    world::World& world;
    brick::VirtualBrick& brick;
    brick::ScaledClock& clock;  // the speed and pause (a stepped brick in tests ignores it)
    RunHooks* run = nullptr;    // the run log and what the user does through it (RunControls.h); none: the world directly
};

} // namespace brickSim
