/*
 * Advances the world before reading contact, then counts rising edges: off, on, on, off, on adds
 * two.
 */
#include "WorldWatch.h"

namespace brickSim::run {

void WorldWatch::advance(brick::Units time)
{
    m_world.advance(time);
    constexpr int kBumper = 0;
    const bool touching = m_world.contact(kBumper, time);
    if (touching && !m_touching)
        ++m_hits;
    m_touching = touching;
}

} // namespace brickSim::run
