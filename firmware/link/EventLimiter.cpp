/*
 * Limits events with tokens: each allowed one spends a token, and elapsed time restores them up to
 * kBurst.
 */
#include "EventLimiter.h"

namespace fw {

bool EventLimiter::allow(uint32_t nowMs)
{
    if (!m_started) {
        m_started = true;
        m_lastRefillMs = nowMs;
    }
    const uint32_t refills = (nowMs - m_lastRefillMs) / kRefillMs;
    if (refills) {
        m_tokens = refills >= static_cast<uint32_t>(kBurst - m_tokens) ? kBurst : static_cast<uint8_t>(m_tokens + refills);
        // Advances by whole periods, so the remainder counts towards the next token.
        m_lastRefillMs += refills * kRefillMs;
    }
    if (m_tokens == 0) {
        if (m_dropped != 0xFFFF)
            ++m_dropped;
        return false;
    }
    --m_tokens;
    return true;
}

} // namespace fw
