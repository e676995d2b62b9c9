/*
 * Drives a built-in program through a scene without a window and measures how it went. The run
 * resolves the scene, joins world, clock and brick, and sends the download as direct calls; then
 * it advances unit by unit and compares each snapshot with the previous one. The download must be
 * complete before TaskStart. A scene that cannot be resolved ends the process. The start poses on
 * the track can be passed in as a run's start.
 */
#include "Scenario.h"

#include "brick/VirtualBrick.h"
#include "world/FloorMap.h"
#include "world/Scenes.h"

#include <cmath>
#include <numbers>

namespace scenario {

namespace {

using dravik::Op;
using dravik::Value;

Value N(int n) { return Value::int16(static_cast<std::int16_t>(n)); }

void send(brick::VirtualBrick& b, Op op, std::vector<Value> args = {})
{
    b.call(static_cast<int>(op), dravik::CallKind::Method, args);
}

} // namespace

world::Pose onSpur(int point, bool clockwise)
{
    // Along the track counter-clockwise: the bottom, the right end, the top, the left end.
    constexpr double pi = std::numbers::pi;
    static const world::Pose ccw[kSpurPoints] = {
        {1.2, 0.3, 0}, {2.1, 0.9, pi / 2}, {1.2, 1.35, pi}, {0.3, 0.9, -pi / 2}};
    // The index wraps, so point 5 is point 1 again. Turning round keeps the heading within -pi to
    // pi: pi / 2 becomes 3 pi / 2 and is folded to -pi / 2.
    world::Pose p = ccw[point % kSpurPoints];
    if (clockwise)
        p.heading = std::remainder(p.heading + pi, 2 * pi);
    return p;
}

Outcome run(const Run& r)
{
    world::SceneResult loaded = world::resolveScene(r.scene);
    if (!loaded.ok())
        qFatal("%s", qPrintable(loaded.description));
    world::Scene scene = loaded.value;
    // The start must be replaced before the world is built from the scene.
    if (r.start)
        scene.start = *r.start;
    const world::FloorMap floor(scene);
    world::World w(scene, world::WorldOptions{r.seed});
    brick::SilentOutput sound;
    brick::SteppedClock clock;
    brick::BrickOptions o;
    o.clock = &clock;
    o.environment = &w;
    o.sound = &sound;
    o.seed = r.seed;
    brick::VirtualBrick b(o);

    send(b, Op::MotorsPower, {Value::text(QStringLiteral("012")), N(2), N(r.power)});
    send(b, Op::SelectSlot, {N(r.program->slot)});
    send(b, Op::TaskBegin, {N(0)});
    for (const programs::Step& step : r.program->body)
        send(b, step.op, programs::arguments(step));
    send(b, Op::TaskEnd);
    send(b, Op::TaskStart, {N(0)});

    Outcome out;
    out.start = w.snapshot(world::World::Trail::Without).vehicle;
    world::Pose last = out.start;
    bool touching = false, backing = false;
    for (int i = 0; i < r.units; ++i) {
        b.advance(1);
        const world::WorldSnapshot s = w.snapshot(world::World::Trail::Without);
        const world::Pose p = s.vehicle;
        out.travelled += std::hypot(p.x - last.x, p.y - last.y);
        out.farthest = std::max(out.farthest, std::hypot(p.x - out.start.x, p.y - out.start.y));
        last = p;
        out.overDark += floor.brightnessAt(s.lightSensor) <= 45 ? 1 : 0;
        out.centreOffBright += floor.brightnessAt({p.x, p.y}) <= 45 ? 1 : 0;
        // Only the change from free to pressed counts, so a bumper held for ten units is one
        // contact. Back-offs are counted the same way.
        out.contacts += s.bumper && !touching ? 1 : 0;
        touching = s.bumper;
        const bool back = s.motors[0].on && s.motors[2].on && !s.motors[0].forward && !s.motors[2].forward;
        out.backOffs += back && !backing ? 1 : 0;
        backing = back;
        // Every 50th position enters the hash, rounded to a tenth of a millimetre (1.2 m gives
        // 12000). The old value is multiplied first, so the order of positions matters too.
        if (i % 50 == 0)
            out.path = out.path * 1000003u ^ std::uint64_t(std::llround(p.x * 1e4)) * 7919u ^
                       std::uint64_t(std::llround(p.y * 1e4));
    }
    out.units = r.units;
    out.end = last;
    const brick::BrickSnapshot bs = b.snapshot();
    out.running = !bs.running.empty();
    out.motorsOff = !bs.motors[0].on && !bs.motors[2].on;
    return out;
}

} // namespace scenario
