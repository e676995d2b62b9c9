#pragma once
// The link's one way of reading and writing numbers: little-endian, through
// QtEndian. A reader is a cursor over bytes it does not own; reading past the
// end yields 0 and leaves it failed for good, so a parser reads a whole body
// and asks once. An appender adds to a buffer it is given: a QByteArray, or
// anything else with append(char) and append(const char*, qsizetype) (the
// frame's buffer on the stack).

#include <QByteArrayView>
#include <QtEndian>
#include <cstdint>

namespace dravik::link {

class LittleEndianReader {
public:
    explicit LittleEndianReader(QByteArrayView bytes) : m_bytes(bytes) {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos == m_bytes.size(); }
    qsizetype left() const { return m_bytes.size() - m_pos; }
    void fail() { m_ok = false; }  // the caller found a value it cannot take

    std::uint8_t u8() { return read<std::uint8_t>(); }
    std::uint16_t u16() { return read<std::uint16_t>(); }
    std::uint32_t u32() { return read<std::uint32_t>(); }
    // The next n bytes, or none (and failed) when fewer are left.
    QByteArrayView take(qsizetype n)
    {
        if (!m_ok || n < 0 || n > left()) {
            m_ok = false;
            return {};
        }
        const QByteArrayView out = m_bytes.sliced(m_pos, n);
        m_pos += n;
        return out;
    }

private:
    template <typename T>
    T read()
    {
        const QByteArrayView b = take(sizeof(T));
        return m_ok ? qFromLittleEndian<T>(b.data()) : T{0};
    }

    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

template <typename Buffer>
class LittleEndianAppender {
public:
    explicit LittleEndianAppender(Buffer& out) : m_out(out) {}

    void u8(std::uint8_t v) { m_out.append(static_cast<char>(v)); }
    void u16(std::uint16_t v) { put(v); }
    void u32(std::uint32_t v) { put(v); }
    void bytes(QByteArrayView b)
    {
        if (!b.isEmpty())  // an empty view may hold no pointer at all
            m_out.append(b.data(), b.size());
    }

private:
    template <typename T>
    void put(T v)
    {
        char b[sizeof(T)];
        qToLittleEndian(v, b);
        m_out.append(b, static_cast<qsizetype>(sizeof(T)));
    }

    Buffer& m_out;
};

} // namespace dravik::link
