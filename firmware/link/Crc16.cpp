#include "Crc16.h"

#if defined(__AVR__)
#include <util/crc16.h>
#endif

namespace fw {

void Crc16::add(uint8_t byte)
{
#if defined(__AVR__)
    // avr-libc's hand-written update for poly 0x1021, unreflected: with our 0xFFFF start it is
    // CCITT-FALSE. The AVR shifts one bit per instruction, which makes the C form slow there.
    m_crc = _crc_xmodem_update(m_crc, byte);
#else
    uint8_t x = static_cast<uint8_t>((m_crc >> 8) ^ byte);
    x = static_cast<uint8_t>(x ^ (x >> 4));
    m_crc = static_cast<uint16_t>((m_crc << 8) ^ (static_cast<uint16_t>(x) << 12) ^ (static_cast<uint16_t>(x) << 5) ^ x);
#endif
}

void Crc16::add(const uint8_t* bytes, uint16_t n)
{
#if defined(__AVR__)
    // Inline, not a call per byte: the reply's CRC lies between a call and its reply.
    uint16_t crc = m_crc;
    for (uint16_t i = 0; i < n; ++i)
        crc = _crc_xmodem_update(crc, bytes[i]);
    m_crc = crc;
#else
    for (uint16_t i = 0; i < n; ++i)
        add(bytes[i]);
#endif
}

uint16_t Crc16::of(const uint8_t* bytes, uint16_t n)
{
    Crc16 crc;
    crc.add(bytes, n);
    return crc.value();
}

} // namespace fw
