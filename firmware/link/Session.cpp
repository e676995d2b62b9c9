/*
 * Bytes collected by m_rx become one frame, whose body is checked in full by bodyParses() before
 * handle() acts on it; for a CALL that check also leaves the decoded call in m_call for onCall().
 * Events and the replies to other requests are built in m_tx behind room for the header, then
 * send() adds header and CRC and queues them. A CALL's reply is built in m_reply instead, so
 * whatever is sent later leaves it intact for a resend. poll() has to be called regularly, because
 * silence is noticed there and nowhere else.
 */
#include "Session.h"

#include "Crc16.h"
#include "Flash.h"
#include "StateJson.h"
#include "Wire.h"

namespace fw {

namespace {
constexpr uint16_t kStaleWindow = 32768;  // a call less than this far behind the newest request is a late duplicate

const char kNoSessionCall[] FW_FLASH = "Keine Sitzung: zuerst HELLO senden.";
const char kNoSessionPing[] FW_FLASH = "Keine Sitzung.";
const char kStateOwnOnly[] FW_FLASH = "Zustand nur für die eigene Sitzung.";
const char kNoCommonVersion[] FW_FLASH = "Keine gemeinsame Protokollversion (Baustein: 1).";
const char kTheName[] FW_FLASH = "Der Name";
const char kArgument[] FW_FLASH = "Argument ";
const char kNotStrictText[] FW_FLASH =
    " ist kein gültiger UTF-8-Text (ungültige Bytes oder ein Byte-Order-Zeichen am Anfang).";
} // namespace

Session::Session(BrickPort& brick, ByteQueue& out, const char* firmware, const char* bootId)
    : m_brick(brick), m_out(out), m_firmware(firmware), m_bootId(bootId)
{
}

void Session::receive(uint8_t byte, uint32_t nowMs)
{
    if (m_rx.feed(byte))
        handle(nowMs);
}

void Session::poll(uint32_t nowMs)
{
    if (!m_active)
        return;
    // Unsigned subtraction stays right when the millisecond count wraps: heard at 0xFFFFFFFB and
    // polled at 5 gives 10.
    const uint32_t quiet = nowMs - m_lastHeardMs;
    // Armed by heard() and disarmed here, so one silence brakes once, not at every poll. It comes
    // before the end of the session because endSession() disarms it: a first poll after 2500 ms
    // still brakes, then ends.
    if (m_brakeArmed && quiet >= kBrakeMs) {
        m_brakeArmed = false;
        m_brick.brakeImmediateMotors();
        ++m_counters.brakes;
    }
    if (quiet >= kSessionMs)
        endSession();
}

void Session::heard(uint32_t nowMs)
{
    m_lastHeardMs = nowMs;
    m_brakeArmed = true;
}

void Session::noteRequestSeq(uint16_t seq)
{
    // The newest number moves forward only: after 10, a 7 lies 65532 ahead and is ignored, while 2
    // after 65535 is 2 ahead and taken.
    if (!m_haveNewest || seqDistance(m_newestSeq, seq) < kStaleWindow)
        m_newestSeq = seq;
    m_haveNewest = true;
}

void Session::endSession()
{
    m_active = false;
    m_haveCall = false;
    m_haveNewest = false;
    m_brakeArmed = false;
    m_brick.sessionEnded();
}

void Session::handle(uint32_t nowMs)
{
    const uint8_t k = m_rx.kind();
    const uint16_t seq = m_rx.seq();
    // A body that fails here does not count as a sign of life, so a line carrying just such frames
    // still runs into the brake and the session end.
    if (!bodyParses(k, m_rx.body(), m_rx.bodySize())) {
        ++m_counters.badBodies;
        return;
    }
    if (m_active) {
        heard(nowMs);
        if (k == kind::Ping || k == kind::StateQuery)
            noteRequestSeq(seq);
    }
    switch (k) {
    case kind::Hello:
        onHello(seq, nowMs);
        break;
    case kind::Call:
        if (m_active)
            onCall(seq);
        else
            refuse(seq, status::Unexpected, kNoSessionCall);
        break;
    case kind::Ping:
        if (m_active)
            send(kind::Pong, seq, 0);
        else
            refuse(seq, status::Unexpected, kNoSessionPing);
        break;
    case kind::StateQuery:
        if (m_active)
            onStateQuery(seq);
        else
            refuse(seq, status::AccessDenied, kStateOwnOnly);
        break;
    default:
        break;  // replies and events are the brick's to send
    }
}

// As strict as the desktop decoder: a body that does not parse drops the frame unanswered.
bool Session::bodyParses(uint8_t k, const uint8_t* b, uint16_t n)
{
    Reader r(b, n);
    uint8_t len;
    switch (k) {
    case kind::Hello:
        r.u16();
        r.text(len);  // bad text is answered, not dropped
        if (r.ok() && !r.atEnd())
            r.raw(len);  // the key: a serial line asks none
        return r.done();
    case kind::Call:
        return parseCall(b, n, m_call);
    case kind::Welcome:
        r.u16();
        r.u16();
        r.text(len);
        if (r.ok() && !r.atEnd()) {
            r.text(len);
            if (len == 0)
                return false;
        }
        break;
    case kind::Refused:
    case kind::Fault:
        r.u32();
        r.text(len);
        break;
    case kind::Result:
        r.value();
        break;
    case kind::Event: {
        const uint8_t id = r.u8();
        const uint8_t count = r.u8();
        for (uint8_t i = 0; i < count && r.ok(); ++i)
            r.value();
        if (id < 1 || id > 9)
            return false;
        break;
    }
    case kind::Ping:
    case kind::Pong:
        return n == 0;
    case kind::StateQuery:
        return n == 0 || n == 2;
    default:
        return true;  // a STATE piece may end inside a character
    }
    return r.done() && r.badTexts() == 0;
}

bool Session::parseCall(const uint8_t* b, uint16_t n, Call& c)
{
    Reader r(b, n);
    c.dispId = r.u8();
    c.callKind = r.u8();
    c.count = r.u8();
    c.badTextArg = -1;
    for (uint8_t i = 0; i < c.count && r.ok(); ++i) {
        const uint8_t before = r.badTexts();
        const WireValue v = r.value();
        // Values past kMaxArgs are read so the whole body is checked, but not stored; count keeps
        // the number sent and can exceed the entries in args.
        if (i < kMaxArgs)
            c.args[i] = v;
        if (c.badTextArg < 0 && r.badTexts() > before)
            c.badTextArg = i;
    }
    return c.callKind >= 1 && c.callKind <= 3 && r.done();
}

void Session::onHello(uint16_t seq, uint32_t nowMs)
{
    Reader r(m_rx.body(), m_rx.bodySize());
    const uint16_t version = r.u16();
    uint8_t len;
    r.text(len);
    if (r.badTexts()) {
        refuse(seq, status::InvalidArg, kTheName, kNotStrictText);
        return;
    }
    if (version < kProtocolVersion) {
        refuse(seq, status::NoCommonVersion, kNoCommonVersion);
        return;
    }
    // The same HELLO again before any call: its WELCOME was lost, the session stands.
    // After a call it is a client starting over on the same line, and it gets a fresh session.
    if (m_active && seq == m_helloSeq && !m_haveCall) {
        // With the newest number left at 40 by PINGs, the client's CALL 2 would look 38 behind and
        // be dropped.
        m_haveNewest = false;  // the client counts from its HELLO again
        welcome(seq);
        return;
    }
    if (m_active)
        m_brick.sessionEnded();
    else
        ++m_counters.sessions;
    m_active = true;
    m_helloSeq = seq;
    m_haveCall = false;
    m_haveNewest = false;
    m_replyLength = 0;
    welcome(seq);
    // handle() skips heard() while no session is open, so a first HELLO sets the time here;
    // otherwise poll() would measure from an old time and could end the session at once.
    heard(nowMs);
}

void Session::welcome(uint16_t seq)
{
    Writer w(body(), kMaxBody);
    w.u16(kProtocolVersion);
    w.u16(kBrickModel);
    w.flashText(m_firmware);
    const uint16_t at = w.beginText();
    for (const char* p = m_bootId; *p; ++p)
        w.u8(static_cast<uint8_t>(*p));
    w.endText(at);
    send(kind::Welcome, seq, w.size());
}

void Session::onCall(uint16_t seq)
{
    // This comes before the stale check: if CALL 5 is resent after PING 6, it is behind the newest
    // number but must still get its stored reply, without running again.
    if (m_haveCall && seq == m_lastCallSeq) {
        ++m_counters.duplicates;
        sendRaw(m_reply, m_replyLength);
        return;
    }
    // Dropped without an answer: with 9 the newest, CALL 7 is 2 behind. CALL 1 after 65535 is
    // 65534 behind by this measure, so it counts as new.
    if (m_haveNewest && seq != m_newestSeq && seqDistance(seq, m_newestSeq) < kStaleWindow) {
        ++m_counters.stale;
        return;
    }
    noteRequestSeq(seq);
    // The reply is built in place: status, then the text's length byte and the text.
    uint8_t* const b = m_reply + kHeaderSize;
    CallReply r;
    // The text goes straight to its final place, after 4 status bytes and the length byte, which a
    // fault fills in afterwards. A 20-byte text gives a body of 25 and a frame of 31 bytes.
    r.text = b + 5;
    uint8_t k = kind::Fault;
    uint16_t bodyLength;
    if (m_call.badTextArg >= 0) {
        // Never guessed at: a byte dropped or replaced would make another command.
        r.fault(status::InvalidArg);
        Writer t(r.text, kMaxText);
        t.flashBytes(kArgument);
        t.decimal(static_cast<uint16_t>(m_call.badTextArg + 1));
        t.flashBytes(kNotStrictText);
        r.length = static_cast<uint8_t>(t.size());
    } else {
        m_brick.call(m_call.dispId, m_call.callKind, m_call.args, m_call.count, r);
        ++m_counters.calls;
    }
    if (r.ok) {
        k = kind::Result;
        Writer w(b, 8);
        w.value(r.value);
        bodyLength = w.size();
    } else {
        Writer w(b, 5);
        w.u32(r.status);
        w.u8(r.length);
        bodyLength = static_cast<uint16_t>(5 + r.length);
    }
    m_replyLength = frame(m_reply, k, seq, bodyLength);
    // Kept even when the queue has no room for it, so a resend gets this reply and the command
    // does not run twice.
    m_haveCall = true;
    m_lastCallSeq = seq;
    sendRaw(m_reply, m_replyLength);
}

void Session::onStateQuery(uint16_t seq)
{
    Reader r(m_rx.body(), m_rx.bodySize());
    const uint16_t offset = m_rx.bodySize() ? r.u16() : 0;
    ++m_counters.stateQueries;
    // Pieces of one query come from one snapshot, so the joined text is one consistent state.
    if (offset == 0 || !m_haveSnapshot) {
        m_brick.snapshot(m_snapshot);
        m_haveSnapshot = true;
    }
    // With 500 bytes a piece, a text of 1200 is read at offsets 0, 500 and 1000; an offset at or
    // past the end gets an empty body.
    send(kind::State, seq, renderStatePiece(m_snapshot, offset, body(), kMaxBody));
}

void Session::refuse(uint16_t seq, uint32_t status, const char* why, const char* whyTail)
{
    ++m_counters.refused;
    Writer w(body(), kMaxBody);
    w.u32(status);
    const uint16_t at = w.beginText();
    w.flashBytes(why);
    if (whyTail)
        w.flashBytes(whyTail);
    w.endText(at);
    send(kind::Refused, seq, w.size());
}

bool Session::sendEvent(uint8_t eventId, const WireValue* values, uint8_t count, bool limited, uint32_t nowMs)
{
    // The session is checked first, so no token is spent while none is open; unlimited events
    // leave the bucket alone too.
    if (!m_active || (limited && !m_events.allow(nowMs)))
        return false;
    Writer w(body(), kMaxBody);
    w.u8(eventId);
    w.u8(count);
    for (uint8_t i = 0; i < count; ++i)
        w.value(values[i]);
    if (w.failed())
        return false;
    // Number 0 is outside the request numbers 1 to 65535, so an event cannot be taken for a reply.
    if (!send(kind::Event, 0, w.size()))
        return false;
    ++m_counters.events;
    return true;
}

// The body must already stand at raw + kHeaderSize. The CRC covers header and body and goes out
// low byte first; an empty body, as in PONG, gives 6 bytes.
uint16_t Session::frame(uint8_t* raw, uint8_t k, uint16_t seq, uint16_t bodyLength)
{
    raw[0] = kProtocolVersion;
    raw[1] = k;
    raw[2] = static_cast<uint8_t>(seq);
    raw[3] = static_cast<uint8_t>(seq >> 8);
    const uint16_t n = static_cast<uint16_t>(kHeaderSize + bodyLength);
    const uint16_t crc = Crc16::of(raw, n);
    raw[n] = static_cast<uint8_t>(crc);
    raw[n + 1] = static_cast<uint8_t>(crc >> 8);
    return static_cast<uint16_t>(n + kCrcSize);
}

bool Session::send(uint8_t k, uint16_t seq, uint16_t bodyLength)
{
    return sendRaw(m_tx, frame(m_tx, k, seq, bodyLength));
}

bool Session::sendRaw(const uint8_t* raw, uint16_t n)
{
    if (sendStuffed(m_out, raw, n))
        return true;
    ++m_counters.txDropped;
    return false;
}

} // namespace fw
