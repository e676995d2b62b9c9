#include "link/Frame.h"

#include "link/Cobs.h"
#include "link/Crc16.h"
#include "link/LittleEndian.h"

#include <QVarLengthArray>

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
// Built on the stack: a frame is sent for every call.
using RawFrame = QVarLengthArray<char, kMaxFrame>;

// The frame before stuffing into out; false when the body is too long.
bool fillFrame(const Frame& frame, RawFrame& out)
{
    if (frame.body.size() > kMaxBody)
        return false;
    LittleEndianAppender w(out);
    w.u8(kProtocolVersion);
    w.u8(static_cast<std::uint8_t>(frame.kind));
    w.u16(frame.seq);
    w.bytes(frame.body);
    w.u16(Crc16::of(QByteArrayView(out.data(), out.size())));
    return true;
}
} // namespace

QByteArray frameBytes(const Frame& frame)
{
    RawFrame raw;
    if (!fillFrame(frame, raw))
        return {};
    return QByteArray(raw.data(), raw.size());
}

QByteArray encodeFrame(const Frame& frame)
{
    RawFrame raw;
    if (!fillFrame(frame, raw))
        return {};
    QByteArray wire = cobs::encode(QByteArrayView(raw.data(), raw.size()));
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
