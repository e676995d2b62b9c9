#include "Cobs.h"

#include "Crc16.h"

namespace fw {

namespace {
constexpr uint8_t kFullBlock = 0xFF;
}

uint16_t stuffedSize(uint16_t n)
{
    // At most one code byte more than the data, plus one per full block of 254, and the end.
    // Replies are short: the AVR's division is skipped for them.
    return static_cast<uint16_t>(n + (n < 254 ? 0 : n / 254) + 2);
}

bool sendStuffed(ByteQueue& out, const uint8_t* frame, uint16_t n)
{
    if (out.room() < stuffedSize(n))
        return false;
    uint16_t start = 0;  // first byte of the block being written
    for (;;) {
        uint16_t end = start;
        while (end < n && frame[end] != 0 && end - start < 254)
            ++end;
        out.put(static_cast<uint8_t>(end - start + 1));
        for (uint16_t i = start; i < end; ++i)
            out.put(frame[i]);
        if (end >= n)
            break;
        // A full block implies no zero; otherwise the zero ends the block (a zero last
        // still opens an empty one).
        start = end - start == 254 ? end : static_cast<uint16_t>(end + 1);
    }
    out.put(0);
    return true;
}

void FrameReceiver::restart()
{
    m_state = State::Code;
    m_remaining = 0;
    m_zeroPending = false;
    m_started = false;
    m_len = 0;
    m_crc.reset();
}

void FrameReceiver::append(uint8_t byte)
{
    if (m_len >= kMaxFrame) {
        ++m_counters.tooLong;
        m_state = State::Discard;
        return;
    }
    // The CRC follows two bytes behind (the last two are the CRC itself), so it is done
    // while the bytes arrive and the reply can start as soon as the closing 0x00 is in.
    if (m_len >= kCrcSize)
        m_crc.add(m_buf[m_len - kCrcSize]);
    m_buf[m_len++] = byte;
}

bool FrameReceiver::feed(uint8_t byte)
{
    if (byte == 0) {
        bool whole = false;
        if (m_state == State::Block)
            ++m_counters.badCobs;
        else if (m_state == State::Code && m_started)
            whole = finish();
        restart();
        return whole;
    }
    m_started = true;
    switch (m_state) {
    case State::Discard:
        break;
    case State::Code:
        if (m_zeroPending)
            append(0);
        if (m_state == State::Discard)
            break;
        m_remaining = static_cast<uint8_t>(byte - 1);
        m_zeroPending = byte != kFullBlock;
        if (m_remaining > 0)
            m_state = State::Block;
        break;
    case State::Block:
        append(byte);
        if (m_state == State::Discard)
            break;
        if (--m_remaining == 0)
            m_state = State::Code;
        break;
    }
    return false;
}

bool FrameReceiver::finish()
{
    const uint16_t n = m_len;
    if (n < kMinFrame) {
        ++m_counters.tooShort;
        return false;
    }
    const uint16_t crc = static_cast<uint16_t>(m_buf[n - 2] | (m_buf[n - 1] << 8));
    if (crc != m_crc.value()) {
        ++m_counters.badCrc;
        return false;
    }
    if (m_buf[0] != kProtocolVersion) {
        ++m_counters.badVersion;
        return false;
    }
    if (!kind::known(m_buf[1])) {
        ++m_counters.badKind;
        return false;
    }
    m_frameLen = n;
    ++m_counters.frames;
    return true;
}

bool kind::known(uint8_t k)
{
    switch (k) {
    case Hello: case Welcome: case Refused: case Call: case Result: case Fault:
    case Event: case Ping: case Pong: case StateQuery: case State:
        return true;
    default:
        return false;
    }
}

uint16_t seqDistance(uint16_t from, uint16_t to)
{
    // (to - from) mod 65535, without the AVR's slow 32-bit division: the difference lies
    // within one cycle either way.
    int32_t d = static_cast<int32_t>(to) - static_cast<int32_t>(from);
    if (d < 0)
        d += 65535;
    if (d >= 65535)
        d -= 65535;
    return static_cast<uint16_t>(d);
}

} // namespace fw
