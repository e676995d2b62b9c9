#pragma once
// Brick time: one unit is 10 ms. The clocks live in common/ (the link runs on
// them too); these are the brick's names for them.

#include "common/Clock.h"

namespace brick {

using dravik::Clock;
using dravik::kUnitMs;
using dravik::RealClock;
using dravik::ScaledClock;
using dravik::SteppedClock;
using dravik::Units;

} // namespace brick
