// The simulator window's cost in processor time, as a share of one core: the
// process with the window less the same process (brick and world) without it; idle on "Frei" at 1x with no program,
// and at 10x on "Spur" with the right-hand track program once the trail holds
// its 20,000 spots. Each beside the same brick and world without a window, by
// turns. The work is checked: the idle window painted its first frame and then
// stands still; the busy one keeps painting while the program runs.
//
// bench_sim_cpu [SECONDS]   (each run; default 1.5; offscreen unless a display is set)

#include "SimWindow.h"
#include "Table.h"
#include "WorldView.h"
#include "brick/VirtualBrick.h"
#include "programs/Programs.h"
#include "world/Scenes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr int kRuns = 7;  // a run lasts seconds, not milliseconds: fewer of them
constexpr std::uint64_t kFullTrail = 20000;

[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "bench_sim_cpu: %s\n", why);
    std::exit(1);
}

double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

dravik::CallResult call(brick::VirtualBrick& b, dravik::Op op, std::vector<dravik::Value> args = {})
{
    const auto* info = dravik::findOperation(static_cast<int>(op));
    const auto kind = info && info->argCount() == 0 ? dravik::CallKind::MethodOrGet : dravik::CallKind::Method;
    return b.call(static_cast<int>(op), kind, args);
}

// A share of a core over `seconds`, after half a second to settle.
template <class Check>
double measure(double seconds, Check check)
{
    runFor(0.5);
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds);
    const double share = 100 * (cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
    check();
    return share;
}

// Idle: "Frei", the brick's own clock at 1x, nothing running, no client.
double idle(double seconds, bool window)
{
    world::WorldResult made = world::makeWorld(QStringLiteral("Frei"));
    if (!made.ok())
        fail("no scene Frei");
    brick::ScaledClock clock;
    brick::BrickOptions options;
    options.environment = made.value.get();
    options.clock = &clock;
    brick::VirtualBrick brick(options);
    std::unique_ptr<brickSim::SimWindow> shown;
    int frames = 0;
    if (window) {
        shown = std::make_unique<brickSim::SimWindow>(brickSim::SimParts{*made.value, brick, clock},
                                                      QStringLiteral("Frei"));
        shown->resize(1000, 700);
        shown->show();
    }
    return measure(seconds, [&] {
        if (!shown)
            return;
        if (shown->view()->frames() < 1)
            fail("the idle window never painted");
        frames = shown->view()->frames();
        runFor(0.3);
        if (shown->view()->frames() != frames)
            fail("the idle window kept painting");
    });
}

// Busy: "Spur" at 10x with the track program, the trail full. The brick steps on its clock
// here, driven from this thread at ten units per real 10 ms (the same work its thread does).
double busy(double seconds, bool window)
{
    world::WorldResult made = world::makeWorld(QStringLiteral("Spur"));
    if (!made.ok())
        fail("no scene Spur");
    brick::SteppedClock clock;
    brick::ScaledClock unused;
    brick::BrickOptions options;
    options.environment = made.value.get();
    options.clock = &clock;
    brick::VirtualBrick brick(options);
    const auto N = [](std::int16_t n) { return dravik::Value::int16(n); };
    const programs::Program& program = programs::SpurRechtsHerum;
    call(brick, dravik::Op::SelectSlot, {N(program.slot)});
    call(brick, dravik::Op::TaskBegin, {N(0)});
    for (const programs::Step& step : program.body)
        call(brick, step.op, programs::arguments(step));
    call(brick, dravik::Op::TaskEnd);
    call(brick, dravik::Op::TaskStart, {N(0)});
    for (int i = 0; i < 2000 && made.value->snapshot(world::World::Trail::Without).spotAdded < kFullTrail; ++i)
        brick.advance(500);
    if (made.value->snapshot(world::World::Trail::Without).spotAdded < kFullTrail)
        fail("the trail did not fill");

    std::unique_ptr<brickSim::SimWindow> shown;
    if (window) {
        shown = std::make_unique<brickSim::SimWindow>(brickSim::SimParts{*made.value, brick, unused},
                                                      QStringLiteral("Spur"));
        shown->resize(1000, 700);
        shown->show();
    }
    QElapsedTimer real;
    real.start();
    qint64 done = 0;  // ms of real time stepped
    QTimer step;
    step.setTimerType(Qt::PreciseTimer);
    QObject::connect(&step, &QTimer::timeout, [&] {
        const qint64 now = real.elapsed();
        if (now > done) {
            brick.advance(static_cast<int>(now - done));  // 10x: one unit (10 ms) per real ms
            done = now;
        }
    });
    step.start(2);
    int frames = 0;
    const double share = measure(seconds, [&] {
        if (brick.snapshot().running.empty())
            fail("the track program stopped");
        if (shown) {
            frames = shown->view()->frames();
            if (shown->view()->trail().size() < kFullTrail * 9 / 10)
                fail("the view's trail is not full");
        }
    });
    if (shown) {
        runFor(0.2);
        if (shown->view()->frames() <= frames)
            fail("the busy window stopped painting");
    }
    return share;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(0.5, std::atof(argv[1])) : 1.5;
    const std::string platform = QGuiApplication::platformName() == QLatin1String("xcb") ? "Xvfb" : "offscreen";

    // Shares of one core; the anchor is the brick and world alone, whose cost the window's is on top of.
    bench::Row idleRow{"simulator window idle on \"Frei\", 1x (" + platform + ")", "% core", {},
                       "brick and world alone:", {}, {0, 0.5}};
    bench::Row busyRow{"simulator window, 10x on \"Spur\", trail full (" + platform + ")", "% core", {},
                       "brick and world alone:", {}, {0, 15}};
    for (int i = 0; i < 1 + kRuns; ++i) {
        const double a = idle(seconds, false), m = idle(seconds, true);
        const double b = busy(seconds, false), n = busy(seconds, true);
        if (i == 0)
            continue;  // warm-up
        // The window's own share: the process with it, less the same process without.
        idleRow.anchorSamples.push_back(a);
        idleRow.measured.push_back(std::max(0.0, m - a));
        busyRow.anchorSamples.push_back(b);
        busyRow.measured.push_back(std::max(0.0, n - b));
    }
    // Both rows are printed, whichever of them misses.
    const bool idleOk = bench::printRow(idleRow);
    const bool busyOk = bench::printRow(busyRow);
    return idleOk && busyOk ? 0 : 1;
}
