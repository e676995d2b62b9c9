#pragma once
// The mouse hold as the error display sees it: a left press on a label holds the
// mouse until its release, and before an error box takes the mouse the display
// gives that release early. The labels say how (their constructor sets it); the
// display only asks, so neither includes the other.

#include <exception>

namespace toolkit::mouseHold {

// Gives the holder its release now, without a click; returns the error of its
// release handler, if that raised one. Nothing held: returns nullptr.
using EarlyRelease = std::exception_ptr (*)();

void setEarlyRelease(EarlyRelease release);
std::exception_ptr releaseEarly();

} // namespace toolkit::mouseHold
