#include "Crc16.h"

#include "Flash.h"

namespace fw {

namespace {
// A nibble at a time: 32 bytes of table instead of 512.
const uint16_t kNibble[16] FW_FLASH = {
    0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50A5, 0x60C6, 0x70E7,
    0x8108, 0x9129, 0xA14A, 0xB16B, 0xC18C, 0xD1AD, 0xE1CE, 0xF1EF,
};
}

void Crc16::add(uint8_t byte)
{
    uint16_t c = m_crc;
    c = static_cast<uint16_t>((c << 4) ^ FW_FLASH_WORD(&kNibble[((c >> 12) ^ (byte >> 4)) & 0x0F]));
    c = static_cast<uint16_t>((c << 4) ^ FW_FLASH_WORD(&kNibble[((c >> 12) ^ byte) & 0x0F]));
    m_crc = c;
}

void Crc16::add(const uint8_t* bytes, uint16_t n)
{
    for (uint16_t i = 0; i < n; ++i)
        add(bytes[i]);
}

uint16_t Crc16::of(const uint8_t* bytes, uint16_t n)
{
    Crc16 crc;
    crc.add(bytes, n);
    return crc.value();
}

} // namespace fw
