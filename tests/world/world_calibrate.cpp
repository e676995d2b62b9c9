// Runs the built-in programs over powers, start points and seeds on the
// stepped clock, four at a time, and prints what each achieved: the tool the
// vehicle was calibrated with (docs/world.md). Not a test.
//   world_calibrate [program caption prefix] [seeds] [units]

#include "Scenario.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>

// Builds the whole job list first, lets four threads fill a result slot for each job, and after
// joining them folds the results into one table row per group on a single thread. A group is a
// program, a power and, for the two track programs, a direction; start points and seeds are merged
// within it. Results are kept by job index, so the row order doesn't depend on which thread
// finishes first.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int seeds = argc > 2 ? std::atoi(argv[2]) : 3;
    const int units = argc > 3 ? std::atoi(argv[3]) : 6000;

    struct Job {
        scenario::Run run;
        QString group;
    };
    std::vector<Job> jobs;
    for (const programs::Program* p : programs::builtIn()) {
        // The prefix is matched against the raw caption, before the whitespace clean-up that the
        // printed group name gets.
        if (!only.isEmpty() && !QString::fromLatin1(p->caption).startsWith(only))
            continue;
        const bool track = p == &programs::SpurRechtsHerum || p == &programs::SpurEgalWieRum;
        const QString scene = track ? "Spur" : p == &programs::AufBlatt ? "Blatt" : p == &programs::BisHindernis ? "Hindernisse" : "Frei";
        for (int power = 1; power <= 7; ++power)
            for (int dir = 0; dir < (track ? 2 : 1); ++dir)
                for (int point = 0; point < (track ? scenario::kSpurPoints : 1); ++point)
                    for (int seed = 1; seed <= seeds; ++seed) {
                        scenario::Run r{p, scene, power, std::nullopt, std::uint32_t(seed), units};
                        // Other programs keep the empty start, and their direction and point loops
                        // run once.
                        if (track)
                            r.start = scenario::onSpur(point, dir == 1);
                        jobs.push_back({r, QStringLiteral("%1 p%2 %3").arg(QString::fromLatin1(p->caption).simplified()).arg(power).arg(track ? (dir ? "cw" : "ccw") : "")});
                    }
    }
    // Sized before the threads start: each writes only its own elements, so no lock is needed and
    // nothing may resize the vector meanwhile.
    std::vector<scenario::Outcome> outcomes(jobs.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < 4; ++t)
        pool.emplace_back([&] {
            // The atomic increment hands out each index once; a thread stops when it draws one
            // past the end.
            for (std::size_t i; (i = next++) < jobs.size();)
                outcomes[i] = scenario::run(jobs[i].run);
        });
    for (auto& t : pool)
        t.join();

    struct Sum {
        int n = 0;
        double minOver = 1, meanOver = 0, minTravelled = 1e9, meanTravelled = 0, worstMiss = 0, worstTurn = 0;
        int minBackOffs = 1 << 30, maxBackOffs = 0, maxOff = 0, stillRunning = 0;
        std::set<std::uint64_t> paths;
    };
    std::map<QString, Sum> sums;
    // The map sorts by name, so this keeps the groups in job order for printing.
    std::vector<QString> order;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const scenario::Outcome& o = outcomes[i];
        // Must come before the lookup below, which inserts the group.
        if (!sums.count(jobs[i].group))
            order.push_back(jobs[i].group);
        Sum& s = sums[jobs[i].group];
        ++s.n;
        s.minOver = std::min(s.minOver, o.overDarkShare());
        s.meanOver += o.overDarkShare();
        s.minTravelled = std::min(s.minTravelled, o.travelled);
        s.meanTravelled += o.travelled;
        s.worstMiss = std::max(s.worstMiss, std::hypot(o.end.x - o.start.x, o.end.y - o.start.y));
        // The remainder folds the difference into half a turn either way: 350 degrees counts as
        // 10.
        s.worstTurn = std::max(s.worstTurn, std::abs(std::remainder(o.end.heading - o.start.heading, 2 * M_PI)) * 180 / M_PI);
        s.minBackOffs = std::min(s.minBackOffs, o.backOffs);
        s.maxBackOffs = std::max(s.maxBackOffs, o.backOffs);
        s.maxOff = std::max(s.maxOff, o.centreOffBright);
        s.stillRunning += o.running ? 1 : 0;
        // Equal path values collapse, so a count of 1 means every run in the group gave the same
        // one.
        s.paths.insert(o.path);
    }
    std::printf("%-44s %4s %7s %7s %7s %7s %6s %6s %5s %5s %4s %5s\n", "group", "runs", "minOver", "meanOvr", "minDist",
                "meanDst", "miss", "turn", "back", "off", "run", "paths");
    for (const QString& g : order) {
        // Groups come only from finished jobs, so n is at least 1 in the divisions.
        const Sum& s = sums[g];
        std::printf("%-44s %4d %7.3f %7.3f %7.2f %7.2f %6.3f %6.1f %2d-%-2d %5d %4d %5zu\n", qPrintable(g), s.n, s.minOver,
                    s.meanOver / s.n, s.minTravelled, s.meanTravelled / s.n, s.worstMiss, s.worstTurn, s.minBackOffs,
                    s.maxBackOffs, s.maxOff, s.stillRunning, s.paths.size());
    }
    return 0;
}
