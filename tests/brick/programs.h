#pragma once
// The six built-in program bodies exactly as the window sends them, as lists
// of calls, for running them through the brick.

#include "common/Operations.h"
#include "common/Value.h"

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

// slot 0
inline const Body kTwiceForward = {
    {Op::MotorsForward, {M("012")}},
    {Op::LoopBegin, {N(2), N(2)}},
    {Op::MotorsOn, {M("012")}},
    {Op::WaitFor, {N(2), N(50)}},
    {Op::MotorsOff, {M("012")}},
    {Op::WaitFor, {N(2), N(50)}},
    {Op::LoopEnd, {}},
};

// slot 1
inline const Body kSquare = {
    {Op::MotorsForward, {M("012")}},
    {Op::MotorsOn, {M("012")}},
    {Op::LoopBegin, {N(2), N(4)}},
    {Op::WaitFor, {N(2), N(200)}},
    {Op::MotorsToggle, {M("2")}},
    {Op::WaitFor, {N(2), N(110)}},
    {Op::MotorsToggle, {M("2")}},
    {Op::LoopEnd, {}},
    {Op::MotorsOff, {M("012")}},
};

// slot 2
inline const Body kObstacle = {
    {Op::SensorType, {N(0), N(1)}},
    {Op::SensorMode, {N(0), N(1), N(0)}},
    {Op::MotorsForward, {M("012")}},
    {Op::MotorsOn, {M("012")}},
    {Op::LoopBegin, {N(2), N(5)}},
    {Op::VariableSet, {N(1), N(13), N(0)}},
    {Op::WhileBegin, {N(0), N(1), N(3), N(2), N(1)}},
    {Op::WaitFor, {N(2), N(1)}},
    {Op::VariableSet, {N(1), N(13), N(0)}},
    {Op::WhileEnd, {}},
    {Op::MotorsToggle, {M("012")}},
    {Op::WaitFor, {N(2), N(100)}},
    {Op::VariableSet, {N(2), N(4), N(100)}},
    {Op::IfBegin, {N(0), N(2), N(0), N(2), N(50)}},
    {Op::MotorsToggle, {M("0")}},
    {Op::IfElse, {}},
    {Op::MotorsToggle, {M("2")}},
    {Op::IfEnd, {}},
    {Op::WaitFor, {N(2), N(50)}},
    {Op::MotorsForward, {M("012")}},
    {Op::LoopEnd, {}},
    {Op::MotorsOff, {M("012")}},
};

// slot 3
inline const Body kSheet = {
    {Op::Command32, {N(2), N(2)}},
    {Op::SensorType, {N(1), N(3)}},
    {Op::SensorMode, {N(1), N(4), N(0)}},
    {Op::MotorsForward, {M("012")}},
    {Op::MotorsOn, {M("012")}},
    {Op::LoopBegin, {N(2), N(0)}},
    {Op::VariableSet, {N(1), N(2), N(100)}},
    {Op::WhileBegin, {N(0), N(1), N(0), N(2), N(45)}},
    {Op::VariableSet, {N(1), N(9), N(1)}},
    {Op::WhileEnd, {}},
    {Op::MotorsToggle, {M("012")}},
    {Op::WaitFor, {N(2), N(20)}},
    {Op::MotorsToggle, {M("0")}},
    {Op::WaitFor, {N(2), N(20)}},
    {Op::MotorsForward, {M("012")}},
    {Op::LoopEnd, {}},
    {Op::MotorsOff, {M("012")}},
};

// slot 4, right-turn track
inline const Body kTrackRight = {
    {Op::SensorType, {N(1), N(3)}},
    {Op::SensorMode, {N(1), N(4), N(0)}},
    {Op::Command32, {N(2), N(2)}},
    {Op::MotorsForward, {M("012")}},
    {Op::MotorsOn, {M("02")}},
    {Op::LoopBegin, {N(2), N(0)}},
    {Op::VariableSet, {N(1), N(2), N(0)}},
    {Op::WhileBegin, {N(0), N(1), N(1), N(2), N(45)}},
    {Op::VariableSet, {N(1), N(9), N(1)}},
    {Op::WhileEnd, {}},
    {Op::MotorsToggle, {M("2")}},
    {Op::WhileBegin, {N(0), N(1), N(0), N(2), N(45)}},
    {Op::VariableSet, {N(1), N(9), N(1)}},
    {Op::WhileEnd, {}},
    {Op::MotorsToggle, {M("2")}},
    {Op::LoopEnd, {}},
    {Op::MotorsOff, {M("02")}},
};

// slot 4, two-way track
inline const Body kTrackBothWays = {
    {Op::SensorType, {N(1), N(3)}},
    {Op::SensorMode, {N(1), N(4), N(0)}},
    {Op::Command32, {N(2), N(2)}},
    {Op::MotorsForward, {M("012")}},
    {Op::MotorsOn, {M("02")}},
    {Op::LoopBegin, {N(2), N(0)}},
    {Op::VariableSet, {N(1), N(2), N(0)}},
    {Op::WhileBegin, {N(0), N(1), N(1), N(2), N(45)}},
    {Op::VariableSet, {N(1), N(9), N(1)}},
    {Op::WhileEnd, {}},
    {Op::MotorsToggle, {M("0")}},
    {Op::WaitFor, {N(2), N(20)}},
    {Op::MotorsToggle, {M("02")}},
    {Op::VariableSet, {N(1), N(2), N(100)}},
    {Op::WhileBegin, {N(0), N(1), N(0), N(2), N(45)}},
    {Op::VariableSet, {N(1), N(9), N(1)}},
    {Op::WhileEnd, {}},
    {Op::MotorsToggle, {M("2")}},
    {Op::LoopEnd, {}},
    {Op::MotorsOff, {M("02")}},
};

} // namespace brick::test
