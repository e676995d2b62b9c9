/*
 * Measures brick time on the steady clock in units of kUnitMs, either plainly or scaled by a rate
 * and pausable, with the scaled clock's state guarded by one mutex.
 */
#include "brick/Clock.h"

namespace brick {

RealClock::RealClock() : m_start(std::chrono::steady_clock::now()) {}

Units RealClock::now() const
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
    return ms.count() / kUnitMs;
}

ScaledClock::ScaledClock() : m_anchor(std::chrono::steady_clock::now()) {}

std::chrono::milliseconds ScaledClock::elapsedLocked() const
{
    if (m_paused)
        return m_base;
    const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_anchor);
    return m_base + real * m_rate;
}

Units ScaledClock::now() const
{
    std::lock_guard lock(m_mutex);
    return elapsedLocked().count() / kUnitMs;
}

void ScaledClock::setRate(int rate)
{
    std::lock_guard lock(m_mutex);
    // Fold the time so far into the base while the old rate still applies: 1000 ms at rate 1, then
    // 500 ms at rate 4, makes 3000 ms.
    m_base = elapsedLocked();
    m_anchor = std::chrono::steady_clock::now();
    m_rate = rate < 1 ? 1 : rate;
}

void ScaledClock::setPaused(bool paused)
{
    std::lock_guard lock(m_mutex);
    // While paused this yields the base itself, so on resuming the pause adds nothing.
    m_base = elapsedLocked();
    m_anchor = std::chrono::steady_clock::now();
    m_paused = paused;
}

int ScaledClock::rate() const
{
    std::lock_guard lock(m_mutex);
    return m_rate;
}

bool ScaledClock::paused() const
{
    std::lock_guard lock(m_mutex);
    return m_paused;
}

} // namespace brick
