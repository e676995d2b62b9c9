#pragma once
// CRC-16/CCITT-FALSE (poly 0x1021, init 0xFFFF, no reflection, no final xor),
// streamed one byte at a time.

#include <stdint.h>

namespace fw {

class Crc16 {
public:
    void add(uint8_t byte);
    void add(const uint8_t* bytes, uint16_t n);
    uint16_t value() const { return m_crc; }
    void reset() { m_crc = 0xFFFF; }
    static uint16_t of(const uint8_t* bytes, uint16_t n);

private:
    uint16_t m_crc = 0xFFFF;
};

} // namespace fw
