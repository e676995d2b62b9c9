#pragma once
// The link's constants as the brick sees them: frame layout and limits, kinds,
// status codes. The same numbers as link/Frame.h and common/Status.h on the
// desktop, written again here because the firmware has no Qt.

#include <stdint.h>

namespace fw {

constexpr uint8_t kProtocolVersion = 1;
constexpr uint16_t kBrickModel = 1;
constexpr int kHeaderSize = 4;  // version, kind, seq (LE)
constexpr int kCrcSize = 2;
constexpr int kMaxBody = 500;
constexpr int kMinFrame = kHeaderSize + kCrcSize;
constexpr int kMaxFrame = kMinFrame + kMaxBody;
constexpr int kMaxText = 255;
// A reply kept for a resent CALL: FAULT with its status and the longest text.
constexpr int kMaxReplyFrame = kMinFrame + 4 + 1 + kMaxText;

namespace kind {
constexpr uint8_t Hello = 0x01, Welcome = 0x02, Refused = 0x03, Call = 0x10, Result = 0x11, Fault = 0x12,
                  Event = 0x20, Ping = 0x30, Pong = 0x31, StateQuery = 0x40, State = 0x41;
bool known(uint8_t k);
}

namespace status {
constexpr uint32_t Exception = 0x80020009;
constexpr uint32_t MemberNotFound = 0x80020003;
constexpr uint32_t BadParamCount = 0x8002000E;
constexpr uint32_t TypeMismatch = 0x80020005;
constexpr uint32_t Unexpected = 0x8000FFFF;
constexpr uint32_t Busy = 0x80070020;
constexpr uint32_t NoCommonVersion = 0x80004021;
constexpr uint32_t AccessDenied = 0x80070005;
constexpr uint32_t InvalidArg = 0x80070057;
}

// Sequence numbers run 1..65535 and wrap to 1; the distance going forward in that cycle.
uint16_t seqDistance(uint16_t from, uint16_t to);

} // namespace fw
