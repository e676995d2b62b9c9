#pragma once
// What the link needs of the brick: the seam between the session (link/) and
// the brick core's adapter (brick/). Both sides are the firmware's own; the
// desktop tests put a small brick of their own behind it.

#include "Protocol.h"
#include "StateSnapshot.h"
#include "Wire.h"

#include <stdint.h>

namespace fw {

constexpr uint8_t kMaxArgs = 8;  // no operation takes more; a call with more fails on its count

// The answer to one call: a result value (flag or 16-bit number) or a fault with
// its text. The text is written straight into the reply frame (RAM is short).
struct CallReply {
    bool ok = true;
    WireValue value;
    uint32_t status = 0;
    uint8_t* text = nullptr;      // room for kMaxText bytes of UTF-8
    uint8_t length = 0;

    void result(const WireValue& v) { ok = true; value = v; }
    void fault(uint32_t s) { ok = false; status = s; length = 0; }
};

class BrickPort {
public:
    // args holds the first min(count, kMaxArgs) arguments; texts point into the frame.
    // A fault: reply.fault(status) first, then its text into reply.text and reply.length.
    virtual void call(uint8_t dispId, uint8_t callKind, const WireValue* args, uint8_t count, CallReply& reply) = 0;
    virtual void brakeImmediateMotors() = 0;  // the client fell silent
    virtual void sessionEnded() = 0;          // abandons a recording
    virtual void snapshot(StateSnapshot& s) = 0;

protected:
    ~BrickPort() = default;
};

} // namespace fw
