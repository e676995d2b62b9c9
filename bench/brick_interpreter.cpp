// Statements per second of the brick's interpreter, on the stepped clock.

#include "brick/VirtualBrick.h"

#include <benchmark/benchmark.h>

namespace {

using dravik::Op;
using dravik::Value;

Value N(int n) { return Value::int16(static_cast<std::int16_t>(n)); }

void send(brick::VirtualBrick& b, Op op, std::vector<Value> args = {})
{
    b.call(static_cast<int>(op), dravik::CallKind::Method, args);
}

// A loop that never waits, so every unit runs the full statement share:
// a sensor read, a comparison, a draw or a literal.
void download(brick::VirtualBrick& b)
{
    send(b, Op::TaskBegin, {N(0)});
    send(b, Op::LoopBegin, {N(2), N(0)});
    send(b, Op::VariableSet, {N(1), N(9), N(1)});
    send(b, Op::IfBegin, {N(0), N(1), N(0), N(2), N(45)});
    send(b, Op::VariableSet, {N(2), N(4), N(100)});
    send(b, Op::IfElse);
    send(b, Op::VariableSet, {N(2), N(2), N(0)});
    send(b, Op::IfEnd);
    send(b, Op::LoopEnd);
    send(b, Op::TaskEnd);
    send(b, Op::TaskStart, {N(0)});
}

void BM_Statements(benchmark::State& state)
{
    brick::ScriptedEnvironment env;
    env.setLight(1, {{0, 80}, {500, 20}});
    brick::SilentOutput sound;
    const brick::SteppedClock clock;
    brick::VirtualBrick b({.environment = &env, .sound = &sound, .seed = 1, .clock = &clock});
    download(b);
    std::uint64_t statements = 0;
    const bool traced = state.range(0) != 0;
    if (traced)
        b.setTraceHook([&](const brick::TraceEvent&) { ++statements; });
    for (auto _ : state)
        b.advance(1000);
    if (!traced)
        statements = static_cast<std::uint64_t>(state.iterations()) * 1000 * 32;  // the share per unit
    state.counters["statements/s"] = benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Statements)->ArgName("traced")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
