#include "Eeprom.h"

#include <avr/eeprom.h>
#include <avr/io.h>
#include <util/atomic.h>

namespace board {

uint8_t BoardEeprom::read(uint16_t address)
{
    eeprom_busy_wait();  // only while a write of ours is under way; a read itself is immediate
    return eeprom_read_byte(reinterpret_cast<const uint8_t*>(address));
}

bool BoardEeprom::busy()
{
    return EECR & _BV(EEPE);
}

void BoardEeprom::write(uint16_t address, uint8_t value)
{
    EEAR = address;
    EEDR = value;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE)
    {
        // EEMPE, then EEPE within four cycles: erase and write in one go (EEPM = 0).
        EECR = _BV(EEMPE);
        EECR |= _BV(EEPE);
    }
}

} // namespace board
