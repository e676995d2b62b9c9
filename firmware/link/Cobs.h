#pragma once
// COBS framing, canonical form (a full block of 254 non-zero bytes at the very
// end gets no trailing 0x01 block), each frame ended by one 0x00.
//
// FrameReceiver undoes the stuffing as bytes arrive, one at a time, and checks
// length, CRC, version and kind; what fails is dropped and counted, and the
// receiver starts over at the next 0x00. Two 0x00 in a row are ignored.

#include "ByteQueue.h"
#include "Crc16.h"
#include "Protocol.h"

#include <stdint.h>

namespace fw {

// Bytes on the wire for a frame of n bytes before stuffing, the final 0x00 included.
uint16_t stuffedSize(uint16_t n);
// Stuffs the frame into out with its final 0x00; false, and nothing put, when it does not fit.
bool sendStuffed(ByteQueue& out, const uint8_t* frame, uint16_t n);

struct ReceiveCounters {
    uint16_t frames = 0;
    uint16_t badCobs = 0, tooShort = 0, tooLong = 0, badCrc = 0, badVersion = 0, badKind = 0;
};

class FrameReceiver {
public:
    // True when this byte completed a sound frame: then kind(), seq() and body() tell it,
    // until the next byte is fed.
    bool feed(uint8_t byte);

    uint8_t kind() const { return m_buf[1]; }
    uint16_t seq() const { return static_cast<uint16_t>(m_buf[2] | (m_buf[3] << 8)); }
    const uint8_t* body() const { return m_buf + kHeaderSize; }
    uint16_t bodySize() const { return static_cast<uint16_t>(m_frameLen - kMinFrame); }
    const ReceiveCounters& counters() const { return m_counters; }

private:
    enum class State : uint8_t { Code, Block, Discard };
    void append(uint8_t byte);
    bool finish();
    void restart();

    State m_state = State::Code;
    uint8_t m_remaining = 0;
    bool m_zeroPending = false;
    bool m_started = false;
    uint16_t m_len = 0;
    uint16_t m_frameLen = 0;
    Crc16 m_crc;  // of the bytes before the last two
    uint8_t m_buf[kMaxFrame];
    ReceiveCounters m_counters;
};

} // namespace fw
