/*
 * Sends one request and blocks until its reply, the deadline, the last resend or a lost transport
 * ends the wait. request() writes the frame, then reads in slices and hands the bytes to takeIn(),
 * which sorts the decoded frames into events for the handler, the awaited reply for m_reply, and
 * strays that are only counted. poll() feeds the same decoder without waiting. m_reply keeps the
 * last match until the next one, so it belongs to a request only after Outcome::Reply.
 */
#include "link/RequestChannel.h"

#include "link/Bodies.h"
#include "link/Transport.h"

#include <algorithm>

namespace dravik::link {

namespace {
constexpr int kAbandonSliceMs = 5;  // how soon a keep-alive notices a waiting call
} // namespace

bool answers(Kind request, Kind reply)
{
    switch (request) {
    case Kind::Hello: return reply == Kind::Welcome || reply == Kind::Refused || reply == Kind::Challenge;
    case Kind::Answer: return reply == Kind::Welcome || reply == Kind::Refused;
    case Kind::Call: return reply == Kind::Result || reply == Kind::Fault || reply == Kind::Refused;
    case Kind::Ping: return reply == Kind::Pong || reply == Kind::Refused;
    case Kind::StateQuery: return reply == Kind::State || reply == Kind::Refused;
    default: return false;
    }
}

RequestChannel::RequestChannel(Transport& transport, RequestTiming timing, LinkCounters& counters,
                               const dravik::Clock& clock)
    : m_transport(transport), m_timing(timing), m_counters(counters), m_clock(clock)
{
}

bool RequestChannel::takeIn(const QByteArray& bytes, Kind requestKind, std::uint16_t seq, bool waiting)
{
    // The whole read is worked through even after a match, so events behind the reply still reach
    // the handler; a second copy of the reply counts as foreign.
    bool matched = false;
    for (Frame& f : m_decoder.feed(bytes)) {
        if (f.kind == Kind::Event) {
            ++m_counters.events;
            if (m_onEvent)
                if (auto e = parseEvent(f.body))
                    m_onEvent(*e);
            continue;
        }
        if (waiting && !matched && f.seq == seq && answers(requestKind, f.kind)) {
            m_reply = std::move(f);
            matched = true;
            continue;
        }
        ++m_counters.foreignReplies;
    }
    return matched;
}

bool RequestChannel::poll()
{
    if (!m_transport.isOpen())
        return false;
    // With waiting false nothing can match, so the kind and number passed here play no part.
    takeIn(m_transport.read(0), Kind::Ping, 0, false);
    return m_transport.isOpen();
}

RequestChannel::Outcome RequestChannel::request(Kind kind, std::uint16_t seq, const QByteArray& body,
                                                std::int64_t deadlineMs, bool abandonable)
{
    // A transport gone before the request leaves means it was never sent. Where a write
    // finds that out by itself, the waiting bytes (events, stale replies) are taken in while
    // the reply is awaited instead of by a read of their own first.
    if (m_transport.writeFindsPeerGone() ? !m_transport.isOpen() : !poll())
        return Outcome::Closed;
    // Encoded once: resends carry the same number, so the reply to any copy will do.
    const QByteArray wire = encodeFrame(kind, seq, body);
    ++m_counters.requests;
    for (int sent = 0;; ++sent) {
        if (sent > 0)
            ++m_counters.retransmits;
        // A first write that fails with the transport still open is Broken, not Closed, since part
        // of the frame may have left.
        if (!m_transport.write(wire, m_timing.writeMs))
            return sent == 0 && !m_transport.isOpen() ? Outcome::Closed : Outcome::Broken;
        const std::int64_t resendAt = std::min(m_clock.nowMs() + m_timing.resendMs, deadlineMs);
        for (;;) {
            const auto wait = static_cast<int>(std::max<std::int64_t>(0, resendAt - m_clock.nowMs()));
            if (wait <= 0)
                break;
            const int slice = m_clock.realSliceMs(wait);
            const QByteArray got = m_transport.read(abandonable ? std::min(slice, kAbandonSliceMs) : slice);
            // Looked at first, so a reply already in hand counts even if the transport has just
            // closed.
            if (takeIn(got, kind, seq, true))
                return Outcome::Reply;
            if (!m_transport.isOpen())
                return Outcome::Broken;
            if (abandonable && m_abandon && m_abandon())
                return Outcome::Abandoned;
        }
        // With the default timing that is 6 writes, each followed by 150 ms of waiting, about 900
        // ms unless the deadline comes first.
        if (sent >= m_timing.maxResends || m_clock.nowMs() >= deadlineMs) {
            ++m_counters.unanswered;
            return Outcome::NoAnswer;
        }
    }
}

} // namespace dravik::link
