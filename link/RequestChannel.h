#pragma once
// The requesting side of the link over one open transport: one request out
// at a time (stop and wait), resent after a quiet spell, the reply matched by
// its sequence number. Events that arrive meanwhile go to the event handler;
// replies with a foreign number are dropped and counted. Blocking: meant for
// the client's worker thread and for small tools.

#include "link/Frame.h"
#include "link/Bodies.h"
#include "link/FrameDecoder.h"

#include "common/BrickCalls.h"
#include "common/Clock.h"

#include <atomic>
#include <functional>

namespace dravik::link {

class Transport;

struct RequestTiming {
    int resendMs = 150;  // quiet time before a request goes out again
    int maxResends = 5;  // then the request has failed
    int writeMs = 100;   // the most one write may block
};

struct LinkCounters {
    std::atomic<std::uint64_t> requests{0};
    std::atomic<std::uint64_t> retransmits{0};
    std::atomic<std::uint64_t> foreignReplies{0};  // wrong number, or a kind that does not answer the request
    std::atomic<std::uint64_t> unanswered{0};      // requests that ran out of resends
    std::atomic<std::uint64_t> events{0};
    std::atomic<std::uint64_t> sessions{0};        // handshakes that ended in WELCOME
    std::atomic<std::uint64_t> pings{0};
};

class RequestChannel final {
public:
    enum class Outcome {
        Reply,      // the matching reply is in reply()
        Closed,     // the transport was gone before the request left: it was never sent
        Broken,     // the transport went away after the request left
        NoAnswer,   // sent 1 + maxResends times, no reply
        Abandoned,  // given up because abandon() said so (a keep-alive making way for a call)
    };

    // Resends and deadlines are judged by `clock` (deadlines are its milliseconds); the
    // socket is waited on in the real slices the clock allows.
    RequestChannel(Transport& transport, RequestTiming timing, LinkCounters& counters,
                   const dravik::Clock& clock = dravik::realClock());

    void setEventHandler(std::function<void(const Event&)> handler) { m_onEvent = std::move(handler); }
    // Checked while waiting; when it turns true the wait ends with Abandoned.
    void setAbandonCheck(std::function<bool()> check) { m_abandon = std::move(check); }

    Outcome request(Kind kind, std::uint16_t seq, const QByteArray& body, std::int64_t deadlineMs,
                    bool abandonable = false);
    const Frame& reply() const { return m_reply; }

    // Takes in what has arrived without waiting (events, stale replies); false when the transport is gone.
    bool poll();

    const FrameDecoder& decoder() const { return m_decoder; }
    void resetDecoderState() { m_decoder.restart(); }

private:
    bool takeIn(const QByteArray& bytes, Kind requestKind, std::uint16_t seq, bool waiting);

    Transport& m_transport;
    RequestTiming m_timing;
    LinkCounters& m_counters;
    const dravik::Clock& m_clock;
    FrameDecoder m_decoder;
    Frame m_reply;
    std::function<void(const Event&)> m_onEvent;
    std::function<bool()> m_abandon;
};

// Whether a frame of kind `reply` answers a request of kind `request`.
bool answers(Kind request, Kind reply);

} // namespace dravik::link
