#pragma once
// The brick's draws for source 4 (the core's splitmix64), on their own: the
// same on every platform, so seeded runs repeat exactly.

#include "brick/core/Core.h"

#include <cstdint>

namespace brick {

class Random final {
public:
    explicit Random(std::uint64_t seed = 1) : m_state(seed) {}
    // A value from 0 to bound, both included; 0 for a bound below 1.
    int draw(int bound) { return core::drawRandom(m_state, bound); }

private:
    std::uint64_t m_state;
};

} // namespace brick
