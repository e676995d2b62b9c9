#pragma once
// The Spirit control's persisted bytes, 22 in all, little-endian: the one reader and
// writer of their layout, for the control (all 22) and the link (the ten settings bytes).
//   0..3   header word 00 00 01 00
//   4..7   width, hundredths of a millimetre (u32)
//   8..11  height, hundredths of a millimetre (u32)
//   12..21 the ten link settings bytes: ComPortNo (u16), reserved (u16), LinkType (u16),
//          PBrick (u16), reserved (u16)
// Only the layout lives here; what a value may be is the reader's caller's to say.

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

namespace dravik {

// LinkType: how the control reaches its brick.
enum class LinkKind : std::uint16_t { Serial = 0, Local = 1, Virtual = 2, Tcp = 3 };

struct LinkSettingsWords {
    static constexpr int kSize = 10;

    std::uint16_t comPortNo = 0;
    std::uint16_t reserved1 = 0;
    std::uint16_t linkType = std::uint16_t(LinkKind::Local);
    std::uint16_t pBrick = 1;
    std::uint16_t reserved2 = 0;

    // `bytes` holds exactly kSize bytes.
    static LinkSettingsWords read(QByteArrayView bytes);
    QByteArray toBytes() const;

    bool operator==(const LinkSettingsWords&) const = default;
};

struct PersistedWords {
    static constexpr int kSize = 22;
    static constexpr int kSettingsOffset = 12;
    static constexpr std::uint32_t kHeader = 0x00010000;  // bytes 00 00 01 00

    std::uint32_t header = kHeader;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    LinkSettingsWords settings;

    // `bytes` holds exactly kSize bytes.
    static PersistedWords read(QByteArrayView bytes);
    QByteArray toBytes() const;
};

} // namespace dravik
