/*
 * Saves on one background thread that sleeps until woken. changed() and the destructor only set a
 * flag under the mutex and notify; run() turns the flags into writes. Changes that arrive while a
 * write is under way collapse into one further write.
 */
#include "StateKeeper.h"

#include <QTextStream>

namespace brickSim {

StateKeeper::StateKeeper(StateFile file, std::function<std::optional<KeptState>()> read)
    : m_file(std::move(file)), m_read(std::move(read)), m_thread([this] { run(); })
{
}

StateKeeper::~StateKeeper()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void StateKeeper::changed()
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = true;
    }
    m_wake.notify_all();
}

void StateKeeper::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_pending; });
        if (!m_pending)
            return;  // quit, nothing left to write
        // Cleared before the state is read, so a change during the read or write sets it again and
        // causes another round.
        m_pending = false;
        lock.unlock();
        if (const std::optional<KeptState> state = m_read()) {
            const dravik::Result<> saved = m_file.save(*state);
            if (!saved.ok() && saved.description != m_lastError)
                QTextStream(stderr) << "brick-sim: " << saved.description << Qt::endl;
            m_lastError = saved.description;
        }
        lock.lock();
    }
}

} // namespace brickSim
