#pragma once
// Bodies on the wire: little-endian integers, texts (u8 length, UTF-8) and the
// tagged values. Reader is strict: a missing byte or an unknown tag or a flag
// other than 0 or 1 makes it fail, and done() is only true when every byte was
// used. Text that is not strict UTF-8 is counted, not failed, so that the
// caller decides whether it answers or drops.

#include <stdint.h>

namespace fw {

namespace tag {
constexpr uint8_t Empty = 0, Flag = 1, Int16 = 2, Int32 = 3, Text = 4;
}

// One tagged value; a text points into the frame it came from.
struct WireValue {
    uint8_t tag = tag::Empty;
    int32_t number = 0;  // flag 0/1, 16- or 32-bit value
    const uint8_t* text = nullptr;
    uint8_t length = 0;

    static WireValue flag(bool b) { WireValue v; v.tag = tag::Flag; v.number = b ? 1 : 0; return v; }
    static WireValue int16(int16_t n) { WireValue v; v.tag = tag::Int16; v.number = n; return v; }
    static WireValue int32(int32_t n) { WireValue v; v.tag = tag::Int32; v.number = n; return v; }
    static WireValue textOf(const uint8_t* t, uint8_t n) { WireValue v; v.tag = tag::Text; v.text = t; v.length = n; return v; }
};

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF, no byte-order mark at the start.
bool isStrictUtf8(const uint8_t* s, uint16_t n);

class Reader {
public:
    Reader(const uint8_t* b, uint16_t n) : m_b(b), m_n(n) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos == m_n; }
    bool done() const { return m_ok && atEnd(); }
    uint8_t badTexts() const { return m_badTexts; }

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    // A length byte and that many bytes; length 0 gives a null pointer.
    const uint8_t* raw(uint8_t& length);
    const uint8_t* text(uint8_t& length);  // raw(), counted when not strict UTF-8
    WireValue value();

private:
    const uint8_t* m_b;
    uint16_t m_n;
    uint16_t m_pos = 0;
    bool m_ok = true;
    uint8_t m_badTexts = 0;
};

// Writes into a buffer of a given capacity; overflowing sets failed() instead of writing.
class Writer {
public:
    Writer(uint8_t* b, uint16_t capacity) : m_b(b), m_cap(capacity) {}
    void u8(uint8_t v);
    void u16(uint16_t v) { u8(static_cast<uint8_t>(v)); u8(static_cast<uint8_t>(v >> 8)); }
    void u32(uint32_t v) { u16(static_cast<uint16_t>(v)); u16(static_cast<uint16_t>(v >> 16)); }
    void bytes(const uint8_t* s, uint16_t n);
    void text(const uint8_t* s, uint8_t n) { u8(n); bytes(s, n); }
    void flashText(const char* flashText);  // a text kept in program memory
    // A text written in parts: its length byte is filled in by endText.
    uint16_t beginText() { const uint16_t at = m_len; u8(0); return at; }
    void flashBytes(const char* flashText);
    void decimal(uint16_t v);
    void endText(uint16_t at);
    void value(const WireValue& v);
    uint16_t size() const { return m_len; }
    bool failed() const { return m_failed; }
    uint8_t* at(uint16_t i) { return m_b + i; }

private:
    uint8_t* m_b;
    uint16_t m_cap;
    uint16_t m_len = 0;
    bool m_failed = false;
};

} // namespace fw
