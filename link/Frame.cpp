/*
 * Turns a Frame into bytes and does the arithmetic of sequence numbers. Both encoders have
 * fillFrame lay out header, body and CRC in a stack buffer; frameBytes returns a copy of that,
 * while encodeFrame stuffs it and adds the end byte. The kind helpers serve as a check on a
 * received byte and as a source of printable names.
 */
#include "link/Frame.h"

#include "link/Cobs.h"
#include "link/Crc16.h"
#include "link/LittleEndian.h"

#include <array>
#include <cstring>

namespace dravik::link {

bool isKnownKind(std::uint8_t kind)
{
    // The enum has a fixed underlying type, so casting any byte is defined; a value without an
    // enumerator matches no case and ends at false.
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
// The frame before stuffing, on the stack: a frame is sent for every call. Room for the
// longest frame; fillFrame checks the body's length before anything is appended.
struct RawFrame {
    std::array<char, kMaxFrame> bytes;
    qsizetype size = 0;

    void append(char c) { bytes[static_cast<std::size_t>(size++)] = c; }
    void append(const char* from, qsizetype n)
    {
        std::memcpy(bytes.data() + size, from, static_cast<std::size_t>(n));
        size += n;
    }
    QByteArrayView view() const { return QByteArrayView(bytes.data(), size); }
};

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
    // The view is taken before these two bytes are appended, so the CRC covers header and body but
    // not itself; anything written later would go unprotected.
    w.u16(Crc16::of(out.view()));
    return true;
}
} // namespace

QByteArray frameBytes(const Frame& frame)
{
    RawFrame raw;
    if (!fillFrame(frame, raw))
        return {};
    return raw.view().toByteArray();
}

QByteArray encodeFrame(const Frame& frame)
{
    RawFrame raw;
    if (!fillFrame(frame, raw))
        return {};
    QByteArray wire = cobs::encode(raw.view());
    // Added after stuffing, so that it stays the only 0x00 on the wire.
    wire.append(static_cast<char>(kFrameEnd));
    return wire;
}

std::uint16_t nextSeq(std::uint16_t seq)
{
    return seq >= 65535 ? 1 : static_cast<std::uint16_t>(seq + 1);
}

int seqDistance(std::uint16_t from, std::uint16_t to)
{
    // One less than 65536 because 0 is left out of the cycle. From 65534 to 2 the remainder is
    // -65532, and adding 65535 gives 3: the steps to 65535, 1 and 2.
    constexpr int kCycle = 65535;
    const int d = (static_cast<int>(to) - static_cast<int>(from)) % kCycle;
    return d < 0 ? d + kCycle : d;
}

} // namespace dravik::link
