#pragma once
// The six built-in program bodies exactly as the window sends them, as lists
// of calls, for running them through the brick.

#include "common/Operations.h"
#include "common/Value.h"
#include "programs/Programs.h"

#include <vector>

namespace brick::test {

struct Call {
    dravik::Op op;
    std::vector<dravik::Value> args;
};
using Body = std::vector<Call>;

inline dravik::Value M(const char* motors) { return dravik::Value::text(QString::fromLatin1(motors)); }
inline dravik::Value N(int n) { return dravik::Value::int16(static_cast<std::int16_t>(n)); }

using dravik::Op;

inline Body bodyOf(const programs::Program& program)
{
    Body body;
    for (const programs::Step& step : program.body)
        body.push_back({step.op, programs::arguments(step)});
    return body;
}

inline const Body kTwiceForward = bodyOf(programs::ZweiMalVor);       // slot 0
inline const Body kSquare = bodyOf(programs::Quadrat);                // slot 1
inline const Body kObstacle = bodyOf(programs::BisHindernis);         // slot 2
inline const Body kSheet = bodyOf(programs::AufBlatt);                // slot 3
inline const Body kTrackRight = bodyOf(programs::SpurRechtsHerum);    // slot 4, right-turn track
inline const Body kTrackBothWays = bodyOf(programs::SpurEgalWieRum);  // slot 4, two-way track

} // namespace brick::test
