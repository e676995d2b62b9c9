#include "QuietPacer.h"

#include <chrono>

namespace linktest {

QuietPacer::QuietPacer(dravik::SteppedClock& clock, FaultRelay& relay, int stepMs)
    : m_thread([this, &clock, &relay, stepMs] { run(clock, relay, stepMs); })
{
}

QuietPacer::~QuietPacer()
{
    m_stop = true;
    m_thread.join();
}

void QuietPacer::run(dravik::SteppedClock& clock, FaultRelay& relay, int stepMs)
{
    // Twice the longest slice a peer waits on a stepped clock before it looks again.
    constexpr auto kQuiet = std::chrono::milliseconds(4);
    while (!m_stop) {
        const std::uint64_t before = relay.activity();
        if (!relay.quiet()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        std::this_thread::sleep_for(kQuiet);
        if (relay.activity() == before && relay.quiet())
            clock.advanceMs(stepMs);
    }
}

} // namespace linktest
