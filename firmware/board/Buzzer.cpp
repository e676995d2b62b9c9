#include "Buzzer.h"

#include "../brick/BoardRules.h"

#include <avr/io.h>

namespace board {

void buzzerBegin()
{
    PORTB &= static_cast<uint8_t>(~_BV(PB5));
    DDRB |= _BV(PB5);
    buzzerTone(0);
}

void buzzerTone(uint16_t hz)
{
    const fw::ToneTimer t = fw::toneTimerOf(hz, F_CPU);
    if (t.clockSelect == 0) {
        TCCR1B = 0;
        TCCR1A = 0;  // COM1A = 0: the port drives the pin, low
        PORTB &= static_cast<uint8_t>(~_BV(PB5));
        return;
    }
    TCCR1B = 0;
    TCNT1 = 0;
    OCR1A = t.ocr;
    TCCR1A = _BV(COM1A0);                  // toggle OC1A on compare match
    TCCR1B = static_cast<uint8_t>(_BV(WGM12) | t.clockSelect);  // CTC, TOP = OCR1A
}

} // namespace board
