// The headless world's speed in multiples of real time: the two-way track
// program driving the vehicle round "Spur" on the stepped clock, the world
// moving its bodies and the light sensor read every unit; beside it the anchor,
// a bare Box2D world with the same bodies stepped as often.
//
// bench_world            Google Benchmark's report
// bench_world --table    the row for bench/run: both by turns, as median and ratio

#include "Table.h"
#include "brick/VirtualBrick.h"
#include "programs/Programs.h"
#include "world/Scenes.h"
#include "world/Vehicle.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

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
        changes.push_back({output, s, time});
        m_inner.motorChanged(output, s, time);
    }
    void sensorChanged(int input, int type, int mode, brick::Units time) override
    {
        m_inner.sensorChanged(input, type, mode, time);
    }
    void advance(brick::Units time) override { m_inner.advance(time); }
    std::uint64_t readings = 0;
    struct Change {
        int output;
        brick::MotorState state;
        brick::Units time;
    };
    std::vector<Change> changes;  // every motor change, in order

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

constexpr int kUnits = 1000;  // ten simulated seconds per iteration

// The brick running the two-way track program in a world on "Spur".
struct WorldOnSpur {
    WorldOnSpur() : made(world::makeWorld(QStringLiteral("Spur")))
    {
        if (!made.ok())
            return;
        env = std::make_unique<Counting>(*made.value);
        brick::BrickOptions o;
        o.clock = &clock;
        o.environment = env.get();
        o.sound = &sound;
        b = std::make_unique<brick::VirtualBrick>(o);
        download(*b);
        start = made.value->snapshot(world::World::Trail::Without).vehicle;
    }
    // Empty when every unit was advanced, the light sensor read and the vehicle moved.
    std::string check(std::int64_t units) const
    {
        const world::WorldSnapshot end = made.value->snapshot(world::World::Trail::Without);
        if (b->snapshot().time != units || end.time != units || env->readings < static_cast<std::uint64_t>(units) ||
            b->snapshot().running.empty() || (end.vehicle.x == start.x && end.vehicle.y == start.y))
            return "the world did not do the work (units, readings or motion missing)";
        return {};
    }

    world::WorldResult made;
    std::unique_ptr<Counting> env;
    brick::SilentOutput sound;
    brick::SteppedClock clock;
    std::unique_ptr<brick::VirtualBrick> b;
    world::Pose start;
};

// The anchor: Box2D alone with the bodies the world makes for "Spur" (the
// floor's rim, the vehicle's hull and bumper), one step per unit as the world
// does, the vehicle moved along the world's own path (its velocities, unit by
// unit, recorded from a run of the world), so that both meet the same pairs.
struct BareBox2d {
    struct Motion {
        b2Vec2 velocity;
        float turn;
    };

    explicit BareBox2d(std::vector<Motion> motions) : physics(b2Vec2(0, 0)), path(std::move(motions))
    {
        b2BodyDef rimDef;
        b2Body* rim = physics.CreateBody(&rimDef);
        const b2Vec2 corners[4] = {b2Vec2(0, 0), b2Vec2(0, 1.8f), b2Vec2(2.4f, 1.8f), b2Vec2(2.4f, 0)};
        b2ChainShape loop;
        loop.CreateLoop(corners, 4);
        rim->CreateFixture(&loop, 0);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.allowSleep = false;
        def.position.Set(1.2f, 0.3f);  // "Spur"'s start
        vehicle = physics.CreateBody(&def);
        namespace v = world::vehicle;
        b2PolygonShape hull;
        hull.SetAsBox(float(v::kLength / 2) - b2_polygonRadius, float(v::kWidth / 2) - b2_polygonRadius);
        vehicle->CreateFixture(&hull, 10);
        const float depth = 0.01f + float(v::kBumperDepth);
        b2PolygonShape strip;
        strip.SetAsBox(depth / 2, float(v::kWidth / 2 - v::kBumperInset),
                       b2Vec2(float(v::kLength / 2 + v::kBumperDepth) - depth / 2, 0), 0);
        strip.m_radius = 0;
        b2FixtureDef sd;
        sd.shape = &strip;
        sd.isSensor = true;
        vehicle->CreateFixture(&sd);
    }
    void advance(int units)
    {
        for (int i = 0; i < units; ++i) {
            const Motion& m = path[std::size_t(steps + i) % path.size()];
            vehicle->SetLinearVelocity(m.velocity);
            vehicle->SetAngularVelocity(m.turn);
            physics.Step(float(brick::kUnitMs / 1000.0), 8, 3);
        }
        steps += units;
    }

    // The world's path over this many units, as velocities.
    static std::vector<Motion> recorded(std::int64_t units)
    {
        WorldOnSpur w;
        std::vector<Motion> out;
        world::Pose last = w.start;
        const float dt = float(brick::kUnitMs / 1000.0);
        for (std::int64_t i = 0; i < units; ++i) {
            w.b->advance(1);
            const world::Pose p = w.made.value->snapshot(world::World::Trail::Without).vehicle;
            out.push_back({b2Vec2(float(p.x - last.x) / dt, float(p.y - last.y) / dt),
                           float(std::remainder(p.heading - last.heading, 2 * M_PI)) / dt});
            last = p;
        }
        return out;
    }

