#include "link/FrameDecoder.h"

#include "link/Bodies.h"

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
    if (m_len > kCrcSize)
        m_crc.add(static_cast<std::uint8_t>(m_buf[static_cast<std::size_t>(m_len - 1 - kCrcSize)]));
}

std::optional<Frame> FrameDecoder::feed(std::uint8_t byte)
{
    if (byte == kFrameEnd) {
        std::optional<Frame> frame;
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
        if (m_state == State::Discard)
            break;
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
    const auto byteAt = [&](qsizetype i) { return static_cast<std::uint8_t>(m_buf[static_cast<std::size_t>(i)]); };
    const std::uint16_t crc = static_cast<std::uint16_t>(byteAt(n - 2) | (byteAt(n - 1) << 8));
    if (crc != m_crc.value()) {
        drop(DropReason::BadCrc);
        return std::nullopt;
    }
    if (byteAt(0) != kProtocolVersion) {
        drop(DropReason::BadVersion);
        return std::nullopt;
    }
    if (!isKnownKind(byteAt(1))) {
        drop(DropReason::BadKind);
        return std::nullopt;
    }
    Frame f;
    f.kind = static_cast<Kind>(byteAt(1));
    f.seq = static_cast<std::uint16_t>(byteAt(2) | (byteAt(3) << 8));
    f.body = QByteArray(m_buf.data() + kHeaderSize, n - kMinFrame);
    if (!bodyParses(f.kind, f.body)) {
        drop(DropReason::BadBody);
        return std::nullopt;
    }
    ++m_decoded;
    return f;
}

} // namespace dravik::link
