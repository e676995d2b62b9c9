#pragma once
// Keeps the brick's events from flooding the line: a running fault can raise
// one every time unit, more than 115200 baud carries. A bucket of kBurst
// events, refilled one per kRefillMs; what finds it empty is dropped and
// counted.

#include <stdint.h>

namespace fw {

class EventLimiter {
public:
    static constexpr uint8_t kBurst = 4;
    static constexpr uint16_t kRefillMs = 25;  // so at most kBurst per 100 ms on average

    bool allow(uint32_t nowMs);
    uint16_t dropped() const { return m_dropped; }

private:
    uint8_t m_tokens = kBurst;
    uint32_t m_lastRefillMs = 0;
    bool m_started = false;
    uint16_t m_dropped = 0;
};

} // namespace fw
