// The brick in real time, on its own thread, with callers on other threads.
// Run under ThreadSanitizer too (build-tsan).

#include "BrickFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace brick::test {
namespace {

using namespace std::chrono_literals;

// Both references are kept as plain pointers in the options, so env and sound must outlive the
// brick. That is why each test declares them before it: locals are destroyed in reverse order.
std::unique_ptr<VirtualBrick> realTimeBrick(ScriptedEnvironment& env, SoundOutput& sound)
{
    BrickOptions o;
    o.environment = &env;
    o.sound = &sound;
    return std::make_unique<VirtualBrick>(o);
}

dravik::CallResult send(VirtualBrick& b, Op op, std::vector<dravik::Value> args = {})
{
    return b.call(static_cast<int>(op), dravik::CallKind::Method, args);
}

// Checks pred before the clock, so a condition that already holds succeeds even with a limit of
// zero. Between checks it sleeps 2 ms, so success may be noticed that much late.
template <typename Pred>
bool within(std::chrono::milliseconds limit, Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST(RealTimeBrick, RunsAProgramInRealTime)
{
    ScriptedEnvironment env;
    SilentOutput sound;
    auto b = realTimeBrick(env, sound);
    ASSERT_TRUE(send(*b, Op::TaskBegin, {N(0)}).value.toFlag());
    send(*b, Op::MotorsOn, {M("0")});
    send(*b, Op::WaitFor, {N(2), N(5)});
    send(*b, Op::MotorsOff, {M("0")});
    ASSERT_EQ(send(*b, Op::TaskEnd).value.toInt(), 0);
    // Taken before TaskStart, so the time measured includes the call itself and cannot come out
    // shorter than the program's run.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(send(*b, Op::TaskStart, {N(0)}).value.toFlag());
    ASSERT_TRUE(within(2000ms, [&] { return b->snapshot().running.empty(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 40ms);  // 5 units, less the part of a unit already gone
    const auto log = env.motorLog();
    ASSERT_EQ(log.size(), 2u);
    // The log carries the brick's own time, so the wait can be checked exactly here, while the
    // wall clock above gives only a lower bound.
    EXPECT_EQ(log[1].time - log[0].time, 5);
    EXPECT_GT(b->snapshot().time, 0);
}

TEST(RealTimeBrick, CallersOnManyThreadsWhileTasksRun)
{
    ScriptedEnvironment env;
    RecordingSound sound;
    auto b = realTimeBrick(env, sound);
    std::atomic<int> downloads{0};
    b->setEventSink([&](int id, const std::vector<dravik::Value>&) {
        if (id == dravik::event::DownloadDone)
            ++downloads;
    });
    b->setTraceHook([](const TraceEvent&) {});

    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {  // downloads and starts, again and again
        // The remainder walks the slots 0 to 4 over and over: round 7 selects slot 2.
        for (int i = 0; !stop; ++i) {
            send(*b, Op::OpenLink);
            send(*b, Op::SelectSlot, {N(i % 5)});
            send(*b, Op::TaskBegin, {N(0)});
            for (const Call& c : kObstacle)
                send(*b, c.op, c.args);
            send(*b, Op::TaskEnd);
            send(*b, Op::TaskStart, {N(0)});
            std::this_thread::sleep_for(1ms);
        }
    });
    threads.emplace_back([&] {  // drives by hand
        while (!stop) {
            send(*b, Op::MotorsToggle, {M("02")});
            send(*b, Op::SoundTone, {N(440), N(1)});
            send(*b, Op::BatteryLevel);
            b->brakeImmediateMotors();
        }
    });
    threads.emplace_back([&] {  // watches
        while (!stop) {
            (void)b->stateJson();
            (void)b->snapshot();
            // The two snapshots are separate calls and the clock may move between them. Times of
            // 10 and then 12 give a 1 at 11 and a 0 at 14, still in order.
            env.setContact(0, {{b->snapshot().time + 1, 1}, {b->snapshot().time + 2, 0}});
        }
    });
    std::this_thread::sleep_for(300ms);
    // Must come before the joins, as the loops end only when they see it. The joins must come
    // before the vector goes, since destroying a joinable std::thread terminates the program.
    stop = true;
    for (auto& t : threads)
        t.join();
    send(*b, Op::EmergencyStop);
    EXPECT_GT(downloads.load(), 0);
    EXPECT_GT(b->snapshot().time, 10);
}

TEST(RealTimeBrick, StopsItsThreadCleanlyAtOnce)
{
    ScriptedEnvironment env;
    SilentOutput sound;
    const auto start = std::chrono::steady_clock::now();
    // Each brick is destroyed at the end of its pass with a motor just switched on. Fifty passes
    // in under 2 s leave 40 ms each on average, so a destructor that waited 100 ms would take 5 s
    // and fail.
    for (int i = 0; i < 50; ++i) {
        auto b = realTimeBrick(env, sound);
        send(*b, Op::MotorsOn, {M("0")});
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(RealTimeBrick, AdvanceDoesNothingInRealTime)
{
    ScriptedEnvironment env;
    SilentOutput sound;
    auto b = realTimeBrick(env, sound);
    // If this moved the clock, the time would be far above the bound; the room below 1000 is for
    // the real time that passes meanwhile.
    b->advance(100000);
    EXPECT_LT(b->snapshot().time, 1000);
}

} // namespace
} // namespace brick::test
