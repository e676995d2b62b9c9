/*
 * Converts the persisted structs to and from packed little-endian bytes field by field, so neither
 * the host's byte order nor struct padding matters. Reading uses explicit offsets while writing
 * appends in sequence, and the two must agree for a round trip.
 */
#include "common/PersistedLayout.h"

#include <QtEndian>

namespace dravik {

namespace {
template <typename T>
T readAt(QByteArrayView bytes, int at)
{
    return qFromLittleEndian<T>(bytes.data() + at);
}
template <typename T>
void append(QByteArray& out, T value)
{
    char le[sizeof(T)];
    qToLittleEndian(value, le);
    out.append(le, sizeof(T));
}
} // namespace

LinkSettingsWords LinkSettingsWords::read(QByteArrayView bytes)
{
    // readAt checks no bounds, and this assertion is gone in release builds, so the caller has to
    // ensure the length.
    Q_ASSERT(bytes.size() == kSize);
    LinkSettingsWords w;
    w.comPortNo = readAt<std::uint16_t>(bytes, 0);
    w.reserved1 = readAt<std::uint16_t>(bytes, 2);
    w.linkType = readAt<std::uint16_t>(bytes, 4);
    w.pBrick = readAt<std::uint16_t>(bytes, 6);
    w.reserved2 = readAt<std::uint16_t>(bytes, 8);
    return w;
}

QByteArray LinkSettingsWords::toBytes() const
{
    QByteArray out;
    out.reserve(kSize);
    // The type of v sets the width written: five 16-bit words make the ten bytes of kSize.
    for (const std::uint16_t v : {comPortNo, reserved1, linkType, pBrick, reserved2})
        append(out, v);
    return out;
}

PersistedWords PersistedWords::read(QByteArrayView bytes)
{
    Q_ASSERT(bytes.size() == kSize);
    PersistedWords w;
    w.header = readAt<std::uint32_t>(bytes, 0);
    w.width = readAt<std::uint32_t>(bytes, 4);
    w.height = readAt<std::uint32_t>(bytes, 8);
    w.settings = LinkSettingsWords::read(bytes.sliced(kSettingsOffset, LinkSettingsWords::kSize));
    return w;
}

QByteArray PersistedWords::toBytes() const
{
    QByteArray out;
    out.reserve(kSize);
    // Three 32-bit words fill bytes 0 to 11, so the settings appended after them land at
    // kSettingsOffset.
    for (const std::uint32_t v : {header, width, height})
        append(out, v);
    return out + settings.toBytes();
}

} // namespace dravik
