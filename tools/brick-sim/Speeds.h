#pragma once
// The simulation's speeds: how much faster than real time the brick's clock runs.

namespace brickSim {

inline constexpr int kSpeeds[] = {1, 2, 4, 10};

} // namespace brickSim
