#include "brick/Clock.h"

namespace brick {

RealClock::RealClock() : m_start(std::chrono::steady_clock::now()) {}

Units RealClock::now() const
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
    return ms.count() / kUnitMs;
}

} // namespace brick
