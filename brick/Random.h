#pragma once
// The brick's draws for source 4: a small seedable generator (splitmix64),
// the same on every platform so seeded runs repeat exactly.

#include <cstdint>

namespace brick {

class Random final {
public:
    explicit Random(std::uint64_t seed = 1) : m_state(seed) {}
    // A value from 0 to bound, both included; 0 for a bound below 1.
    int draw(int bound);

private:
    std::uint64_t next();
    std::uint64_t m_state;
};

} // namespace brick
