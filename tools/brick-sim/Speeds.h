#pragma once
// The simulation's speeds: how much faster than real time the brick's clock runs.
// The one table that the speed box, the option parser and the help text read.

#include <QString>

namespace brickSim {

inline constexpr int kSpeeds[] = {1, 2, 4, 10};

bool isSpeed(long rate);
QString speedChoices();  // the speeds as a German list: "1, 2, 4 oder 10"

} // namespace brickSim
