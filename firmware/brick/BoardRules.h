#pragma once
// The brick's numbers as the board's, and back: written once here, used by
// the register layer (board/) and checked by the desktop tests. See
// docs/firmware.md for the same tables.

#include <stdint.h>

namespace fw {

// One H-bridge channel: the compare value of its PWM pin and its two direction pins.
struct Drive {
    uint8_t ocr;
    bool in1, in2;
};
// On: forward IN1=1 IN2=0, backward IN1=0 IN2=1, at duty(power). Off is always with brake:
// both pins high, the PWM pin held high.
Drive driveOf(bool on, bool forward, uint8_t power);
uint8_t dutyOf(uint8_t power);  // 0..7 -> 31, 63, ..., 255 (32 * (p + 1) - 1)

// 10-bit ADC reading against AVcc (5 V) -> light level 0 (dark) .. 100 (bright); low = bright.
uint8_t lightLevelOf(uint16_t raw);

// The pack's voltage from the ADC reading through the 1:2 divider, in mV.
uint16_t batteryMvOf(uint16_t raw);
uint8_t batteryLevelOf(uint16_t batteryMv);  // 0..5 by the threshold table

// Timer1 for a tone: CTC toggling OC1A, f = F_CPU / (2 * prescaler * (ocr + 1)).
struct ToneTimer {
    uint8_t clockSelect;  // CS1 bits: 1 for /1, 2 for /8; 0: no tone
    uint16_t ocr;
};
ToneTimer toneTimerOf(uint16_t hz, uint32_t cpuHz);

} // namespace fw
