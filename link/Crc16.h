#pragma once
// CRC-16/CCITT-FALSE (poly 0x1021, init 0xFFFF, no reflection, no final xor),
// fed a byte at a time so a receiver can check a frame while it arrives.

#include <QByteArrayView>
#include <cstdint>

namespace dravik::link {

class Crc16 final {
public:
    void add(std::uint8_t byte);
    void add(QByteArrayView bytes);
    std::uint16_t value() const { return m_crc; }
    void reset() { m_crc = kInit; }

    static std::uint16_t of(QByteArrayView bytes);

private:
    static constexpr std::uint16_t kInit = 0xFFFF;
    std::uint16_t m_crc = kInit;
};

} // namespace dravik::link
