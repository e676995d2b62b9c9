#pragma once
// The benchmark table: one row per figure, measured beside its anchor in the
// same run, as median and min-max of the runs, their ratio, the target and
// whether it was met. Plain C++: the start-up harness must stay small, since
// a child's peak memory counts its parent's while it is being spawned.

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
};
Spread spreadOf(std::vector<double> samples);

struct Target {
    double maxRatio;         // measured / anchor: the median of the runs' ratios (0: no bound)
    double absoluteMax = 0;  // and below this, in the row's unit (0: no such bound)
};

struct Row {
    std::string figure;
    std::string unit;  // "ms", "us", "MiB"
    std::vector<double> measured;
    std::string anchor;  // what the anchor is
    std::vector<double> anchorSamples;
    Target target;
};

// Prints the row; true when the target was met.
bool printRow(const Row& row);

std::int64_t monotonicNs();

// Settings for every figure: at least this many runs, after this many warm-up runs.
constexpr int kRuns = 21;
constexpr int kWarmUp = 3;

} // namespace bench
