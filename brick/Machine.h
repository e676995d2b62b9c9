#pragma once
// The brick's whole state in one struct, and the interpreter's dispatch loop.
// Not thread-safe by itself: VirtualBrick holds its lock around every use.
//
// Time: step() moves the brick one unit on and runs each due task for at most
// kStatementsPerUnit statements; a task that has used its share goes on in the
// next unit, so a loop that never waits still lets time pass.

#include "brick/Environment.h"
#include "brick/Program.h"
#include "brick/Random.h"
#include "brick/SoundOutput.h"
#include "brick/VirtualBrick.h"

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brick {

constexpr int kStatementsPerUnit = 32;
constexpr int kSoundQueueBound = 512;  // items, the playing one included: minutes of tones, a few kilobytes
constexpr std::size_t kPendingEventLimit = 1024;  // running faults beyond this, between two flushes, are dropped

struct PendingEvent {
    int id;
    std::vector<dravik::Value> args;
};

class Machine final {
public:
    Machine(Environment& env, SoundOutput& sound, std::uint32_t seed);

    // --- ports, shared by immediate commands and statements; owner -1 is an immediate command
    void motorsOn(std::uint8_t mask, int owner);
    void motorsOff(std::uint8_t mask);
    void motorsDirection(std::uint8_t mask, int how);  // 1 forward, 0 backward, -1 reverse
    void motorsPower(std::uint8_t mask, int power);
    void setSensorType(int sensor, int type);
    void setSensorMode(int sensor, int mode, int slope);
    int sensorRaw(int sensor);
    int sensorValue(int sensor);
    int evaluate(int src, int value);
    bool queueSound(const std::vector<Tone>& tones);  // false: the queue is full, the sound dropped
    void brakeImmediateMotors();

    // --- statements acting at once (not the block and wait ones)
    std::optional<QString> execute(const Statement& st);  // the reason when refused; nothing changed then

    // --- tasks
    bool startTask(int slot, int task);    // false: the slot holds no such task
    void stopTask(int task, bool brake);
    void stopSlot(int slot);
    void emergencyStop();
    void step();                           // one time unit

    int batteryLevel() const;
    int soundingFrequency() const;  // Hz of the tone playing now, 0 for none or a rest

    // --- state, all of it
    struct Motor {
        MotorState state;
        int owner = -1;  // the task that switched it on, or -1
        std::int64_t onAtNs = 0;  // when it last turned on, on CLOCK_MONOTONIC; kept only with stampStarts
    };
    struct Sensor {
        int type = 0, mode = 0, slope = 0;
    };
    struct Loop {
        bool endless;
        int left;
    };
    struct Task {
        bool running = false;
        int slot = 0;
        std::shared_ptr<const Program> program;
        int pc = 0;
        Units wakeAt = 0;
        bool sleeping = false;  // in the wait at pc
        std::array<Loop, kMaxNesting> loops{};
        int depth = 0;
    };
    struct Recording {
        int slot;
        int task;
        std::vector<Statement> statements;
        bool rejected = false;
        bool overflow = false;
    };
    struct SoundItem {
        std::vector<Tone> tones;
        Units duration;
    };

    Environment& env;
    SoundOutput& sound;
    Random random;
    Units time = 0;
    std::array<Motor, kMotorCount> motors{};
    std::array<Sensor, kSensorCount> sensors{};
    std::array<std::int16_t, kVariableCount> variables{};
    std::array<std::int16_t, 8> aux{};
    int slot = 0;
    std::array<std::array<std::shared_ptr<const Program>, kTaskCount>, kSlotCount> programs{};
    std::array<Task, kTaskCount> tasks{};
    std::optional<Recording> recording;
    std::deque<SoundItem> soundQueue;
    Units soundStarted = 0;
    std::int64_t charge = kFullCharge;
    std::vector<PendingEvent> events;
    std::function<void(const TraceEvent&)> trace;
    bool stampStarts = false;

private:
    void runSlice(int task);
    void finishTask(int task);
    void releaseMotors(int task, bool brake);
    bool holds(const Instr& in);
    void setMotor(int output, const MotorState& next, int owner);
    void startSound();
    void reportFault(int number, const QString& description);
};

} // namespace brick
