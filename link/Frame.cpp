#include "link/Frame.h"

#include "link/Cobs.h"
#include "link/Crc16.h"

namespace dravik::link {

bool isKnownKind(std::uint8_t kind)
{
    switch (static_cast<Kind>(kind)) {
    case Kind::Hello: case Kind::Welcome: case Kind::Refused:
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

QByteArray frameBytes(const Frame& frame)
{
    if (frame.body.size() > kMaxBody)
        return {};
    QByteArray out;
    out.reserve(kMinFrame + frame.body.size());
    out.append(static_cast<char>(kProtocolVersion));
    out.append(static_cast<char>(frame.kind));
    out.append(static_cast<char>(frame.seq & 0xFF));
    out.append(static_cast<char>(frame.seq >> 8));
    out.append(frame.body);
    const std::uint16_t crc = Crc16::of(out);
    out.append(static_cast<char>(crc & 0xFF));
    out.append(static_cast<char>(crc >> 8));
    return out;
}

QByteArray encodeFrame(const Frame& frame)
{
    const QByteArray raw = frameBytes(frame);
    if (raw.isEmpty())
        return {};
    QByteArray wire = cobs::encode(raw);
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