    b2World physics;
    std::vector<Motion> path;
    b2Body* vehicle = nullptr;
    std::int64_t steps = 0;
};

void BM_WorldOnSpur(benchmark::State& state)
{
    WorldOnSpur w;
    if (!w.made.ok()) {
        state.SkipWithError(qPrintable(w.made.description));
        return;
    }
    for (auto _ : state)
        w.b->advance(kUnits);
    const auto units = static_cast<std::int64_t>(state.iterations()) * kUnits;
    if (const std::string fault = w.check(units); !fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
    }
    const double simulatedSeconds = static_cast<double>(units) * brick::kUnitMs / 1000.0;
    state.counters["x_real_time"] = benchmark::Counter(simulatedSeconds, benchmark::Counter::kIsRate);
    state.counters["readings/unit"] = static_cast<double>(w.env->readings) / static_cast<double>(units);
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
    constexpr int kCrowdedUnits = 100;
    for (auto _ : state)
        b.advance(kCrowdedUnits);
    const auto units = static_cast<std::int64_t>(state.iterations()) * kCrowdedUnits;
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

void BM_BareBox2dSameBodies(benchmark::State& state)
{
    BareBox2d bare(BareBox2d::recorded(60 * kUnits));
    for (auto _ : state)
        bare.advance(kUnits);
    const double simulatedSeconds = static_cast<double>(bare.steps) * brick::kUnitMs / 1000.0;
    state.counters["x_real_time"] = benchmark::Counter(simulatedSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareBox2dSameBodies)->Unit(benchmark::kMillisecond);

// The world alone, as the track program's brick drives it: its motor changes
// replayed at their units, the light read once a unit.
struct ReplayedWorld {
    explicit ReplayedWorld(std::vector<Counting::Change> recorded)
        : made(world::makeWorld(QStringLiteral("Spur"))), changes(std::move(recorded))
    {
        applyDue();  // the download's, before the first unit
    }
    void advance(int units)
    {
        for (int i = 0; i < units; ++i) {
            made.value->advance(++time);
            applyDue();
            readings += made.value->light(1, time);
        }
    }
    void applyDue()
    {
        for (; next < changes.size() && changes[next].time <= time; ++next)
            made.value->motorChanged(changes[next].output, changes[next].state, changes[next].time);
    }
    world::WorldResult made;
    std::vector<Counting::Change> changes;
    std::size_t next = 0;
    brick::Units time = 0;
    std::int64_t readings = 0;
};

// The table's row: ten simulated seconds each, by turns.
int table()
{
    const std::int64_t units = std::int64_t(bench::kWarmUp + bench::kRuns) * kUnits;
    WorldOnSpur w;
    if (!w.made.ok()) {
        std::fprintf(stderr, "bench_world: %s\n", qPrintable(w.made.description));
        return 1;
    }
    w.b->advance(int(units));
    if (const std::string fault = w.check(units); !fault.empty()) {
        std::fprintf(stderr, "bench_world: %s\n", fault.c_str());
        return 1;
    }
    ReplayedWorld replayed(w.env->changes);
    BareBox2d bare(BareBox2d::recorded(units));
    WorldOnSpur withBrick;
    bench::Row row{"world step on \"Spur\", track program's motors, 10 s", "ms", {}, "bare Box2D, same bodies", {}, {1.5}};
    // The same with the brick interpreting the program beside it (its part is the brick's).
    bench::Row brickRow{"the same with the brick running the program", "ms", {}, "bare Box2D, same bodies", {}, {2}};
    const auto time = [](auto&& work) {
        const std::int64_t t0 = bench::monotonicNs();
        work();
        return double(bench::monotonicNs() - t0) / 1e6;
    };
    for (int run = 0; run < bench::kWarmUp + bench::kRuns; ++run) {
        const double anchor = time([&] { bare.advance(kUnits); });
        const double measured = time([&] { replayed.advance(kUnits); });
        const double both = time([&] { withBrick.b->advance(kUnits); });
        if (run >= bench::kWarmUp) {
            row.anchorSamples.push_back(anchor);
            row.measured.push_back(measured);
            brickRow.anchorSamples.push_back(anchor);
            brickRow.measured.push_back(both);
        }
    }
    // The replay must have driven the same path as the brick did.
    const world::Pose a = w.made.value->snapshot(world::World::Trail::Without).vehicle;
    const world::Pose b = replayed.made.value->snapshot(world::World::Trail::Without).vehicle;
    if (a.x != b.x || a.y != b.y || a.heading != b.heading) {
        std::fprintf(stderr, "bench_world: the replayed world left the brick's path\n");
        return 1;
    }
    const bool met = bench::printRow(row);
    return bench::printRow(brickRow) && met ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--table") == 0)
        return table();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
