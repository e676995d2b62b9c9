/*
 * Runs a recorded log again on a fresh world, clock and brick, giving each event when the clock
 * reaches its time. State only moves forward: going back means rebuilding everything and stepping
 * from the start. m_next marks the first event not yet given and m_time the unit reached. The
 * variants with a Progress report how far they are and can be stopped between pieces, leaving a
 * state from which stepping can go on.
 */
#include "Replay.h"

#include <algorithm>

namespace brickSim::run {

Replay::Replay(RunLog log) : m_log(std::move(log))
{
    restart();
}

Replay::~Replay() = default;

void Replay::restart()
{
    // The brick was given pointers to the clock and the world, so it has to go before they are
    // replaced.
    m_brick.reset();
    m_clock = std::make_unique<brick::SteppedClock>();
    m_world = std::make_unique<world::World>(m_log.scene.scene, world::WorldOptions{m_log.seed});
    brick::BrickOptions o;
    o.environment = m_world.get();
    o.clock = m_clock.get();
    o.seed = m_log.seed;
    m_brick = std::make_unique<brick::VirtualBrick>(o);
    m_brick->restorePrograms(m_log.programs);  // checked when the log was read
    m_next = 0;
    m_time = 0;
    m_sceneChanges = 0;
    // Gives the events recorded at time 0, so a restarted replay already includes them.
    stepTo(0);
}

namespace {
// Units stepped between two looks at a stop request: a few milliseconds of work.
constexpr brick::Units kStopCheckUnits = 500;
} // namespace

bool Replay::advanceClockTo(brick::Units unit, Progress* progress)
{
    // In pieces, so a worker can be stopped between them; the brick steps unit by
    // unit either way, so the pieces change nothing of the run.
    while (m_clock->now() < unit) {
        // With a Progress, 1200 units go as 500, 500 and 200; without one they go in a single
        // piece.
        const brick::Units piece = progress ? std::min(unit - m_clock->now(), kStopCheckUnits) : unit - m_clock->now();
        m_clock->advance(piece);
        m_brick->advance(0);
        m_time = std::max(m_time, m_clock->now());
        if (progress) {
            progress->reached.store(m_time, std::memory_order_relaxed);
            // A stop that arrives with the last piece still counts as arrived, since the unit was
            // reached.
            if (progress->stop.load(std::memory_order_relaxed))
                return m_clock->now() >= unit;
        }
    }
    // Also runs where the loop had nothing to do, as between two events of the same unit.
    m_brick->advance(0);
    return true;
}

void Replay::stepTo(brick::Units t) { stepTo(t, nullptr); }
bool Replay::stepTo(brick::Units t, Progress& progress) { return stepTo(t, &progress); }

bool Replay::stepTo(brick::Units t, Progress* progress)
{
    t = std::min(t, m_log.end);
    while (m_next < m_log.events.size() && m_log.events[m_next].time <= t) {
        const RunEvent& e = m_log.events[m_next];
        // Stopped before this event's unit: every event up to the unit reached has been given.
        if (!advanceClockTo(e.time, progress))
            return false;
        // Counted only after the clock got there: a stop above leaves the event to be given by the
        // next call. The loop ends at the first later event, so it needs the log in time order.
        ++m_next;
        switch (e.kind) {
        case RunEvent::Kind::Call: {
            const auto* info = dravik::findOperation(e.dispId);
            m_brick->call(e.dispId, info && info->argCount() == 0 ? dravik::CallKind::MethodOrGet : dravik::CallKind::Method,
                          e.args);
            break;
        }
        case RunEvent::Kind::Brake: m_brick->brakeImmediateMotors(); break;
        case RunEvent::Kind::SessionEnd: m_brick->sessionEnded(); break;
        case RunEvent::Kind::Place: m_world->place(e.pose); break;
        case RunEvent::Kind::Reset:
            m_world->reset();
            ++m_sceneChanges;
            break;
        case RunEvent::Kind::Scene:
            m_world->loadScene(e.scene->scene);
            ++m_sceneChanges;
            break;
        }
    }
    if (!advanceClockTo(t, progress))
        return false;
    m_time = std::max(m_time, t);
    if (progress)
        progress->reached.store(m_time, std::memory_order_relaxed);
    return true;
}

// True means the replay had to start over to go back, not that the target was reached.
bool Replay::seek(brick::Units t)
{
    t = std::clamp<brick::Units>(t, 0, m_log.end);
    const bool again = t < m_time;
    if (again)
        restart();
    stepTo(t);
    return again;
}

// Unlike the variant above, the result tells whether the target was reached; false means it was
// stopped on the way.
bool Replay::seek(brick::Units t, Progress& progress)
{
    t = std::clamp<brick::Units>(t, 0, m_log.end);
    if (t < m_time)
        restart();
    return stepTo(t, &progress);
}

std::vector<const RunEvent*> Replay::eventsAtNow() const
{
    std::vector<const RunEvent*> at;
    // Walks back from the last event given while the time matches, inserting at the front to keep
    // the log's order.
    for (std::size_t i = m_next; i-- > 0 && m_log.events[i].time == m_time;)
        at.insert(at.begin(), &m_log.events[i]);
    return at;
}

} // namespace brickSim::run
