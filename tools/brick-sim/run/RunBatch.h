#pragma once
// "Klappt es immer?": one program run many times, headless and at full speed on
// worker threads (QtConcurrent), each run on its own stepped world: seed after
// seed, the start moved by up to ±2 cm and turned by up to ±10° (the same jitter
// for the same run number, always), optionally at every power 0 to 7 and turned
// round (the other way along a track). Each run is judged by the scene's criterion
// (RunCriteria.h); the batch tells the share that succeeded.

#include "RunCriteria.h"
#include "brick/StoredPrograms.h"

#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace brickSim::run {

struct BatchSettings {
    world::Scene scene;
    brick::StoredPrograms programs;  // its selected slot's task 0 is started
    int runs = 50;                   // per variant
    std::uint32_t firstSeed = 1;
    brick::Units duration = 12000;   // units each run lasts at most (120 s)
    bool everyPower = false;         // each run at power 0 to 7 too
    bool bothWays = false;           // each run also turned round by 180°
    double jitterMetres = 0.02;
    double jitterDegrees = 10;
};

struct RunResult {
    int index = 0;                   // 0-based, in the order of the table
    std::uint32_t seed = 1;
    world::Pose start{};
    std::optional<int> power{};      // with everyPower
    bool turned = false;
    Outcome outcome{};
    std::vector<world::Point> trail{};
};

struct BatchResult {
    Criterion criterion = Criterion::Distance;
    std::vector<RunResult> runs;     // by index; fewer when cancelled
    bool cancelled = false;
    int succeeded() const;
};

// The runs the settings make, each with its seed, start, power and turn, not yet run.
std::vector<RunResult> planRuns(const BatchSettings& settings);
// One run, on the calling thread.
RunResult runOne(const BatchSettings& settings, RunResult planned, const std::atomic<bool>* cancel = nullptr);
// All of them on the global thread pool. `progress` is told after each run (from a
// worker thread) how many are done; `cancel` set stops the rest.
BatchResult runBatch(const BatchSettings& settings, const std::function<void(int done, int total)>& progress = {},
                     const std::atomic<bool>* cancel = nullptr);
// The table the command line prints, German.
QString batchTable(const BatchSettings& settings, const BatchResult& result);

} // namespace brickSim::run
