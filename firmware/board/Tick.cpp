/*
 * A timer interrupt advances the count that millis() returns.
 */
#include "Tick.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <util/atomic.h>

namespace board {

namespace {
volatile uint32_t ms;
}

ISR(TIMER0_COMPA_vect)
{
    ms = ms + 1;
}

void tickBegin()
{
    TCCR0A = _BV(WGM01);             // CTC
    OCR0A = F_CPU / 64 / 1000 - 1;   // 249: 1 ms at prescaler 64
    TIMSK0 = _BV(OCIE0A);
    TCCR0B = _BV(CS01) | _BV(CS00);  // prescaler 64, start
}

uint32_t millis()
{
    uint32_t t;
    // Four byte loads: an interrupt between them could turn 0x00FF into 0x01FF.
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE) { t = ms; }
    return t;
}

} // namespace board
