#pragma once
// Three H-bridge channels: PWM on Timer4 (OC4A/B/C = D6/D7/D8, 8-bit fast
// PWM, 7.8 kHz) and two direction pins each on PORTA (D22..D27). Every
// output starts braked.

#include <stdint.h>

namespace board {

void motorsBegin();
void motorSet(uint8_t output, bool on, bool forward, uint8_t power);

} // namespace board
