#pragma once
// Writes the brick's program store to its state file on a thread of its own, so
// a download's answer never waits for the disk, nor for a copy of the store: a
// call only says that the store changed, and the thread reads and writes the
// latest one. The destructor writes what is still pending before it returns.

#include "StateFile.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace brickSim {

class StateKeeper final {
public:
    // `read`: the state to keep now, or nothing when there is none to keep; called on the
    // keeper's thread, the last time in the destructor (what it reads must outlive the keeper).
    StateKeeper(StateFile file, std::function<std::optional<KeptState>()> read);
    ~StateKeeper();
    StateKeeper(const StateKeeper&) = delete;
    StateKeeper& operator=(const StateKeeper&) = delete;

    void changed();  // any thread

private:
    void run();

    const StateFile m_file;
    const std::function<std::optional<KeptState>()> m_read;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pending = false;
    bool m_quit = false;
    QString m_lastError;  // said once, not at every download (the thread's own)
    std::thread m_thread;
};

} // namespace brickSim
