#pragma once
// Time as an input: whatever waits, resends or times out asks a Clock how far
// time has come, so a test can step it instead of sleeping. The brick counts in
// units of 10 ms; the link counts in milliseconds.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace dravik {

using Units = std::int64_t;
constexpr int kUnitMs = 10;

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMs() const = 0;
    Units now() const { return nowMs() / kUnitMs; }
    // How long one blocking wait (on a socket, a lock) may last in real time when
    // this clock is to move on by `ms`: the whole of it for real time, a short
    // slice for a clock that may be stepped or run fast meanwhile.
    virtual int realSliceMs(int ms) const { return ms; }
    // True when only its owner moves it: whatever follows it then runs on the
    // owner's thread, deterministically, and needs no thread of its own.
    virtual bool stepped() const { return false; }
};

// Real time since construction.
class RealClock final : public Clock {
public:
    RealClock();
    std::int64_t nowMs() const override;

private:
    std::chrono::steady_clock::time_point m_start;
};

// Real time at an adjustable rate that can also stand still: a simulator's
// speed and pause. Never goes back. Thread-safe.
class ScaledClock final : public Clock {
public:
    ScaledClock();
    std::int64_t nowMs() const override;
    int realSliceMs(int ms) const override;
    void setRate(int rate);  // 1: real time, 2: twice as fast, ...; below 1 counts as 1
    void setSlowdown(int per);  // and then that many times slower: rate 1, per 4 is a quarter of real time
    void setPaused(bool paused);
    void step(std::int64_t ms);  // paused: moves on by that much at once (running: nothing)
    int rate() const;
    int slowdown() const;
    bool paused() const;

private:
    std::chrono::milliseconds elapsedLocked() const;  // clock time in ms, lock held

    mutable std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_anchor;  // real time at the last change
    std::chrono::milliseconds m_base{0};             // clock time at the last change
    int m_rate = 1;
    int m_per = 1;
    bool m_paused = false;
};

// Time that moves only when told to; for tests and deterministic runs.
// Thread-safe: one thread may step it while others wait on it.
class SteppedClock final : public Clock {
public:
    std::int64_t nowMs() const override { return m_nowMs.load(); }
    int realSliceMs(int ms) const override;
    bool stepped() const override { return true; }
    void advance(Units n) { m_nowMs += n * kUnitMs; }
    void advanceMs(std::int64_t ms) { m_nowMs += ms; }

private:
    std::atomic<std::int64_t> m_nowMs{0};
};

// The process's real time, for parts that were given no clock of their own.
const Clock& realClock();

// The machine's CLOCK_MONOTONIC in ns: every process on it reads the same one, so a moment
// one process notes can be compared with another's. For timing only, never for waiting.
std::int64_t monotonicNs();

} // namespace dravik
