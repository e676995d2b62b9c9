#pragma once
// One frame of the brick link: version, kind, sequence number, body, CRC.
// On the wire a frame is COBS-encoded and ended by one 0x00.

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

namespace dravik::link {

constexpr std::uint8_t kProtocolVersion = 1;
constexpr std::uint8_t kFrameEnd = 0x00;
constexpr int kHeaderSize = 4;   // version, kind, seq (LE)
constexpr int kCrcSize = 2;
constexpr int kMaxBody = 500;
constexpr int kMinFrame = kHeaderSize + kCrcSize;
constexpr int kMaxFrame = kMinFrame + kMaxBody;

enum class Kind : std::uint8_t {
    Hello = 0x01,       // u16 highest version; text name; optionally the client's nonce (u8 length, 32 bytes)
    Welcome = 0x02,     // u16 version chosen; u16 brick model; text firmware; optionally text boot id
    Refused = 0x03,     // i32 status; text why
    Challenge = 0x04,   // brick nonce (32 bytes); brick proof (32 bytes): answers a keyed HELLO
    Answer = 0x05,      // client proof (32 bytes), with the HELLO's number
    Call = 0x10,        // u8 dispatch ID; u8 kind of call; u8 count; values
    Result = 0x11,      // value
    Fault = 0x12,       // i32 status; text description
    Event = 0x20,       // u8 event ID; u8 count; values
    Ping = 0x30,
    Pong = 0x31,
    StateQuery = 0x40,  // empty, or u16 offset into the state text (our addition)
    State = 0x41,       // UTF-8 JSON, or one piece of it
};

bool isKnownKind(std::uint8_t kind);
const char* kindName(Kind kind);

struct Frame {
    Kind kind = Kind::Ping;
    std::uint16_t seq = 0;
    QByteArray body;

    bool operator==(const Frame&) const = default;
};

// The frame before stuffing, CRC included; empty when the body is too long.
QByteArray frameBytes(const Frame& frame);
// The frame as it goes on the wire, ending in 0x00; empty when the body is too long.
QByteArray encodeFrame(const Frame& frame);
inline QByteArray encodeFrame(Kind kind, std::uint16_t seq, const QByteArray& body = {})
{
    return encodeFrame(Frame{kind, seq, body});
}

// Sequence numbers run 1..65535 and wrap to 1; 0 belongs to events.
std::uint16_t nextSeq(std::uint16_t seq);
// Distance from a to b going forward in that cycle (0 when equal).
int seqDistance(std::uint16_t from, std::uint16_t to);

} // namespace dravik::link
