#include "Motors.h"

#include "../brick/BoardRules.h"

#include <avr/io.h>
#include <util/atomic.h>

namespace board {

namespace {
constexpr uint8_t kDirectionMask = 0x3F;  // PA0..PA5: IN1, IN2 of outputs 0, 1, 2

void setCompare(uint8_t output, uint8_t value)
{
    switch (output) {
    case 0: OCR4A = value; break;
    case 1: OCR4B = value; break;
    default: OCR4C = value; break;
    }
}
} // namespace

void motorsBegin()
{
    OCR4A = 255;
    OCR4B = 255;
    OCR4C = 255;
    PORTA |= kDirectionMask;  // brake: both direction pins high
    DDRA |= kDirectionMask;
    DDRH |= _BV(PH3) | _BV(PH4) | _BV(PH5);
    TCCR4A = _BV(COM4A1) | _BV(COM4B1) | _BV(COM4C1) | _BV(WGM40);  // non-inverting, fast PWM 8-bit (WGM 5)
    TCCR4B = _BV(WGM42) | _BV(CS41);                                // prescaler 8
}

void motorSet(uint8_t output, bool on, bool forward, uint8_t power)
{
    if (output > 2)
        return;
    const fw::Drive d = fw::driveOf(on, forward, power);
    const uint8_t shift = static_cast<uint8_t>(output * 2);
    const uint8_t bits = static_cast<uint8_t>(((d.in1 ? 1 : 0) | (d.in2 ? 2 : 0)) << shift);
    const uint8_t mask = static_cast<uint8_t>(3 << shift);
    // The duty first, then both direction pins in one write: two writes would show a glitch.
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE)
    {
        setCompare(output, d.ocr);
        PORTA = static_cast<uint8_t>((PORTA & ~mask) | bits);
    }
}

} // namespace board
