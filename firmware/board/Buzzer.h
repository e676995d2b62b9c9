#pragma once
// The buzzer on D11 (PB5/OC1A): Timer1 in CTC mode toggling the pin, so any
// tone of 20 to 20000 Hz sounds without the CPU. Silence disconnects OC1A
// and drives the pin low.

#include <stdint.h>

namespace board {

void buzzerBegin();
void buzzerTone(uint16_t hz);  // 0: silence

} // namespace board
