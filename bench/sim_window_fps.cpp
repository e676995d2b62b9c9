// The simulator window's frame rate with a program running: the window over a
// real-time brick at 10x on "Spur", running the two-way track program (the
// light sensor read every few units), for a few seconds of wall time. Counts
// the view's paints and the gaps between them.
//
//   bench_sim_fps [SECONDS]     (default 5; offscreen unless a display is set)

#include "SimWindow.h"
#include "WorldView.h"
#include "brick/VirtualBrick.h"
#include "programs/Programs.h"
#include "world/Scenes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Times the view's paints from outside, so the product carries no instrumentation:
// the filter runs the paint itself, inside the same delivery, between two clock reads.
class PaintClock final : public QObject {
public:
    std::vector<qint64> starts;  // ns since the clock began
    std::vector<qint64> lengths;
    QElapsedTimer wall;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || m_inside)
            return false;
        m_inside = true;
        const qint64 begun = wall.nsecsElapsed();
        watched->event(event);
        starts.push_back(begun);
        lengths.push_back(wall.nsecsElapsed() - begun);
        m_inside = false;
        return true;
    }

private:
    bool m_inside = false;
};

dravik::CallResult call(brick::VirtualBrick& b, dravik::Op op, std::vector<dravik::Value> args = {})
{
    const auto* info = dravik::findOperation(static_cast<int>(op));
    const auto kind = info && info->argCount() == 0 ? dravik::CallKind::MethodOrGet : dravik::CallKind::Method;
    return b.call(static_cast<int>(op), kind, args);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 5.0;

    world::WorldResult made = world::makeWorld(QStringLiteral("Spur"));
    if (!made.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(made.description));
        return 1;
    }
    brick::ScaledClock clock;
    clock.setRate(10);
    brick::BrickOptions options;
    options.environment = made.value.get();
    options.clock = &clock;
    brick::VirtualBrick brick(options);

    const auto N = [](std::int16_t n) { return dravik::Value::int16(n); };
    call(brick, dravik::Op::SelectSlot, {N(programs::SpurEgalWieRum.slot)});
    call(brick, dravik::Op::TaskBegin, {N(0)});
    for (const programs::Step& step : programs::SpurEgalWieRum.body)
        call(brick, step.op, programs::arguments(step));
    call(brick, dravik::Op::TaskEnd);
    call(brick, dravik::Op::TaskStart, {N(0)});

    brickSim::SimWindow window({*made.value, brick, clock}, QStringLiteral("Spur"));
    window.resize(1000, 700);
    PaintClock paints;
    paints.wall.start();
    window.view()->installEventFilter(&paints);
    window.show();

    QTimer::singleShot(static_cast<int>(seconds * 1000), &app, &QApplication::quit);
    app.exec();

    const double elapsed = static_cast<double>(paints.wall.nsecsElapsed()) / 1e9;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < paints.starts.size(); ++i)
        gaps.push_back(static_cast<double>(paints.starts[i] - paints.starts[i - 1]) / 1e6);
    std::sort(gaps.begin(), gaps.end());
    double paintSum = 0;
    for (qint64 l : paints.lengths)
        paintSum += static_cast<double>(l) / 1e6;
    const bool running = !brick.snapshot().running.empty();
    std::printf("scene Spur, speed 10x, track program %s, %s platform, %.1f s\n", running ? "running" : "ended",
                qPrintable(QGuiApplication::platformName()), elapsed);
    std::printf("frames per second: %.1f (%zu frames)\n", static_cast<double>(paints.starts.size()) / elapsed,
                paints.starts.size());
    if (!gaps.empty())
        std::printf("gap between frames: median %.1f ms, 99th percentile %.1f ms, longest %.1f ms\n",
                    gaps[gaps.size() / 2], gaps[gaps.size() * 99 / 100], gaps.back());
    if (!paints.lengths.empty())
        std::printf("paint: %.2f ms on average\n", paintSum / static_cast<double>(paints.lengths.size()));
    return running ? 0 : 1;
}
