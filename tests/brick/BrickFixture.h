#pragma once
// A stepped brick in a scripted world, and the helpers the brick tests share.

#include "brick/VirtualBrick.h"
#include "programs.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>

namespace brick::test {

// Remembers what the brick asked it to play.
class RecordingSound final : public SoundOutput {
public:
    void play(const std::vector<Tone>& tones) override
    {
        std::lock_guard lock(mutex);
        played.push_back(tones);
    }
    void stop() override
    {
        std::lock_guard lock(mutex);
        ++stops;
    }
    std::mutex mutex;
    std::vector<std::vector<Tone>> played;
    int stops = 0;
};

struct Event {
    int id;
    std::vector<dravik::Value> args;
};

class BrickTest : public ::testing::Test {
protected:
    explicit BrickTest(std::uint32_t seed = 1) { make(seed); }

    void make(std::uint32_t seed, bool stampMotorStarts = false)
    {
        brick.reset();
        env.clearMotorLog();
        BrickOptions o;
        o.clock = &clock;
        o.environment = &env;
        o.sound = &sound;
        o.seed = seed;
        o.stampMotorStarts = stampMotorStarts;
        brick = std::make_unique<VirtualBrick>(o);
        brick->setEventSink([this](int id, const std::vector<dravik::Value>& args) { events.push_back({id, args}); });
    }

    dravik::CallResult call(Op op, std::vector<dravik::Value> args = {})
    {
        const auto* info = dravik::findOperation(static_cast<int>(op));
        const auto kind = info && info->argCount() == 0 ? dravik::CallKind::MethodOrGet : dravik::CallKind::Method;
        return brick->call(static_cast<int>(op), kind, args);
    }

    bool flag(Op op, std::vector<dravik::Value> args = {})
    {
        const auto r = call(op, std::move(args));
        EXPECT_TRUE(r.ok()) << r.description.toStdString();
        return r.value.toFlag();
    }

    // TaskBegin, the body, TaskEnd into the slot; the number TaskEnd returned.
    int download(int slot, const Body& body, int task = 0)
    {
        EXPECT_TRUE(flag(Op::SelectSlot, {N(slot)}));
        EXPECT_TRUE(flag(Op::TaskBegin, {N(task)}));
        for (const Call& c : body)
            call(c.op, c.args);
        const auto r = call(Op::TaskEnd);
        EXPECT_EQ(r.value.kind(), dravik::ValueKind::Int16);
        return r.value.toInt();
    }

    // The motors after each brick time at which they changed, "t:XYZ": one letter per
    // output, upper case running, F forward, B backward. Starts from all off and forward.
    std::string timeline() const
    {
        std::string out;
        std::array<MotorState, kMotorCount> now{};
        std::string last = "fff";
        const auto log = env.motorLog();
        for (std::size_t i = 0; i < log.size(); ++i) {
            now[static_cast<std::size_t>(log[i].output)] = log[i].state;
            if (i + 1 < log.size() && log[i + 1].time == log[i].time)
                continue;
            std::string s;
            for (const auto& m : now)
                s += m.on ? (m.forward ? 'F' : 'B') : (m.forward ? 'f' : 'b');
            if (s == last)
                continue;
            last = s;
            if (!out.empty())
                out += ' ';
            out += std::to_string(log[i].time) + ':' + s;
        }
        return out;
    }

    bool running() const { return !brick->snapshot().running.empty(); }

    SteppedClock clock;  // the brick moves only through advance()
    ScriptedEnvironment env;
    RecordingSound sound;
    std::unique_ptr<VirtualBrick> brick;
    std::vector<Event> events;
};

} // namespace brick::test
