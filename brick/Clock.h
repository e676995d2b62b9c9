#pragma once
// Brick time: one unit is 10 ms. A Clock tells how far the brick's time should
// have come; the brick runs its tasks up to that point.

#include <chrono>
#include <cstdint>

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

// Time that moves only when told to; for tests and deterministic runs.
class SteppedClock final : public Clock {
public:
    Units now() const override { return m_now; }
    void advance(Units n) { m_now += n; }

private:
    Units m_now = 0;
};

} // namespace brick
