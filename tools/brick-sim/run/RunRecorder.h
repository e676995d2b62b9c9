#pragma once
// Keeps the run while the world runs: the brick tells it each call, brake and
// session end under its own lock (BrickOptions::arrived), WorldActions each move
// of the user's, so events are kept in the order the brick met them, at their unit.
// Bounded: at kMaxRunEvents events, kMaxSceneBytes of scene files chosen or kMaxRunUnits, the recording stops, and the log ends at the
// unit of the first event it could not keep (exact up to there). Thread-safe.

#include "RunLog.h"
#include "brick/VirtualBrick.h"

#include <mutex>

namespace brickSim::run {

constexpr qsizetype kMaxSceneBytes = 64 << 20;

class RunRecorder final {
public:
    RunRecorder(SceneRef scene, std::uint32_t seed, const world::Pose& start, brick::StoredPrograms programs,
                std::size_t limit = kMaxRunEvents);
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    void arrived(const brick::Arrival& arrival);
    void placed(brick::Units time, const world::Pose& pose);
    void reset(brick::Units time);
    void sceneChanged(brick::Units time, SceneRef scene);

    // The run so far, up to `end` (the brick's time now), or up to where it stopped when full.
    RunLog log(brick::Units end) const;
    bool full() const;

private:
    void add(RunEvent event);

    mutable std::mutex m_mutex;
    RunLog m_log;
    std::size_t m_limit;
    qsizetype m_sceneBytes = 0;  // of the scene files the events hold
};

} // namespace brickSim::run
