#pragma once
// The sensors: the bumper on D2 (PE4, pull-up, pressed = low), the light
// sensors on ADC1 and ADC2, the battery divider on ADC0. The ADC runs one
// conversion at a time, started and collected by poll() from the main loop,
// so reading a sensor never waits.

#include <stdint.h>

namespace board {

void inputsBegin();
void inputsPoll();              // collects a finished conversion and starts the next
uint16_t adcRaw(uint8_t channel);  // the latest reading of ADC0..2 (0..1023)
bool bumperPressed();

} // namespace board
