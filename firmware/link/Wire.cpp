/*
 * Turns frame bodies into values and back, one byte at a time through the two u8() methods, which
 * hold the bounds checks for the integers built on them. A failed Reader stays failed and yields
 * zeros, and a Writer keeps its failure flag, so a caller can run through a whole body and test
 * once at the end. Texts are returned as pointers into the body without copying; isStrictUtf8()
 * feeds a separate count and leaves ok() true.
 */
#include "Wire.h"

#include "Decimal.h"
#include "Flash.h"

namespace fw {

namespace {
constexpr uint16_t kMaxTextBytes = 255;
}

bool isStrictUtf8(const uint8_t* s, uint16_t n)
{
    if (n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF)
        return false;
    uint16_t i = 0;
    while (i < n) {
        const uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        uint8_t more;
        uint8_t lo = 0x80, hi = 0xBF;  // the range of the second byte
        // C0 and C1 could only start overlong forms of ASCII, so the range begins at C2.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0) lo = 0xA0;       // overlong
            else if (c == 0xED) hi = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0) lo = 0x90;       // overlong
            else if (c == 0xF4) hi = 0x8F;  // beyond U+10FFFF
        } else {
            return false;
        }
        // A lead byte at index 3 of 5 with 2 more to come has one byte left, so the character is
        // cut off. This also keeps the reads below inside n.
        if (n - i <= more)
            return false;
        if (s[i + 1] < lo || s[i + 1] > hi)
            return false;
        for (uint8_t k = 2; k <= more; ++k)
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
        i = static_cast<uint16_t>(i + more + 1);
    }
    return true;
}

uint8_t Reader::u8()
{
    if (!m_ok || m_pos >= m_n) {
        m_ok = false;
        return 0;
    }
    return m_b[m_pos++];
}

uint16_t Reader::u16()
{
    // Two statements, because the order of two u8() calls inside one expression is not fixed in
    // C++.
    const uint16_t lo = u8();
    const uint16_t hi = u8();
    return static_cast<uint16_t>(lo | (hi << 8));
}

uint32_t Reader::u32()
{
    const uint32_t lo = u16();
    const uint32_t hi = u16();
    return lo | (hi << 16);
}

const uint8_t* Reader::raw(uint8_t& length)
{
    length = u8();
    if (!m_ok || m_n - m_pos < length) {
        m_ok = false;
        length = 0;
        return nullptr;
    }
    const uint8_t* p = length ? m_b + m_pos : nullptr;
    m_pos = static_cast<uint16_t>(m_pos + length);
    return p;
}

const uint8_t* Reader::text(uint8_t& length)
{
    const uint8_t* p = raw(length);
    // A zero length comes with a null pointer, which isStrictUtf8() does not touch when n is 0.
    if (m_ok && !isStrictUtf8(p, length))
        ++m_badTexts;
    return p;
}

WireValue Reader::value()
{
    WireValue v;
    v.tag = u8();
    switch (v.tag) {
    case tag::Empty:
        break;
    case tag::Flag:
        v.number = u8();
        if (v.number > 1)
            m_ok = false;
        break;
    case tag::Int16:
        // The cast through int16_t carries the sign over: 0xFFFF becomes -1, not 65535.
        v.number = static_cast<int16_t>(u16());
        break;
    case tag::Int32:
        v.number = static_cast<int32_t>(u32());
        break;
    case tag::Text:
        v.text = text(v.length);
        break;
    default:
        m_ok = false;
        break;
    }
    return v;
}

void Writer::u8(uint8_t v)
{
    if (m_len >= m_cap) {
        m_failed = true;
        return;
    }
    m_b[m_len++] = v;
}

void Writer::bytes(const uint8_t* s, uint16_t n)
{
    for (uint16_t i = 0; i < n; ++i)
        u8(s[i]);
}

void Writer::flashText(const char* t)
{
    const uint16_t at = beginText();
    flashBytes(t);
    endText(at);
}

void Writer::flashBytes(const char* t)
{
    for (const char* p = t;; ++p) {
        const uint8_t c = FW_FLASH_BYTE(p);
        if (c == 0)
            break;
        u8(c);
    }
}

void Writer::decimal(uint16_t v)
{
    char digits[10];
    const uint8_t n = decimalDigits(v, digits);
    for (uint8_t i = 0; i < n; ++i)
        u8(static_cast<uint8_t>(digits[i]));
}

void Writer::endText(uint16_t at)
{
    // Our own texts are short and ASCII or whole characters: a longer one is a fault here.
    const uint16_t n = static_cast<uint16_t>(m_len - at - 1);
    if (n > kMaxTextBytes)
        m_failed = true;
    // beginText() may have found the buffer full and written no length byte; the failure flag then
    // keeps this from writing past the end.
    if (!m_failed)
        m_b[at] = static_cast<uint8_t>(n);
}

void Writer::value(const WireValue& v)
{
    u8(v.tag);
    switch (v.tag) {
    case tag::Flag: u8(v.number ? 1 : 0); break;
    case tag::Int16: u16(static_cast<uint16_t>(v.number)); break;
    case tag::Int32: u32(static_cast<uint32_t>(v.number)); break;
    case tag::Text: text(v.text, v.length); break;
    default: break;
    }
}

} // namespace fw
