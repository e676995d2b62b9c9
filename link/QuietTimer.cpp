/*
 * Reports silence with a single-shot timer that touch() starts and onTimeout() extends.
 */
#include "link/QuietTimer.h"

namespace dravik::link {

QuietTimer::QuietTimer(const dravik::Clock& clock, int ms, QObject* parent) : QObject(parent), m_clock(clock), m_ms(ms)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QuietTimer::onTimeout);
}

void QuietTimer::touch(std::int64_t nowMs)
{
    m_since = nowMs;
    if (!m_timer.isActive())
        m_timer.start(m_clock.realSliceMs(m_ms));
}

void QuietTimer::stop() { m_timer.stop(); }

void QuietTimer::onTimeout()
{
    const std::int64_t quietMs = m_clock.nowMs() - m_since;
    // With m_ms 1000 and touches at 0 and 400, the timer runs out at 1000, sees 600 ms of quiet
    // and waits 400 more.
    if (quietMs < m_ms) {
        m_timer.start(m_clock.realSliceMs(static_cast<int>(m_ms - quietMs)));
        return;
    }
    emit quiet();
}

} // namespace dravik::link
