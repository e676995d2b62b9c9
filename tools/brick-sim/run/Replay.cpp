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
    stepTo(0);
}

void Replay::stepTo(brick::Units t)
{
    t = std::min(t, m_log.end);
    const auto to = [this](brick::Units unit) {
        m_clock->advance(unit - m_clock->now());
        m_brick->advance(0);
    };
    while (m_next < m_log.events.size() && m_log.events[m_next].time <= t) {
        const RunEvent& e = m_log.events[m_next++];
        to(e.time);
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
    if (t > m_clock->now())
        to(t);
    m_time = std::max(m_time, t);
}

bool Replay::seek(brick::Units t)
{
    t = std::clamp<brick::Units>(t, 0, m_log.end);
    const bool again = t < m_time;
    if (again)
        restart();
    stepTo(t);
    return again;
}

std::vector<const RunEvent*> Replay::eventsAtNow() const
{
    std::vector<const RunEvent*> at;
    for (std::size_t i = m_next; i-- > 0 && m_log.events[i].time == m_time;)
        at.insert(at.begin(), &m_log.events[i]);
    return at;
}

} // namespace brickSim::run
