#pragma once
// A built-in program run on a built-in scene, headless: downloaded straight
// into a virtual brick on a stepped clock that drives a world, then advanced
// unit by unit while what the program should achieve is measured. For the
// scenario tests and for calibrating the vehicle (world_calibrate).

#include "programs/Programs.h"
#include "world/World.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace scenario {

struct Run {
    const programs::Program* program = nullptr;
    QString scene;                     // a built-in scene's name or a scene file
    int power = 3;                     // set with POWER before the download, as the window does
    std::optional<world::Pose> start;  // else the scene's
    std::uint32_t seed = 1;
    int units = 6000;
};

struct Outcome {
    int units = 0;
    int overDark = 0;      // units the light sensor's spot centre was over the floor's dark (<= 45)
    int centreOffBright = 0;  // units the vehicle's centre was over the dark (off the sheet)
    int contacts = 0;      // bumper presses
    int backOffs = 0;      // times both wheels went backward
    double travelled = 0;  // m, the centre's path
    double farthest = 0;   // m, from the start
    world::Pose start, end;
    bool running = false;  // the program still runs at the end
    bool motorsOff = false;
    std::uint64_t path = 0;  // a hash of the path, to tell runs apart

    double overDarkShare() const { return units ? double(overDark) / units : 0; }
};

Outcome run(const Run& r);

// Points on "Spur"'s track and the heading along it, counter-clockwise or clockwise.
world::Pose onSpur(int point, bool clockwise);
constexpr int kSpurPoints = 4;

} // namespace scenario
