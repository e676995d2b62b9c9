/*
 * Rebuilds frames from a byte stream with a state machine that keeps its place between calls, so a
 * frame may arrive split at any point. Bytes pass from feed to append, which stores them and
 * advances the CRC. A 0x00 ends the frame: finishFrame judges what was gathered, and restart
 * clears the way for the next one. A lost frame is counted under a single reason.
 */
#include "link/FrameDecoder.h"

#include "link/Bodies.h"
#include "link/LittleEndian.h"

#include <numeric>

namespace dravik::link {

namespace {
constexpr std::uint8_t kFullBlockCode = 0xFF;
}

void FrameDecoder::reset()
{
    restart();
    m_dropped = {};
    m_decoded = 0;
}

void FrameDecoder::restart()
{
    m_state = State::Code;
    m_remaining = 0;
    m_zeroPending = false;
    m_started = false;
    m_len = 0;
    m_crc.reset();
}

std::uint64_t FrameDecoder::droppedTotal() const
{
    return std::accumulate(m_dropped.begin(), m_dropped.end(), std::uint64_t{0});
}

void FrameDecoder::drop(DropReason reason)
{
    ++m_dropped[static_cast<int>(reason)];
}

void FrameDecoder::append(std::uint8_t byte)
{
    if (m_len >= kMaxFrame) {
        drop(DropReason::TooLong);
        m_state = State::Discard;
        return;
    }
    m_buf[static_cast<std::size_t>(m_len++)] = static_cast<char>(byte);
    // Storing the third byte adds the first, and so on: after a six-byte frame the CRC covers the
    // first four, leaving the last two to compare with.
    if (m_len > kCrcSize)
        m_crc.add(static_cast<std::uint8_t>(m_buf[static_cast<std::size_t>(m_len - 1 - kCrcSize)]));
}

std::optional<Frame> FrameDecoder::feed(std::uint8_t byte)
{
    if (byte == kFrameEnd) {
        std::optional<Frame> frame;
        // A frame in Discard matches neither branch, since append has already counted it.
        if (m_state == State::Block)
            drop(DropReason::BadCobs);  // a block cut short by the end of the frame
        else if (m_state == State::Code && m_started)
            frame = finishFrame();
        restart();
        return frame;
    }
    m_started = true;
    switch (m_state) {
    case State::Discard:
        break;
    case State::Code:
        if (m_zeroPending)
            append(0);
        // The pending zero may have overflowed the buffer; going on would set Block and revive the
        // lost frame.
        if (m_state == State::Discard)
            break;
        // Code 0x03 means two data bytes, then a zero if another block follows. Code 0x01 has no
        // data, so the state stays Code.
        m_remaining = byte - 1;
        m_zeroPending = byte != kFullBlockCode;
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
    return std::nullopt;
}

std::vector<Frame> FrameDecoder::feed(QByteArrayView bytes)
{
    std::vector<Frame> frames;
    for (char c : bytes)
        if (auto f = feed(static_cast<std::uint8_t>(c)))
            frames.push_back(std::move(*f));
    return frames;
}

std::optional<Frame> FrameDecoder::finishFrame()
{
    const qsizetype n = m_len;
    if (n < kMinFrame) {
        drop(DropReason::TooShort);
        return std::nullopt;
    }
    LittleEndianReader trailer(QByteArrayView(m_buf.data() + n - kCrcSize, kCrcSize));
    // Checked before version, kind and body, so that a damaged frame counts as BadCrc whatever its
    // fields seem to say.
    if (trailer.u16() != m_crc.value()) {
        drop(DropReason::BadCrc);
        return std::nullopt;
    }
    LittleEndianReader header(QByteArrayView(m_buf.data(), kHeaderSize));
    if (header.u8() != kProtocolVersion) {
        drop(DropReason::BadVersion);
        return std::nullopt;
    }
    const std::uint8_t kind = header.u8();
    if (!isKnownKind(kind)) {
        drop(DropReason::BadKind);
        return std::nullopt;
    }
    Frame f;
    f.kind = static_cast<Kind>(kind);
    f.seq = header.u16();
    // A copy, because the buffer is reused for the next frame; a frame of kMinFrame bytes gives an
    // empty body.
    f.body = QByteArray(m_buf.data() + kHeaderSize, n - kMinFrame);
    if (!bodyParses(f.kind, f.body)) {
        drop(DropReason::BadBody);
        return std::nullopt;
    }
    ++m_decoded;
    return f;
}

} // namespace dravik::link
