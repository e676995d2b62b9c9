#pragma once
// A call as the window makes it, and the window's download frame for one built-in
// program, on any brick: the tests of the server that need programs in its slots.

#include "common/BrickCalls.h"
#include "programs/Programs.h"

#include <vector>

namespace simTest {

inline dravik::CallResult call(dravik::BrickCalls& b, dravik::Op op, std::vector<dravik::Value> args = {})
{
    return b.call(static_cast<int>(op), args.empty() ? dravik::CallKind::MethodOrGet : dravik::CallKind::Method, args);
}

// True when the program was kept (TaskEnd answered 0).
inline bool download(dravik::BrickCalls& b, const programs::Program& p)
{
    using dravik::Op;
    using dravik::Value;
    if (!call(b, Op::SelectSlot, {Value::int16(p.slot)}).ok() || !call(b, Op::TaskBegin, {Value::int16(0)}).ok())
        return false;
    for (const programs::Step& step : p.body)
        call(b, step.op, programs::arguments(step));
    const auto end = call(b, Op::TaskEnd);
    return end.ok() && end.value == Value::int16(0);
}

} // namespace simTest
