#pragma once
// The virtual brick: the brick's core (brick/core/), which answers every
// operation of the brick control, records programs into five slots and runs
// them, wrapped for the desktop: a thread, a lock, a clock, Qt values and
// sound, the STATE JSON, the kept program store, events and a trace hook.
//
// Time: the brick follows the clock it is given. A stepped clock moves it only
// on the caller's thread, through advance() and up to the clock's time at each
// call, deterministically; any other clock (by default a real one of its own)
// is followed by a thread of the brick's own (one unit = 10 ms), as far as its
// environment's steps keep up with it in real time (catchUpBudget). Every public member may be called
// from any thread. Events go to the sink outside the brick's lock, from the
// brick's thread or the caller's. The trace hook runs under the lock and must
// not call back into the brick.

#include "brick/Clock.h"
#include "brick/Environment.h"
#include "brick/ScriptedEnvironment.h"
#include "brick/SoundOutput.h"
#include "brick/StoredPrograms.h"
#include "brick/core/Config.h"
#include "common/BrickCalls.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brick {

constexpr int kSlotCount = core::kSlotCount;
constexpr int kTaskCount = core::kTaskCount;
constexpr int kVariableCount = core::kVariableCount;
constexpr std::int64_t kFullCharge = core::kFullCharge;  // battery charge when full; see docs/brick.md
constexpr int kStatementsPerUnit = core::kStatementsPerUnit;
constexpr int kSoundQueueBound = core::kSoundQueueBound;  // items, the playing one included
constexpr std::size_t kPendingEventLimit = core::kPendingEventLimit;  // running faults beyond this, between two flushes, are dropped

// What reached the brick from outside (BrickOptions::arrived).
struct Arrival {
    enum class Kind { Call, BrakeImmediate, SessionEnded };
    Kind kind = Kind::Call;
    Units time = 0;
    int dispId = 0;                                  // Call only
    const std::vector<dravik::Value>* args = nullptr;  // Call only
};

struct BrickOptions {
    Environment* environment = nullptr; // nullptr: a built-in quiet environment (no obstacle, bright floor)
    SoundOutput* sound = nullptr;       // nullptr: the brick makes its own (Qt Multimedia in real time, else silent)
    std::uint32_t seed = 1;             // for source 4 draws
    const Clock* clock = nullptr;       // the clock the brick follows (nullptr: its own RealClock); must outlive the brick.
                                        // Stepped: no thread, silent by default; otherwise it may run fast or stand still
    std::shared_ptr<Environment> sharedEnvironment{};  // used when `environment` is nullptr; the brick keeps it alive
    // Called after a download was stored or another slot selected, on the calling
    // thread and outside the brick's lock (it may read storedPrograms()).
    std::function<void()> storeChanged{};
    // Keep, for each output, the moment it last turned on, on CLOCK_MONOTONIC (shared by every
    // process on the machine): another process can time a command to the motor itself.
    bool stampMotorStarts = false;
    // Real time the brick spends at most catching up with its clock at once (not for a
    // stepped clock): what is left then is let go by, and the brick falls behind its clock
    // (BrickSnapshot::behind) rather than making a call wait for a world that cannot keep up.
    std::chrono::milliseconds catchUpBudget{20};
    // Called each time the brick lets units go by, with how many it has let go by in all;
    // under the brick's lock, on its thread or a caller's: must be quick and must not call back.
    std::function<void(Units behind)> fellBehind{};
    // Told of everything from outside that changes what the brick does, at the unit it acts
    // at (after catching up): each call of a known operation, an immediate brake, a session's
    // end. Under the brick's lock, so a recorder sees them in the order the brick does; must be
    // quick and must not call back.
    std::function<void(const Arrival&)> arrived{};
};

struct SensorSnapshot {
    int type = 0;
    int mode = 0;
    int slope = 0;
    int raw = 0;    // 0 to 1023
    int value = 0;  // the raw reading scaled by the mode
};

struct ProgramInfo {
    int task;
    int steps;  // statements
    int bytes;  // size of the compiled form
};

struct RunningTask {
    int slot;
    int task;
    int step;  // index of the statement to execute next
    bool operator==(const RunningTask&) const = default;
};

struct BrickSnapshot {
    Units time = 0;
    Units behind = 0;            // units let go by since the start: the world could not keep up with the clock
    std::array<MotorState, kMotorCount> motors{};
    std::array<SensorSnapshot, kSensorCount> sensors{};
    std::array<std::int16_t, kVariableCount> variables{};
    int slot = 0;
    std::array<std::vector<ProgramInfo>, kSlotCount> programs;
    std::vector<RunningTask> running;
    int battery = 5;             // 0 to 5
    std::int64_t charge = 0;     // what is left, of kFullCharge
    int sounds = 0;              // items queued, the playing one included
    int tone = 0;                // Hz sounding now; 0: silence or a rest
    bool soundDeviceMissing = false;  // the tones sound nowhere: no output device
    std::optional<RunningTask> recording;  // slot, task and statements so far
    std::array<std::int16_t, 8> aux{};     // what Command32 set
    // With stampMotorStarts: when each output last turned on, in ns on CLOCK_MONOTONIC (0: not yet).
    std::optional<std::array<std::int64_t, kMotorCount>> motorOnAtNs;
};

struct TraceEvent {
    Units time;
    int slot;
    int task;
    int step;          // index of the statement
    const char* op;    // its opcode's name
};

class VirtualBrick final : public dravik::BrickHost {
public:
    explicit VirtualBrick(BrickOptions options = {});
    ~VirtualBrick() override;  // stops the thread cleanly
    VirtualBrick(const VirtualBrick&) = delete;
    VirtualBrick& operator=(const VirtualBrick&) = delete;

    using dravik::BrickCalls::call;
    dravik::CallResult call(const dravik::OperationInfo& op, dravik::CallKind kind, const std::vector<dravik::Value>& args) override;
    QByteArray stateJson() const override;
    void brakeImmediateMotors() override;
    void setEventSink(dravik::EventSink sink) override;
    void sessionEnded() override;  // abandons an open recording

    // Runs `action` under the brick's lock, between two units, with the unit just done:
    // a change from outside (the user moving the vehicle) falls at one unit exactly, as
    // a call does. `action` must not call back into the brick.
    void betweenUnits(const std::function<void(Units)>& action);
    void advance(int units);  // stepped clock only: up to the clock, then that many time units further
    BrickSnapshot snapshot() const;

    // The program store, to keep; and putting a kept one back, whole: every task
    // must compile, else nothing changes and the German reason is returned.
    // Restoring stops what runs and abandons a recording.
    StoredPrograms storedPrograms() const;
    dravik::Result<> restorePrograms(const StoredPrograms& store);
    void setTraceHook(std::function<void(const TraceEvent&)> hook);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace brick
