#pragma once
// Brick time: one unit is 10 ms. A Clock tells how far the brick's time should
// have come; the brick runs its tasks up to that point.

#include <chrono>
#include <cstdint>
#include <mutex>

namespace brick {

using Units = std::int64_t;
constexpr int kUnitMs = 10;

class Clock {
public:
    virtual ~Clock() = default;
    virtual Units now() const = 0;
};

// Real time since construction, in whole units.
class RealClock final : public Clock {
public:
    RealClock();
    Units now() const override;

private:
    std::chrono::steady_clock::time_point m_start;
};

// Real time at an adjustable rate that can also stand still: a simulator's
// speed and pause. Never goes back. Thread-safe.
class ScaledClock final : public Clock {
public:
    ScaledClock();
    Units now() const override;
    void setRate(int rate);  // 1: real time, 2: twice as fast, ...; below 1 counts as 1
    void setPaused(bool paused);
    int rate() const;
    bool paused() const;

private:
    std::chrono::milliseconds elapsedLocked() const;  // brick time in ms, lock held

    mutable std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_anchor;  // real time at the last change
    std::chrono::milliseconds m_base{0};             // brick time at the last change
    int m_rate = 1;
    bool m_paused = false;
};

// Time that moves only when told to; for tests and deterministic runs.
class SteppedClock final : public Clock {
public:
    Units now() const override { return m_now; }
    void advance(Units n) { m_now += n; }

private:
    Units m_now = 0;
};

} // namespace brick
