// The headless world's speed in multiples of real time: the two-way track
// program driving the vehicle round "Spur" on the stepped clock, the world
// moving its bodies and the light sensor read every unit.

#include "brick/VirtualBrick.h"
#include "programs/Programs.h"
#include "world/Scenes.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>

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

// A crowded scene: `boxes` movable boxes of 0.1 m packed side by side in a square
// ahead of the vehicle (touching, none overlapping), `walls` walls in a grid of
// their own, and a polygon of `points` corners under the light sensor. The vehicle
// drives into the boxes at full power, so most of them end up pushing each other.
world::Scene crowded(int boxes, int walls, int points)
{
    world::Scene s;
    s.name = QStringLiteral("Gedränge");
    s.width = s.height = 20;
    s.start = {1, 10, 0};
    const int side = static_cast<int>(std::ceil(std::sqrt(boxes)));
    for (int i = 0; i < boxes; ++i)
        s.boxes.push_back({{1.3 + 0.1 * (i % side), 10 - 0.05 * side + 0.1 * (i / side)}, 0.1, 0.1, 0, true});
    for (int i = 0; i < walls; ++i)
        s.walls.push_back({{12 + 0.2 * (i % 30), 1 + 0.2 * (i / 30)}, 0.1, 0.1, 0, false});
    if (points >= 3) {
        world::Patch p;
        for (int i = 0; i < points; ++i) {
            const double a = 2 * 3.14159265358979 * i / points;
            p.points.push_back({1 + 0.5 * std::cos(a), 10 + 0.5 * std::sin(a)});
        }
        p.brightness = 20;
        s.patches.push_back(std::move(p));
    }
    return s;
}

void BM_WorldCrowded(benchmark::State& state)
{
    world::World w(crowded(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                           static_cast<int>(state.range(2))));
    Counting env(w);
    brick::SilentOutput sound;
    brick::SteppedClock clock;
    brick::BrickOptions o;
    o.clock = &clock;
    o.environment = &env;
    o.sound = &sound;
    brick::VirtualBrick b(o);
    send(b, Op::SensorType, {N(1), N(3)});
    send(b, Op::MotorsPower, {M("02"), N(2), N(7)});
    send(b, Op::MotorsOn, {M("02")});
    constexpr int kUnits = 100;
    for (auto _ : state)
        b.advance(kUnits);
    const auto units = static_cast<std::int64_t>(state.iterations()) * kUnits;
    if (w.snapshot(world::World::Trail::Without).time != units) {
        state.SkipWithError("the world did not move every unit");
        return;
    }
    const double simulatedSeconds = static_cast<double>(units) * brick::kUnitMs / 1000.0;
    state.counters["x_real_time"] = benchmark::Counter(simulatedSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WorldCrowded)
    ->ArgNames({"boxes", "walls", "points"})
    ->Args({0, 0, 20000})
    ->Args({0, 1000, 0})
    ->Args({0, 4000, 0})
    ->Args({100, 0, 0})
    ->Args({200, 0, 0})
    ->Args({400, 0, 0})
    ->Args({800, 0, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
