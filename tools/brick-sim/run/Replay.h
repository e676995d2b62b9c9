#pragma once
// A run played again: a fresh world on the log's scene and seed and a fresh
// brick with the programs it had kept, on a stepped clock, given the log's
// events at their units. Same inputs at the same units: the same run, bit for
// bit. Forward it steps on; back it starts again from the first unit (a world's
// inner state cannot be copied). A long way (a day's log: half a minute) is for a
// worker thread: the replay belongs to one thread at a time, and a stop asked for
// between units leaves it whole at the unit it reached.
// The log must be one that parseRunLog accepted (or a recorder made).

#include "RunLog.h"
#include "brick/VirtualBrick.h"
#include "world/World.h"

#include <atomic>
#include <memory>

namespace brickSim::run {

class Replay final {
public:
    explicit Replay(RunLog log);
    ~Replay();
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    const RunLog& log() const { return m_log; }
    brick::Units time() const { return m_time; }  // every event up to this unit has been given
    brick::Units end() const { return m_log.end; }

    // To unit `t` (held to 0..end()); true when it started again to get there, after
    // which world() and brick() are new objects.
    bool seek(brick::Units t);
    void stepTo(brick::Units t);  // forward only

    // For a worker: how far it got (read from any thread) and a request to stop early.
    struct Progress {
        std::atomic<brick::Units> reached{0};
        std::atomic<bool> stop{false};
    };
    // seek and stepTo that publish their progress and stop when asked; true when `t` was reached.
    bool seek(brick::Units t, Progress& progress);
    bool stepTo(brick::Units t, Progress& progress);

    world::World& world() { return *m_world; }
    brick::VirtualBrick& brick() { return *m_brick; }
    int sceneChanges() const { return m_sceneChanges; }  // resets and scene changes given so far: a view redraws the floor
    // The events given at exactly unit time(), for a time series.
    std::vector<const RunEvent*> eventsAtNow() const;

private:
    void restart();
    bool stepTo(brick::Units t, Progress* progress);
    bool advanceClockTo(brick::Units unit, Progress* progress);

    RunLog m_log;
    std::unique_ptr<brick::SteppedClock> m_clock;
    std::unique_ptr<world::World> m_world;
    std::unique_ptr<brick::VirtualBrick> m_brick;  // after the world and the clock it uses
    std::size_t m_next = 0;  // the first event not yet given
    brick::Units m_time = 0;
    int m_sceneChanges = 0;
};

} // namespace brickSim::run
