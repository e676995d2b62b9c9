#pragma once
// Moves a stepped clock on whenever the link through a fault relay has gone
// quiet, so resends and delays take link time, not real time.

#include "FaultRelay.h"

#include "common/Clock.h"

#include <atomic>
#include <thread>

namespace linktest {

// Steps a clock on while a test blocks in a call through a relay: a step each
// time the link has been quiet for a moment, long enough for a peer that was
// waiting out a slice of real time to see the new time and act. A frame on its
// way is never overtaken by the clock, so only the faults decide the outcome.
class QuietPacer final {
public:
    QuietPacer(dravik::SteppedClock& clock, FaultRelay& relay, int stepMs = 25);
    ~QuietPacer();
    QuietPacer(const QuietPacer&) = delete;
    QuietPacer& operator=(const QuietPacer&) = delete;

private:
    void run(dravik::SteppedClock& clock, FaultRelay& relay, int stepMs);

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace linktest
