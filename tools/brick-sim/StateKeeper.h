#pragma once
// Writes the brick's program store to its state file on a thread of its own, so
// a download's answer never waits for the disk. Only the latest store is written;
// the destructor writes what is still pending before it returns.

#include "StateFile.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace brickSim {

class StateKeeper final {
public:
    explicit StateKeeper(StateFile file);
    ~StateKeeper();
    StateKeeper(const StateKeeper&) = delete;
    StateKeeper& operator=(const StateKeeper&) = delete;

    void keep(KeptState state);  // any thread

private:
    void run();

    const StateFile m_file;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<KeptState> m_pending;
    bool m_quit = false;
    QString m_lastError;  // said once, not at every download
    std::thread m_thread;
};

} // namespace brickSim
