#include "Inputs.h"

#include <avr/io.h>

namespace board {

namespace {
constexpr uint8_t kChannels = 3;
uint16_t readings[kChannels] = {0, 1023, 1023};  // until measured: battery unknown, inputs dark
uint8_t channel = 0;

void start(uint8_t ch)
{
    ADMUX = static_cast<uint8_t>(_BV(REFS0) | ch);  // AVcc reference, right-adjusted
    ADCSRB = 0;                                     // MUX5 = 0: ADC0..7
    ADCSRA |= _BV(ADSC);
}
} // namespace

void inputsBegin()
{
    DDRE &= static_cast<uint8_t>(~_BV(PE4));
    PORTE |= _BV(PE4);  // pull-up: open reads high
    DIDR0 = _BV(ADC0D) | _BV(ADC1D) | _BV(ADC2D);
    ADCSRA = _BV(ADEN) | _BV(ADPS2) | _BV(ADPS1) | _BV(ADPS0);  // 125 kHz ADC clock
    start(channel);
}

void inputsPoll()
{
    if (ADCSRA & _BV(ADSC))
        return;
    readings[channel] = ADC;
    channel = static_cast<uint8_t>(channel + 1 == kChannels ? 0 : channel + 1);
    start(channel);
}

uint16_t adcRaw(uint8_t ch)
{
    return ch < kChannels ? readings[ch] : 1023;
}

bool bumperPressed()
{
    return !(PINE & _BV(PE4));
}

} // namespace board
