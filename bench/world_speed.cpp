// The headless world's speed in multiples of real time: the two-way track
// program driving the vehicle round "Spur" on the stepped clock, the world
// moving its bodies and the light sensor read every unit.

#include "brick/VirtualBrick.h"
#include "programs/Programs.h"
#include "world/Scenes.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

using dravik::Op;
using dravik::Value;

Value N(int n) { return Value::int16(static_cast<std::int16_t>(n)); }
Value M(const char* m) { return Value::text(QString::fromLatin1(m)); }

void send(brick::VirtualBrick& b, Op op, std::vector<Value> args = {})
{
    b.call(static_cast<int>(op), dravik::CallKind::Method, args);
}

// Counts the readings the brick takes, so the benchmark can tell it did the work.
class Counting final : public brick::Environment {
public:
    explicit Counting(brick::Environment& inner) : m_inner(inner) {}
    int light(int input, brick::Units time) override
    {
        ++readings;
        return m_inner.light(input, time);
    }
    bool contact(int input, brick::Units time) override { return m_inner.contact(input, time); }
    void motorChanged(int output, const brick::MotorState& s, brick::Units time) override
    {
        m_inner.motorChanged(output, s, time);
    }
    void sensorChanged(int input, int type, int mode, brick::Units time) override
    {
        m_inner.sensorChanged(input, type, mode, time);
    }
    void advance(brick::Units time) override { m_inner.advance(time); }
    std::uint64_t readings = 0;

private:
    brick::Environment& m_inner;
};

// The two-way track program, framed as the window downloads it, then started.
void download(brick::VirtualBrick& b)
{
    send(b, Op::MotorsPower, {M("012"), N(2), N(3)});
    send(b, Op::SelectSlot, {N(programs::SpurEgalWieRum.slot)});
    send(b, Op::TaskBegin, {N(0)});
    for (const programs::Step& step : programs::SpurEgalWieRum.body)
        send(b, step.op, programs::arguments(step));
    send(b, Op::TaskEnd);
    send(b, Op::TaskStart, {N(0)});
}

void BM_WorldOnSpur(benchmark::State& state)
{
    world::WorldResult made = world::makeWorld(QStringLiteral("Spur"));
    if (!made.ok()) {
        state.SkipWithError(qPrintable(made.error));
        return;
    }
    Counting env(*made.world);
    brick::SilentOutput sound;
    brick::SteppedClock clock;
    brick::BrickOptions o;
    o.clock = &clock;
    o.environment = &env;
    o.sound = &sound;
    brick::VirtualBrick b(o);
    download(b);
    const world::Pose start = made.world->snapshot(world::World::Trail::Without).vehicle;

    constexpr int kUnits = 1000;  // ten simulated seconds per iteration
    for (auto _ : state)
        b.advance(kUnits);

    const auto units = static_cast<std::int64_t>(state.iterations()) * kUnits;
    const world::WorldSnapshot end = made.world->snapshot(world::World::Trail::Without);
    if (b.snapshot().time != units || end.time != units || env.readings < static_cast<std::uint64_t>(units) ||
        b.snapshot().running.empty() || (end.vehicle.x == start.x && end.vehicle.y == start.y)) {
        state.SkipWithError("the world did not do the work (units, readings or motion missing)");
        return;
    }
    const double simulatedSeconds = static_cast<double>(units) * brick::kUnitMs / 1000.0;
    state.counters["x_real_time"] = benchmark::Counter(simulatedSeconds, benchmark::Counter::kIsRate);
    state.counters["readings/unit"] = static_cast<double>(env.readings) / static_cast<double>(units);
}
BENCHMARK(BM_WorldOnSpur)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
