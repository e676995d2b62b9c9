#include "link/Frame.h"

#include "link/Cobs.h"
#include "link/Crc16.h"

#include <array>
#include <cstring>

namespace dravik::link {

bool isKnownKind(std::uint8_t kind)
{
    switch (static_cast<Kind>(kind)) {
    case Kind::Hello: case Kind::Welcome: case Kind::Refused: case Kind::Challenge: case Kind::Answer:
    case Kind::Call: case Kind::Result: case Kind::Fault:
    case Kind::Event: case Kind::Ping: case Kind::Pong:
    case Kind::StateQuery: case Kind::State:
        return true;
    }
    return false;
}

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::Hello: return "HELLO";
    case Kind::Welcome: return "WELCOME";
    case Kind::Refused: return "REFUSED";
    case Kind::Challenge: return "CHALLENGE";
    case Kind::Answer: return "ANSWER";
    case Kind::Call: return "CALL";
    case Kind::Result: return "RESULT";
    case Kind::Fault: return "FAULT";
    case Kind::Event: return "EVENT";
    case Kind::Ping: return "PING";
    case Kind::Pong: return "PONG";
    case Kind::StateQuery: return "STATE_QUERY";
    case Kind::State: return "STATE";
    }
    return "?";
}

namespace {
// Writes the frame before stuffing into out (room for kMaxFrame bytes); its length, or 0
// when the body is too long.
qsizetype fillFrame(const Frame& frame, char* out)
{
    if (frame.body.size() > kMaxBody)
        return 0;
    const qsizetype n = kMinFrame + frame.body.size();
    out[0] = static_cast<char>(kProtocolVersion);
    out[1] = static_cast<char>(frame.kind);
    out[2] = static_cast<char>(frame.seq & 0xFF);
    out[3] = static_cast<char>(frame.seq >> 8);
    std::memcpy(out + kHeaderSize, frame.body.constData(), static_cast<std::size_t>(frame.body.size()));
    const std::uint16_t crc = Crc16::of(QByteArrayView(out, n - kCrcSize));
    out[n - 2] = static_cast<char>(crc & 0xFF);
    out[n - 1] = static_cast<char>(crc >> 8);
    return n;
}
} // namespace

QByteArray frameBytes(const Frame& frame)
{
    std::array<char, kMaxFrame> raw;
    return QByteArray(raw.data(), fillFrame(frame, raw.data()));
}

QByteArray encodeFrame(const Frame& frame)
{
    // Built on the stack and stuffed once: a frame is sent for every call.
    std::array<char, kMaxFrame> raw;
    const qsizetype n = fillFrame(frame, raw.data());
    if (n == 0)
        return {};
    QByteArray wire = cobs::encode(QByteArrayView(raw.data(), n));
    wire.append(static_cast<char>(kFrameEnd));
    return wire;
}

std::uint16_t nextSeq(std::uint16_t seq)
{
    return seq >= 65535 ? 1 : static_cast<std::uint16_t>(seq + 1);
}

int seqDistance(std::uint16_t from, std::uint16_t to)
{
    constexpr int kCycle = 65535;
    const int d = (static_cast<int>(to) - static_cast<int>(from)) % kCycle;
    return d < 0 ? d + kCycle : d;
}

} // namespace dravik::link
