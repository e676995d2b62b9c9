#pragma once
// The window's first paint as a point in time: work that the first sight of the
// window does not need (the window icon, say) runs just after it, and the
// start-up benchmark's harness ends the program there.

#include <functional>

class QWidget;

namespace toolkit {

// Runs `then` once, in the event loop turn after the window's first paint event.
void afterFirstPaint(QWidget& window, std::function<void()> then);

// For start-up benchmarks: after the first paint, print the monotonic time and the
// window's title on stdout and end the message loop. Whole-process figures come from
// this, not from instrumentation put in from outside.
void quitAfterFirstPaint(QWidget& window);

} // namespace toolkit
