/*
 * Draws whole numbers from 0 to a bound by stepping a 64-bit state and reducing a mixed copy of
 * it.
 */
#include "brick/Random.h"

namespace brick {

std::uint64_t Random::next()
{
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int Random::draw(int bound)
{
    if (bound < 1)
        return 0;
    return static_cast<int>((next() >> 11) % (static_cast<std::uint64_t>(bound) + 1));
}

} // namespace brick
