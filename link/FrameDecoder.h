#pragma once
// Receiver of the brick link: fed one byte at a time, it undoes the COBS
// stuffing as the bytes arrive, keeps a running CRC, and hands out each frame
// that is whole and sound. Whatever does not decode is dropped and counted by
// reason; the decoder resynchronises at the next 0x00. Empty frames (two 0x00
// in a row) are ignored without counting.

#include "link/Crc16.h"
#include "link/Frame.h"

#include <array>
#include <optional>
#include <vector>

namespace dravik::link {

enum class DropReason : std::uint8_t { BadCobs, TooShort, TooLong, BadCrc, BadVersion, BadKind, BadBody, Count };

class FrameDecoder final {
public:
    // A whole frame when this byte completed one.
    std::optional<Frame> feed(std::uint8_t byte);
    // Every frame these bytes complete, in order.
    std::vector<Frame> feed(QByteArrayView bytes);
    void restart();  // forget a frame half received; the counters stay
    void reset();    // restart() and clear the counters

    std::uint64_t dropped(DropReason reason) const { return m_dropped[static_cast<int>(reason)]; }
    std::uint64_t droppedTotal() const;
    std::uint64_t decoded() const { return m_decoded; }

private:
    enum class State : std::uint8_t {
        Code,     // expecting a block's code byte, or the end of the frame
        Block,    // inside a block, m_remaining data bytes to go
        Discard,  // the frame is already lost; wait for the next 0x00
    };

    void append(std::uint8_t byte);
    std::optional<Frame> finishFrame();
    void drop(DropReason reason);

    State m_state = State::Code;
    int m_remaining = 0;
    bool m_zeroPending = false;  // the last block's code was below 0xFF: a 0x00 follows if another block does
    bool m_started = false;      // any byte of this frame seen
    std::array<char, kMaxFrame> m_buf;  // the frame so far, unstuffed
    qsizetype m_len = 0;
    Crc16 m_crc;                 // over the bytes two behind the newest, so the CRC field stays out
    std::array<std::uint64_t, static_cast<int>(DropReason::Count)> m_dropped{};
    std::uint64_t m_decoded = 0;
};

} // namespace dravik::link
