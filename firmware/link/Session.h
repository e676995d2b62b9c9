#pragma once
// The brick's side of the link on one serial line: frames in, replies out.
//
// One session at a time, opened by HELLO. Calls run exactly once: the last
// CALL's number and its reply are kept, a CALL with that number is answered
// from memory, one behind the newest request heard (by less than half the
// number cycle; PINGs and STATE_QUERYs count) is dropped. A HELLO repeated
// before any call gets the same WELCOME; a HELLO after a call starts a new
// session. Without a session, CALL and PING get REFUSED "Keine Sitzung".
// After kBrakeMs without a valid frame the brick's immediate motors are
// braked; after kSessionMs the session ends (the brick abandons a recording).
//
// Time is the caller's millisecond count (wrapping), passed to every entry.
// Output never blocks: a frame that does not fit in the queue is dropped and
// counted (the client resends). Events go through a rate limiter.

#include "BrickPort.h"
#include "ByteQueue.h"
#include "Cobs.h"
#include "EventLimiter.h"
#include "StateSnapshot.h"

#include <stdint.h>

namespace fw {

struct SessionCounters {
    uint16_t sessions = 0, calls = 0, duplicates = 0, stale = 0, refused = 0, brakes = 0;
    uint16_t badBodies = 0, stateQueries = 0, events = 0, txDropped = 0;
};

class Session {
public:
    static constexpr uint16_t kBrakeMs = 400;
    static constexpr uint16_t kSessionMs = 2000;

    // firmware: a text in program memory; bootId: in RAM, not empty, kept by the caller.
    Session(BrickPort& brick, ByteQueue& out, const char* firmware, const char* bootId);

    void receive(uint8_t byte, uint32_t nowMs);
    void poll(uint32_t nowMs);
    // An event of the brick (ID 1 to 9), sent only in a session; a limited one (a running
    // fault, which may come every time unit) only as the limiter allows.
    bool sendEvent(uint8_t eventId, const WireValue* values, uint8_t count, bool limited, uint32_t nowMs);

    bool active() const { return m_active; }
    const SessionCounters& counters() const { return m_counters; }
    const ReceiveCounters& receiveCounters() const { return m_rx.counters(); }
    uint16_t eventsDropped() const { return m_events.dropped(); }

private:
    struct Call {
        uint8_t dispId, callKind, count;
        int16_t badTextArg;
        WireValue args[kMaxArgs];
    };

    void handle(uint32_t nowMs);
    bool bodyParses(uint8_t k, const uint8_t* b, uint16_t n);
    bool parseCall(const uint8_t* b, uint16_t n, Call& c);
    void onHello(uint16_t seq, uint32_t nowMs);
    void onCall(uint16_t seq);
    void onStateQuery(uint16_t seq);
    void refuse(uint16_t seq, uint32_t status, const char* why, const char* whyTail = nullptr);
    void welcome(uint16_t seq);
    void heard(uint32_t nowMs);
    void noteRequestSeq(uint16_t seq);
    void endSession();
    uint8_t* body() { return m_tx + kHeaderSize; }
    // Completes the frame whose body is in m_tx and sends it; false when it did not fit.
    bool send(uint8_t k, uint16_t seq, uint16_t bodyLength);
    uint16_t frame(uint8_t* raw, uint8_t k, uint16_t seq, uint16_t bodyLength);
    bool sendRaw(const uint8_t* raw, uint16_t n);

    BrickPort& m_brick;
    ByteQueue& m_out;
    const char* m_firmware;
    const char* m_bootId;
    FrameReceiver m_rx;
    uint8_t m_tx[kMaxFrame];
    uint8_t m_reply[kMaxReplyFrame];  // the last CALL's reply, before stuffing
    uint16_t m_replyLength = 0;
    Call m_call;
    StateSnapshot m_snapshot;
    bool m_haveSnapshot = false;
    EventLimiter m_events;
    SessionCounters m_counters;

    bool m_active = false;
    uint16_t m_helloSeq = 0;
    bool m_haveCall = false;
    uint16_t m_lastCallSeq = 0;
    bool m_haveNewest = false;
    uint16_t m_newestSeq = 0;
    uint32_t m_lastHeardMs = 0;
    bool m_brakeArmed = false;
};

} // namespace fw
