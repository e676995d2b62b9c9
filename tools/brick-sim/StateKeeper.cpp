#include "StateKeeper.h"

#include <QTextStream>

namespace brickSim {

StateKeeper::StateKeeper(StateFile file) : m_file(std::move(file)), m_thread([this] { run(); }) {}

StateKeeper::~StateKeeper()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void StateKeeper::keep(KeptState state)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(state);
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
        const KeptState state = std::move(*m_pending);
        m_pending.reset();
        lock.unlock();
        QString error;
        const bool saved = m_file.save(state, &error);
        lock.lock();
        if (!saved && error != m_lastError)
            QTextStream(stderr) << "brick-sim: " << error << Qt::endl;
        m_lastError = saved ? QString() : error;
    }
}

} // namespace brickSim
