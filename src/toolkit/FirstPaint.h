#pragma once
// A harness for start-up benchmarks: when the window has painted for the
// first time, print the monotonic time and the window's title on stdout and
// end the message loop. Whole-process figures come from this, not from
// instrumentation put in from outside.

class QWidget;

namespace toolkit {

void quitAfterFirstPaint(QWidget& window);

} // namespace toolkit
