#include "PersistedState.h"

namespace spirit {

namespace {
void putU16(QByteArray& out, std::uint16_t v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}
void putU32(QByteArray& out, std::uint32_t v)
{
    putU16(out, std::uint16_t(v & 0xFFFF));
    putU16(out, std::uint16_t(v >> 16));
}
std::uint16_t u16(const QByteArray& b, int at) { return std::uint16_t(std::uint8_t(b[at]) | (std::uint8_t(b[at + 1]) << 8)); }
std::uint32_t u32(const QByteArray& b, int at) { return u16(b, at) | (std::uint32_t(u16(b, at + 2)) << 16); }
constexpr std::uint32_t kHeader = 0x00010000;  // bytes 00 00 01 00
} // namespace

QByteArray PersistedState::toBytes() const
{
    QByteArray out;
    out.reserve(kSize);
    putU32(out, kHeader);
    putU32(out, width);
    putU32(out, height);
    return out + settingsBytes();
}

QByteArray PersistedState::settingsBytes() const
{
    QByteArray out;
    out.reserve(kSettingsSize);
    putU16(out, comPortNo);
    putU16(out, reserved1);
    putU16(out, linkType);
    putU16(out, pBrick);
    putU16(out, reserved2);
    return out;
}

std::optional<PersistedState> PersistedState::fromBytes(const QByteArray& bytes, QString* why)
{
    auto fail = [why](QString text) {
        if (why)
            *why = std::move(text);
        return std::nullopt;
    };
    if (bytes.size() < kSize)
        return fail(QStringLiteral("Die gespeicherten Daten des Bausteins sind zu kurz: %1 statt %2 Bytes.").arg(bytes.size()).arg(kSize));
    if (bytes.size() > kSize)
        return fail(QStringLiteral("Die gespeicherten Daten des Bausteins sind zu lang: %1 statt %2 Bytes.").arg(bytes.size()).arg(kSize));
    if (u32(bytes, 0) != kHeader)
        return fail(QStringLiteral("Die gespeicherten Daten des Bausteins haben eine unbekannte Kennung (%1).")
                        .arg(QString::fromLatin1(bytes.left(4).toHex(' '))));
    PersistedState s;
    s.width = u32(bytes, 4);
    s.height = u32(bytes, 8);
    s.comPortNo = u16(bytes, 12);
    s.reserved1 = u16(bytes, 14);
    s.linkType = u16(bytes, 16);
    s.pBrick = u16(bytes, 18);
    s.reserved2 = u16(bytes, 20);
    if (s.linkType > std::uint16_t(LinkKind::Tcp))
        return fail(QStringLiteral("Die gespeicherte Verbindungsart %1 gibt es nicht (erlaubt: 0 bis 3).").arg(s.linkType));
    return s;
}

} // namespace spirit
