/*
 * Measures time on the steady clock, which changes to the system's date and time do not move.
 * ScaledClock stores a pair, clock time m_base at real time m_anchor, and extrapolates from it. A
 * change of rate, slowdown or pause first folds the time elapsed so far into m_base, so the new
 * setting never applies backwards. elapsedLocked takes no lock itself and relies on its callers
 * holding m_mutex.
 */
#include "common/Clock.h"

#include <algorithm>
#include <ctime>

namespace dravik {

namespace {
constexpr int kSliceMs = 2;  // a stepped or fast clock is looked at this often while waiting
}

RealClock::RealClock() : m_start(std::chrono::steady_clock::now()) {}

std::int64_t RealClock::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count();
}

const Clock& realClock()
{
    // Built on the first call, so its zero is that moment and not the start of the process.
    static const RealClock clock;
    return clock;
}

std::int64_t monotonicNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int SteppedClock::realSliceMs(int ms) const { return std::clamp(ms, 0, kSliceMs); }

ScaledClock::ScaledClock() : m_anchor(std::chrono::steady_clock::now()) {}

std::chrono::milliseconds ScaledClock::elapsedLocked() const
{
    if (m_paused)
        return m_base;
    const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_anchor);
    // Multiplying before dividing keeps the fraction: 1000 ms at rate 3 and slowdown 4 give 750.
    return m_base + real * m_rate / m_per;
}

std::int64_t ScaledClock::nowMs() const
{
    std::lock_guard lock(m_mutex);
    return elapsedLocked().count();
}

int ScaledClock::realSliceMs(int ms) const
{
    std::lock_guard lock(m_mutex);
    // Running, 100 ms at rate 4 last 25 real ms. 10 ms at rate 100 would round down to 0, and a
    // wait would spin; the second term lifts that to 1 but leaves 0 at 0.
    return m_paused ? std::clamp(ms, 0, kSliceMs) : std::max(ms * m_per / m_rate, std::min(ms, 1));
}

void ScaledClock::setRate(int rate)
{
    std::lock_guard lock(m_mutex);
    // Must come before the two lines below, as it still needs the old anchor and rate.
    m_base = elapsedLocked();
    m_anchor = std::chrono::steady_clock::now();
    m_rate = rate < 1 ? 1 : rate;
}

void ScaledClock::setPaused(bool paused)
{
    std::lock_guard lock(m_mutex);
    m_base = elapsedLocked();
    // On resuming, the fresh anchor keeps the paused stretch from being counted.
    m_anchor = std::chrono::steady_clock::now();
    m_paused = paused;
}

void ScaledClock::step(std::int64_t ms)
{
    std::lock_guard lock(m_mutex);
    if (m_paused && ms > 0)
        m_base += std::chrono::milliseconds(ms);
}

void ScaledClock::setSlowdown(int per)
{
    std::lock_guard lock(m_mutex);
    m_base = elapsedLocked();
    m_anchor = std::chrono::steady_clock::now();
    m_per = per < 1 ? 1 : per;
}

int ScaledClock::slowdown() const
{
    std::lock_guard lock(m_mutex);
    return m_per;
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

} // namespace dravik
