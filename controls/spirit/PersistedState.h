#pragma once
// The control's persisted bytes, 22 in all, little-endian:
//   0..3   header word 00 00 01 00
//   4..7   width, hundredths of a millimetre (u32)
//   8..11  height, hundredths of a millimetre (u32)
//   12..21 the ten link settings bytes: ComPortNo (u16), reserved (u16), LinkType (u16),
//          PBrick (u16), reserved (u16)
// Reserved words are kept as read and written back unchanged.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace spirit {

enum class LinkKind : std::uint16_t { Serial = 0, LocalSocket = 1, Virtual = 2, Tcp = 3 };

struct PersistedState {
    static constexpr int kSize = 22;
    static constexpr int kSettingsOffset = 12;
    static constexpr int kSettingsSize = 10;

    std::uint32_t width = 1508;
    std::uint32_t height = 661;
    std::uint16_t comPortNo = 0;
    std::uint16_t reserved1 = 0;
    std::uint16_t linkType = 1;
    std::uint16_t pBrick = 1;
    std::uint16_t reserved2 = 0;

    QByteArray toBytes() const;
    QByteArray settingsBytes() const;  // bytes 12..21
    // The state, or nullopt with why (German) when the bytes are not a stream of this control.
    static std::optional<PersistedState> fromBytes(const QByteArray& bytes, QString* why);

    bool operator==(const PersistedState&) const = default;
};

} // namespace spirit
