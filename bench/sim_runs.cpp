// A run log's replay and "Klappt es immer?": the two-way track program on "Spur",
// ten minutes of it replayed from its log (in multiples of real time), and a batch of
// runs of it on the worker threads (runs a second).

#include "Replay.h"
#include "RunBatch.h"
#include "RunRecorder.h"
#include "programs/Programs.h"

#include <benchmark/benchmark.h>

namespace {

using dravik::Op;
using dravik::Value;

Value N(int n) { return Value::int16(static_cast<std::int16_t>(n)); }

brickSim::run::RunLog trackRun(brick::Units units)
{
    brickSim::run::SceneRefResult ref = brickSim::run::loadSceneRef(QStringLiteral("Spur"));
    world::World w(ref.value.scene);
    brickSim::run::RunRecorder recorder(ref.value, 1, w.snapshot().vehicle, {});
    brick::SteppedClock clock;
    brick::BrickOptions o;
    o.environment = &w;
    o.clock = &clock;
    o.arrived = [&](const brick::Arrival& a) { recorder.arrived(a); };
    brick::VirtualBrick b(o);
    const auto send = [&](Op op, std::vector<Value> args) { b.call(static_cast<int>(op), dravik::CallKind::Method, args); };
    send(Op::SelectSlot, {N(programs::SpurEgalWieRum.slot)});
    send(Op::TaskBegin, {N(0)});
    for (const programs::Step& step : programs::SpurEgalWieRum.body)
        send(step.op, programs::arguments(step));
    send(Op::TaskEnd, {});
    send(Op::TaskStart, {N(0)});
    clock.advance(units);
    b.advance(0);
    return recorder.log(b.snapshot().time);
}

void BM_ReplayTenMinutes(benchmark::State& state)
{
    const brickSim::run::RunLog log = trackRun(60'000);
    for (auto _ : state) {
        brickSim::run::Replay replay(log);
        replay.stepTo(replay.end());
        benchmark::DoNotOptimize(replay.world().snapshot(world::World::Trail::Without).vehicle);
    }
    state.counters["xRealTime"] = benchmark::Counter(600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FiftyRunsOfTwoMinutes(benchmark::State& state)
{
    const brickSim::run::RunLog log = trackRun(0);
    brickSim::run::BatchSettings s;
    s.scene = log.scene.scene;
    s.programs = brickSim::run::Replay(log).brick().storedPrograms();  // the program the log downloaded
    s.runs = 50;
    int succeeded = 0;
    for (auto _ : state)
        succeeded = brickSim::run::runBatch(s).succeeded();
    state.counters["runsPerSecond"] = benchmark::Counter(50.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["succeeded"] = succeeded;
}
BENCHMARK(BM_FiftyRunsOfTwoMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
