/*
 * Computes the CRC one byte at a time through a 256-entry table built at compile time, so each
 * byte costs one lookup instead of eight shifts.
 */
#include "link/Crc16.h"

#include <array>

namespace dravik::link {

namespace {
constexpr std::uint16_t kPoly = 0x1021;

constexpr std::array<std::uint16_t, 256> makeTable()
{
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t c = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x8000) ? static_cast<std::uint16_t>((c << 1) ^ kPoly) : static_cast<std::uint16_t>(c << 1);
        t[i] = c;
    }
    return t;
}
constexpr auto kTable = makeTable();
} // namespace

void Crc16::add(std::uint8_t byte)
{
    // The register's high byte xor the new byte picks the entry: from 0xFFFF, byte 0xFF picks
    // entry 0 and leaves 0xFF00.
    m_crc = static_cast<std::uint16_t>((m_crc << 8) ^ kTable[((m_crc >> 8) ^ byte) & 0xFF]);
}

void Crc16::add(QByteArrayView bytes)
{
    for (char c : bytes)
        add(static_cast<std::uint8_t>(c));
}

std::uint16_t Crc16::of(QByteArrayView bytes)
{
    Crc16 crc;
    crc.add(bytes);
    return crc.value();
}

} // namespace dravik::link
