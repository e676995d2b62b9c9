#pragma once
// Waits for silence on a clock that tests can step: quiet() comes once `ms` on
// the clock have passed since the last touch(), once per wait. The timer is not
// restarted at every touch, which would be the event loop's work on every call:
// when it runs out it looks when it was last touched, and waits for the rest.

#include "common/Clock.h"

#include <QObject>
#include <QTimer>
#include <cstdint>

namespace dravik::link {

class QuietTimer final : public QObject {
    Q_OBJECT
public:
    QuietTimer(const dravik::Clock& clock, int ms, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(QuietTimer)

    void touch(std::int64_t nowMs);  // heard from at nowMs (on the clock); starts a wait where none runs
    void stop();

signals:
    void quiet();

private:
    void onTimeout();

    const dravik::Clock& m_clock;
    const int m_ms;
    std::int64_t m_since = 0;  // the last touch, on m_clock
    QTimer m_timer;
};

} // namespace dravik::link
