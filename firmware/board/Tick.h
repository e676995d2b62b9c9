#pragma once
// The millisecond clock: Timer0 in CTC mode, one interrupt per ms. Every
// timeout of the link and the brick's 10 ms unit are counted from it.

#include <stdint.h>

namespace board {

void tickBegin();
uint32_t millis();

} // namespace board
