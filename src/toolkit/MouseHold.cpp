/*
 * Holds one program-wide release function; until one is set, releaseEarly() reports nothing held
 * and no error.
 */
#include "toolkit/MouseHold.h"

namespace toolkit::mouseHold {

namespace {
EarlyRelease s_release = nullptr;
} // namespace

void setEarlyRelease(EarlyRelease release) { s_release = release; }

std::exception_ptr releaseEarly() { return s_release ? s_release() : nullptr; }

} // namespace toolkit::mouseHold
