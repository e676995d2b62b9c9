/*
 * Turns what happens to the running brick into RunEvents and appends them to one log behind a
 * mutex. The public entry points only fill in an event; add() alone decides whether it is still
 * kept. Once add() has refused one, the log stays full and its end fixed, so it never has a gap in
 * the middle.
 */
#include "RunRecorder.h"

#include <algorithm>

namespace brickSim::run {

RunRecorder::RunRecorder(SceneRef scene, std::uint32_t seed, const world::Pose& start, brick::StoredPrograms programs,
                         std::size_t limit)
    : m_limit(limit)
{
    m_log.scene = std::move(scene);
    m_log.seed = seed;
    m_log.start = start;
    m_log.programs = std::move(programs);
}

void RunRecorder::add(RunEvent event)
{
    std::lock_guard lock(m_mutex);
    if (m_log.full)
        return;
    const qsizetype bytes = event.scene ? event.scene->json.size() : 0;
    // Tested before storing, so an event that breaks a limit is left out whole. With m_limit 10
    // the eleventh event sets full, and its time, at most kMaxRunUnits, becomes the end.
    if (m_log.events.size() >= m_limit || m_sceneBytes + bytes > kMaxSceneBytes || event.time > kMaxRunUnits) {
        m_log.full = true;
        m_log.end = std::min(event.time, kMaxRunUnits);
        return;
    }
    m_sceneBytes += bytes;
    m_log.events.push_back(std::move(event));
}

void RunRecorder::arrived(const brick::Arrival& a)
{
    RunEvent e;
    e.time = a.time;
    switch (a.kind) {
    case brick::Arrival::Kind::Call:
        e.kind = RunEvent::Kind::Call;
        e.dispId = a.dispId;
        if (a.args)
            e.args = *a.args;
        break;
    case brick::Arrival::Kind::BrakeImmediate: e.kind = RunEvent::Kind::Brake; break;
    case brick::Arrival::Kind::SessionEnded: e.kind = RunEvent::Kind::SessionEnd; break;
    }
    add(std::move(e));
}

void RunRecorder::placed(brick::Units time, const world::Pose& pose)
{
    RunEvent e;
    e.kind = RunEvent::Kind::Place;
    e.time = time;
    e.pose = pose;
    add(std::move(e));
}

void RunRecorder::reset(brick::Units time)
{
    RunEvent e;
    e.kind = RunEvent::Kind::Reset;
    e.time = time;
    add(std::move(e));
}

void RunRecorder::sceneChanged(brick::Units time, SceneRef scene)
{
    RunEvent e;
    e.kind = RunEvent::Kind::Scene;
    e.time = time;
    e.scene = std::move(scene);
    add(std::move(e));
}

RunLog RunRecorder::log(brick::Units end) const
{
    std::lock_guard lock(m_mutex);
    RunLog copy = m_log;
    // The caller took `end` before this lock, so an event may have come since: end 500 with a last
    // event at 503 gives 503.
    if (!copy.full)
        copy.end = std::max(end, copy.events.empty() ? brick::Units(0) : copy.events.back().time);
    if (copy.end > kMaxRunUnits) {
        copy.end = kMaxRunUnits;
        copy.full = true;
    }
    return copy;
}

bool RunRecorder::full() const
{
    std::lock_guard lock(m_mutex);
    return m_log.full;
}

} // namespace brickSim::run
