#pragma once
// A run of the brick server as data: what it started from (the scene, the seed,
// the vehicle's start, the programs the brick kept) and everything from outside
// that changed it, each at the brick unit it fell at: calls, immediate brakes,
// session ends, and the user's moves of the vehicle, resets and scene changes.
// Stepping a fresh world and brick through the same inputs on a stepped clock
// gives the same run, bit for bit (Replay.h). Stored as JSON lines (docs/brick-sim.md,
// "Run log"); read strictly and whole: a faulty or foreign file is refused with a
// German message naming it, and nothing of it is used.

#include "SceneRef.h"
#include "brick/Clock.h"
#include "brick/StoredPrograms.h"
#include "common/Result.h"
#include "common/Value.h"
#include "world/Scene.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace brickSim::run {

constexpr int kRunLogFormat = 1;
constexpr std::size_t kMaxRunEvents = 200'000;  // a log holds at most this many; then the recording stops
constexpr qint64 kMaxRunLogBytes = 256ll << 20;
constexpr brick::Units kMaxRunUnits = 24 * 3600 * 100;  // a day: a log ends there at the latest

struct RunEvent {
    enum class Kind { Call, Brake, SessionEnd, Place, Reset, Scene };
    Kind kind = Kind::Call;
    brick::Units time = 0;                // the unit it fell at: after that unit, before the next
    int dispId = 0;                       // Call
    std::vector<dravik::Value> args;      // Call
    world::Pose pose;                     // Place: where the user put the vehicle
    std::optional<SceneRef> scene;        // Scene
};

struct RunLog {
    SceneRef scene;
    std::uint32_t seed = 1;               // the world's and the brick's
    world::Pose start;                    // where the vehicle stood at the first unit
    brick::StoredPrograms programs;       // what the brick had kept at the start
    std::vector<RunEvent> events;         // in the order they reached the brick; times never fall
    brick::Units end = 0;                 // the last unit of the run
    bool full = false;                    // the recording stopped at kMaxRunEvents; `end` is where
};

QByteArray writeRunLog(const RunLog& log);

using RunLogResult = dravik::Result<RunLog>;  // the failure German, naming the file
// `fileName` only names the source in messages.
RunLogResult parseRunLog(const QByteArray& bytes, const QString& fileName);
RunLogResult loadRunLog(const QString& path);
// Atomically (a new file renamed over the old one); a failure says why, in German.
dravik::Result<> saveRunLog(const RunLog& log, const QString& path);

// A program file for "Klappt es immer?": a JSON object as a log's "programs"
// ({"slot": N, "tasks": [{"slot", "task", "steps"}]}), read as strictly.
using ProgramsResult = dravik::Result<brick::StoredPrograms>;
ProgramsResult loadProgramFile(const QString& path);
QByteArray writeProgramFile(const brick::StoredPrograms& programs);

// A call's name and arguments as a person reads them: MotorsOn("02").
QString describeEvent(const RunEvent& event);

} // namespace brickSim::run
