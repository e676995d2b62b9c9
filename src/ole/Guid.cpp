/*
 * Converts identities between their written form and the Guid fields. Parsing first collects the
 * 32 digits as 16 bytes in written order and then builds the fields from them, so the result does
 * not depend on the machine's byte order.
 */
#include "ole/Guid.h"

namespace ole {

namespace {
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}
} // namespace

Guid Guid::fromString(QStringView text)
{
    // 38 characters are the 36 of the bare form plus two braces; a lone brace gives a length of 37
    // and is refused below.
    if (text.size() == 38) {
        if (text.front() != u'{' || text.back() != u'}')
            return {};
        text = text.mid(1, 36);
    }
    if (text.size() != 36)
        return {};

    // 32 hex digits, dashes exactly after the 8th, 12th, 16th and 20th.
    std::array<std::uint8_t, 16> bytes{};
    int nibble = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != u'-')
                return {};
            continue;
        }
        const int d = hexDigit(text[i]);
        if (d < 0)
            return {};
        // Two digits fill one byte, high half first: F then 1 gives 0x0F, then 0xF1.
        bytes[nibble / 2] = static_cast<std::uint8_t>((bytes[nibble / 2] << 4) | d);
        ++nibble;
    }

    Guid g;
    // The first byte is the most significant: F1 01 8E 83 becomes 0xF1018E83.
    g.data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) | bytes[3];
    g.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        g.data4[i] = bytes[8 + i];
    return g;
}

QString Guid::toString() const
{
    auto hex = [](std::uint64_t v, int width) { return QString::number(v, 16).rightJustified(width, u'0').toUpper(); };
    QString s = u'{' + hex(data1, 8) + u'-' + hex(data2, 4) + u'-' + hex(data3, 4) + u'-';
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            s += u'-';
        s += hex(data4[i], 2);
    }
    return s + u'}';
}

} // namespace ole
