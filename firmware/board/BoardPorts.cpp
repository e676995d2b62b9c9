#include "BoardPorts.h"

#include "../brick/BoardRules.h"
#include "Buzzer.h"
#include "Inputs.h"
#include "Motors.h"

namespace board {

namespace {
constexpr uint8_t kBatteryChannel = 0;  // ADC0; inputs 1 and 2 are ADC1 and ADC2
constexpr uint16_t kClosedBelow = 512;  // an analog input read as a switch: closed pulls it low
}

int BoardPorts::light(uint8_t input)
{
    if (input == 0)
        return bumperPressed() ? 100 : 0;  // a digital pin: low (closed) reads as bright, as raw goes
    return fw::lightLevelOf(adcRaw(input));
}

bool BoardPorts::contact(uint8_t input)
{
    if (input == 0)
        return bumperPressed();
    return adcRaw(input) < kClosedBelow;
}

void BoardPorts::motorChanged(uint8_t output, const brick::core::MotorState& state)
{
    motorSet(output, state.on, state.forward, state.power);
}

void BoardPorts::soundStart(const brick::core::Tone*, uint8_t)
{
    // The core says each tone as it begins (toneChanged); the buzzer needs nothing more.
}

void BoardPorts::soundStop()
{
    buzzerTone(0);
}

void BoardPorts::toneChanged(uint16_t frequency)
{
    buzzerTone(frequency);
}

int BoardPorts::batteryLevel()
{
    return fw::batteryLevelOf(fw::batteryMvOf(adcRaw(kBatteryChannel)));
}

} // namespace board
