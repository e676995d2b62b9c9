/*
 * Runs one stored program many times in simulated worlds and reports how often it met its scene's
 * criterion. planRuns lays out the variants, runOne simulates and judges a single one, runBatch
 * spreads them over worker threads, and batchTable turns the result into German text. A run builds
 * its own world, clock, brick and judge, so the runs share just the settings, the cancel flag and
 * the progress counter. Because seed and jitter come from the planned run alone, the order in
 * which threads pick up runs does not change their start.
 */
#include "RunBatch.h"

#include "brick/VirtualBrick.h"
#include "world/World.h"

#include <QLocale>
#include <QtConcurrent/QtConcurrentMap>

#include <cmath>
#include <numbers>

namespace brickSim::run {

namespace {

// A value in [-1, 1] from a run number and a channel: the same run always jitters alike.
double jitter(std::uint64_t run, std::uint64_t channel)
{
    // The run number and channel are scrambled by 64-bit arithmetic that wraps on overflow, so
    // neighbouring seeds give unrelated values without any generator state to share.
    std::uint64_t x = run * 0x9E3779B97F4A7C15ull + channel * 0xD1B54A32D192ED03ull + 0x632BE59BD9B4E019ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    // The shift leaves 53 bits, which a double holds exactly. Divided by 2^52 they lie in [0, 2),
    // so the result reaches -1 but stays just below 1.
    return double(x >> 11) / double(1ull << 52) - 1.0;
}

dravik::CallResult call(brick::VirtualBrick& b, dravik::Op op, std::vector<dravik::Value> args)
{
    return b.call(static_cast<int>(op), args.empty() ? dravik::CallKind::MethodOrGet : dravik::CallKind::Method, args);
}

QString number(double d, int decimals) { return QLocale(QLocale::German).toString(d, 'f', decimals); }

} // namespace

int BatchResult::succeeded() const
{
    return static_cast<int>(std::count_if(runs.begin(), runs.end(), [](const RunResult& r) { return r.outcome.success; }));
}

// The index is the position in the plan. With both ways, every power and 50 runs there are 2 * 8 *
// 50 = 800 entries, and the turned run at power 3 with i = 7 gets index 400 + 150 + 7 = 557.
std::vector<RunResult> planRuns(const BatchSettings& s)
{
    std::vector<RunResult> plan;
    const std::vector<std::optional<int>> powers = s.everyPower ? std::vector<std::optional<int>>{0, 1, 2, 3, 4, 5, 6, 7}
                                                                : std::vector<std::optional<int>>{std::nullopt};
    for (const bool turned : s.bothWays ? std::vector<bool>{false, true} : std::vector<bool>{false})
        for (const auto& power : powers)
            for (int i = 0; i < s.runs; ++i) {
                RunResult r;
                r.index = static_cast<int>(plan.size());
                // The seed depends on i alone, so every power and both directions meet the same
                // set of seeds and start offsets and can be compared fairly.
                r.seed = s.firstSeed + static_cast<std::uint32_t>(i);
                r.power = power;
                r.turned = turned;
                r.start = s.scene.start;
                r.start.x += jitter(r.seed, 1) * s.jitterMetres;
                r.start.y += jitter(r.seed, 2) * s.jitterMetres;
                // Channels 1 to 3 keep x, y and heading independent of one another. Headings are
                // in radians: a jitter of 0.5 at 10 degrees adds about 0.087, and a turned run
                // adds pi on top.
                r.start.heading += jitter(r.seed, 3) * s.jitterDegrees * std::numbers::pi / 180 + (turned ? std::numbers::pi : 0);
                plan.push_back(r);
            }
    return plan;
}

RunResult runOne(const BatchSettings& s, RunResult r, const std::atomic<bool>* cancel)
{
    world::Scene scene = s.scene;
    scene.start = r.start;
    world::World w(scene, world::WorldOptions{r.seed});
    brick::SteppedClock clock;
    brick::BrickOptions o;
    o.environment = &w;
    o.clock = &clock;
    o.seed = r.seed;
    brick::VirtualBrick b(o);
    b.restorePrograms(s.programs);
    // The power is set before the task starts, so it is in place from the first unit.
    if (r.power)
        call(b, dravik::Op::MotorsPower, {dravik::Value::text(QStringLiteral("012")), dravik::Value::int16(2),
                                          dravik::Value::int16(static_cast<std::int16_t>(*r.power))});
    call(b, dravik::Op::TaskStart, {dravik::Value::int16(0)});
    const Criterion criterion = criterionFor(scene);
    const auto judge = makeJudge(criterion, scene);
    // The judge also sees the state before the first unit, which is where a distance is measured
    // from.
    judge->see(w.snapshot(world::World::Trail::Without));
    // The clock moves first, then the brick catches up, then the judge sees the new state: one
    // snapshot per unit, without the trail, which is needed just once at the end.
    for (brick::Units t = 0; t < s.duration; ++t) {
        clock.advance(1);
        b.advance(0);
        const world::WorldSnapshot now = w.snapshot(world::World::Trail::Without);
        judge->see(now);
        // A program that has ended with its motors off changes nothing more.
        if (t % 100 == 0 && (cancel && cancel->load()))
            break;
        // The wheels must stand still too, since a vehicle may roll on after its motors are off.
        // Stopping early means that shares of time are taken over the units simulated, not over
        // the full duration.
        if (t % 100 == 0 && b.snapshot().running.empty() &&
            std::none_of(now.motors.begin(), now.motors.end(), [](const brick::MotorState& m) { return m.on; }) &&
            now.wheelSpeed[0] == 0 && now.wheelSpeed[1] == 0)
            break;
    }
    const world::WorldSnapshot end = w.snapshot();
    r.outcome = judge->outcome(end);
    r.trail = end.trail;
    return r;
}

BatchResult runBatch(const BatchSettings& s, const std::function<void(int, int)>& progress, const std::atomic<bool>* cancel)
{
    const std::vector<RunResult> plan = planRuns(s);
    std::atomic<int> done{0};
    const int total = static_cast<int>(plan.size());
    // blockingMapped returns the results in plan order whatever order they finish in. The progress
    // function is called from several threads, possibly at once, so it must cope with that and
    // with counts arriving out of order.
    std::vector<RunResult> results = QtConcurrent::blockingMapped<std::vector<RunResult>>(plan, [&](const RunResult& planned) {
        // Index -1 marks a run that was not started.
        if (cancel && cancel->load())
            return RunResult{-1};
        RunResult r = runOne(s, planned, cancel);
        if (progress)
            progress(++done, total);
        return r;
    });
    BatchResult batch;
    batch.criterion = criterionFor(s.scene);
    batch.cancelled = cancel && cancel->load();
    // A cancelled batch keeps no runs, as some may have been judged on part of their time.
    for (RunResult& r : results)
        if (r.index >= 0 && !batch.cancelled)
            batch.runs.push_back(std::move(r));
    return batch;
}

QString batchTable(const BatchSettings& s, const BatchResult& result)
{
    QString t = QStringLiteral("Klappt es immer? Szene „%1“, Kriterium: %2\n").arg(s.scene.name, criterionName(result.criterion));
    t += QStringLiteral("%1  %2  %3  %4  %5  %6  %7\n")
             .arg(QStringLiteral("Lauf"), 4)
             .arg(QStringLiteral("Seed"), 6)
             .arg(QStringLiteral("Start x m  y m  Richtung"), -26)
             .arg(QStringLiteral("Leistung"), -8)
             .arg(QStringLiteral("gewendet"), -8)
             .arg(QStringLiteral("geklappt"), -8)
             .arg(QStringLiteral("Ergebnis"));
    for (const RunResult& r : result.runs)
        t += QStringLiteral("%1  %2  %3  %4  %5  %6  %7\n")
                 .arg(r.index + 1, 4)
                 .arg(r.seed, 6)
                 .arg(QStringLiteral("%1  %2  %3°").arg(number(r.start.x, 3), number(r.start.y, 3),
                                                         number(r.start.heading * 180 / std::numbers::pi, 1)),
                      -26)
                 .arg(r.power ? QString::number(*r.power) : QStringLiteral("-"), -8)
                 .arg(r.turned ? QStringLiteral("ja") : QStringLiteral("nein"), -8)
                 .arg(r.outcome.success ? QStringLiteral("ja") : QStringLiteral("nein"), -8)
                 .arg(r.outcome.text);
    const int n = static_cast<int>(result.runs.size());
    // With 47 of 50 this gives "47 von 50 (94 %)"; an empty result gives 0 % instead of dividing
    // by zero.
    const auto share = [](int ok, int all) {
        return QStringLiteral("%1 von %2 (%3 %)").arg(ok).arg(all).arg(all ? number(100.0 * ok / all, 0) : QStringLiteral("0"));
    };
    if (s.bothWays) {
        for (const bool turned : {false, true}) {
            int ok = 0, all = 0;
            for (const RunResult& r : result.runs)
                if (r.turned == turned) {
                    ++all;
                    ok += r.outcome.success;
                }
            t += QStringLiteral("%1: %2\n").arg(turned ? QStringLiteral("Gewendet") : QStringLiteral("Wie die Szene beginnt"), share(ok, all));
        }
    }
    t += QStringLiteral("Geklappt: %1%2\n").arg(share(result.succeeded(), n), result.cancelled ? QStringLiteral(" (abgebrochen)") : QString());
    return t;
}

} // namespace brickSim::run
