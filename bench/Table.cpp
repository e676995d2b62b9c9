#include "Table.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace bench {

Spread spreadOf(std::vector<double> samples)
{
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    return {median, samples.front(), samples.back()};
}

namespace {
std::string show(const Spread& s, const std::string& unit)
{
    const int digits = s.median < 10 ? 2 : s.median < 100 ? 1 : 0;
    char text[128];
    std::snprintf(text, sizeof text, "%.*f %s (%.*f-%.*f)", digits, s.median, unit.c_str(), digits, s.min, digits, s.max);
    return text;
}
} // namespace

bool printRow(const Row& row)
{
    const Spread m = spreadOf(row.measured);
    const Spread a = spreadOf(row.anchorSamples);
    // Runs were made by turns: the ratio is the median of each run's ratio to its anchor's,
    // so that a spell of load on this shared machine touches both sides of a pair alike.
    double ratio = a.median > 0 ? m.median / a.median : 0;
    if (row.measured.size() == row.anchorSamples.size() && !row.measured.empty()) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < row.measured.size(); ++i)
            ratios.push_back(row.anchorSamples[i] > 0 ? row.measured[i] / row.anchorSamples[i] : 0);
        ratio = spreadOf(ratios).median;
    }
    // A target without a ratio bounds the figure alone (the anchor is then only for reading it).
    const bool ratioMet = row.target.maxRatio <= 0 || (a.median > 0 && ratio <= row.target.maxRatio);
    const bool absoluteMet = row.target.absoluteMax <= 0 || m.median < row.target.absoluteMax;
    const bool met = !row.measured.empty() && ratioMet && absoluteMet;
    char target[96];
    int used = row.target.maxRatio > 0 ? std::snprintf(target, sizeof target, "at most %gx", row.target.maxRatio) : 0;
    if (row.target.absoluteMax > 0)
        std::snprintf(target + used, sizeof target - used, "%sunder %g %s", used ? ", " : "", row.target.absoluteMax,
                      row.unit.c_str());
    std::printf("| %s | %s | %s %s | %zu | %.2fx | %s | %s\n", row.figure.c_str(), show(m, row.unit).c_str(),
                row.anchor.c_str(), show(a, row.unit).c_str(), row.measured.size(), ratio, target,
                met ? "met" : "missed");
    std::fflush(stdout);
    return met;
}

std::int64_t monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace bench
