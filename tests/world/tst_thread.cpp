// A world driven by a real-time brick on its own thread while a view reads
// snapshots and moves the vehicle from another: run under ThreadSanitizer.

#include "brick/VirtualBrick.h"
#include "world/Scenes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace world {
namespace {

using dravik::Op;
using dravik::Value;

TEST(WorldThreads, TheBrickDrivesWhileAViewReadsAndPlaces)
{
    WorldResult made = makeWorld(QStringLiteral("Hindernisse"));
    ASSERT_TRUE(made.ok());
    World& w = *made.value;
    brick::ScaledClock clock;
    clock.setRate(50);
    brick::SilentOutput sound;
    brick::BrickOptions o;
    o.environment = &w;
    o.sound = &sound;
    o.clock = &clock;
    brick::VirtualBrick b(o);
    auto call = [&](Op op, std::vector<Value> args) { return b.call(int(op), dravik::CallKind::Method, args); };
    call(Op::SensorType, {Value::int16(0), Value::int16(1)});
    call(Op::MotorsOn, {Value::text("02")});

    std::atomic<bool> done{false};
    std::thread view([&] {
        for (int i = 0; !done; ++i) {
            const WorldSnapshot s = w.snapshot();
            EXPECT_GE(s.trail.size(), 1u);
            if (i % 50 == 0)
                w.place({1.2, 1.0, i * 0.1});
            if (i % 200 == 0)
                w.reset();
            std::this_thread::yield();
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until)
        EXPECT_TRUE(b.call(int(Op::Probe37), dravik::CallKind::MethodOrGet, {}).ok());
    done = true;
    view.join();
    EXPECT_GT(w.snapshot().time, 100);  // it ran: 200 ms at fifty times real time
}

} // namespace
} // namespace world
