/*
 * Switches PB7 alone in port B; ledBegin() must run first, making it an output.
 */
#include "Led.h"

#include <avr/io.h>

namespace board {

void ledBegin()
{
    DDRB |= _BV(PB7);
    ledSet(false);
}

void ledSet(bool on)
{
    if (on)
        PORTB |= _BV(PB7);
    else
        PORTB &= static_cast<uint8_t>(~_BV(PB7));
}

} // namespace board
