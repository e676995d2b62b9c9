#include "link/ServerSession.h"

#include "common/Exception.h"
#include "link/Bodies.h"
#include "link/KeyProof.h"
#include "link/ServerPeer.h"

namespace dravik::link {

namespace {
constexpr std::uint32_t kAccessDenied = 0x80070005;
constexpr int kStaleWindow = 32768;  // a call less than this far behind the newest request is a late duplicate
const QString kBusyText = QStringLiteral("Der Baustein wird schon von einem anderen Programm gesteuert.");
const QString kNoKeyText = QStringLiteral("Schlüssel fehlt oder stimmt nicht.");
} // namespace

ServerSession::ServerSession(dravik::BrickHost& host, const ServerOptions& options, const dravik::Clock& clock,
                             ServerCounters& counters, PeerLine& peers, QObject* parent)
    : QObject(parent), m_host(host), m_options(options), m_clock(clock), m_counters(counters), m_peers(peers),
      m_brakeTimer(clock, options.brakeMs), m_silenceTimer(clock, options.sessionTimeoutMs)
{
    connect(&m_brakeTimer, &QuietTimer::quiet, this, [this] {
        if (!m_controller)
            return;
        m_host.brakeImmediateMotors();
        ++m_counters.brakes;
    });
    connect(&m_silenceTimer, &QuietTimer::quiet, this, [this] { endSession(true); });
}

void ServerSession::send(ServerPeer& peer, Kind kind, std::uint16_t seq, const QByteArray& body)
{
    m_peers.sendWire(peer, encodeFrame(kind, seq, body));
}

void ServerSession::refuse(ServerPeer& peer, std::uint16_t seq, std::uint32_t status, const QString& why)
{
    ++m_counters.refused;
    send(peer, Kind::Refused, seq, encodeRefused({status, why}));
}

void ServerSession::handle(ServerPeer& peer, const Frame& frame)
{
    if (&peer == m_controller) {
        heardFromController();
        if (frame.kind == Kind::Ping || frame.kind == Kind::StateQuery)
            noteRequestSeq(frame.seq);
    }
    switch (frame.kind) {
    case Kind::Hello:
        onHello(peer, frame);
        break;
    case Kind::Answer:
        onAnswer(peer, frame);
        break;
    case Kind::Call:
        if (&peer == m_controller)
            onCall(peer, frame);
        else
            refuse(peer, frame.seq, m_controller ? status::Busy : status::Unexpected,
                   m_controller ? kBusyText : QStringLiteral("Keine Sitzung: zuerst HELLO senden."));
        break;
    case Kind::Ping:
        if (&peer == m_controller)
            send(peer, Kind::Pong, frame.seq, {});
        else
            refuse(peer, frame.seq, status::Unexpected, QStringLiteral("Keine Sitzung."));
        break;
    case Kind::StateQuery:
        if (&peer == m_controller || peer.observerAllowed)
            onStateQuery(peer, frame);
        else
            refuse(peer, frame.seq, kAccessDenied, QStringLiteral("Zustand nur für die eigene Sitzung."));
        break;
    default:
        break;  // replies and events are the brick's to send, not to receive
    }
}

void ServerSession::onHello(ServerPeer& peer, const Frame& frame)
{
    const auto hello = parseHello(frame.body);
    if (!hello)
        return;
    if (hello->badName) {
        refuse(peer, frame.seq, status::InvalidArg, notStrictTextError(QStringLiteral("Der Name")));
        return;
    }
    if (m_controller && m_controller != &peer) {
        refuse(peer, frame.seq, status::Busy, kBusyText);
        return;
    }
    if (hello->version < kProtocolVersion) {
        refuse(peer, frame.seq, status::NoCommonVersion,
               QStringLiteral("Keine gemeinsame Protokollversion (Baustein: %1).").arg(kProtocolVersion));
        return;
    }
    if (peer.keyRequired) {
        challenge(peer, frame.seq, hello->nonce);
        return;
    }
    welcome(peer, frame.seq);
}

// A keyed HELLO is answered by the brick's proof and a nonce of its own; the session
// waits for the client's proof in ANSWER. The same HELLO again gets the same CHALLENGE.
void ServerSession::challenge(ServerPeer& peer, std::uint16_t seq, const std::optional<QByteArray>& clientNonce)
{
    if (!clientNonce || clientNonce->size() != kNonceBytes) {
        refuse(peer, seq, kAccessDenied, kNoKeyText);
        return;
    }
    if (peer.challenge.isEmpty() || peer.challengeSeq != seq || peer.clientNonce != *clientNonce) {
        peer.challengeSeq = seq;
        peer.clientNonce = *clientNonce;
        peer.brickNonce = makeNonce();
        peer.challenge = encodeFrame(Kind::Challenge, seq,
                                     encodeChallenge({peer.brickNonce, brickProof(m_options.key, peer.clientNonce,
                                                                                  peer.brickNonce)}));
    }
    m_peers.sendWire(peer, peer.challenge);
}

void ServerSession::onAnswer(ServerPeer& peer, const Frame& frame)
{
    const auto answer = parseAnswer(frame.body);
    if (!answer || !peer.keyRequired)
        return;
    // Its WELCOME was lost: the session stands.
    if (m_controller == &peer && frame.seq == m_helloSeq && !m_haveCall && peer.challenge.isEmpty()) {
        welcome(peer, frame.seq);
        return;
    }
    if (peer.challenge.isEmpty() || frame.seq != peer.challengeSeq) {
        refuse(peer, frame.seq, status::Unexpected, QStringLiteral("Keine Sitzung: zuerst HELLO senden."));
        return;
    }
    const bool proven = sameProof(answer->proof, clientProof(m_options.key, peer.brickNonce, peer.clientNonce));
    // One answer per challenge: a guess costs a new HELLO.
    peer.challenge.clear();
    peer.clientNonce.clear();
    peer.brickNonce.clear();
    if (!proven) {
        refuse(peer, frame.seq, kAccessDenied, kNoKeyText);
        return;
    }
    if (m_controller && m_controller != &peer) {
        refuse(peer, frame.seq, status::Busy, kBusyText);
        return;
    }
    welcome(peer, frame.seq);
}

void ServerSession::welcome(ServerPeer& peer, std::uint16_t seq)
{
    // The same HELLO again before any call: its WELCOME was lost, the session stands.
    // After a call it is a client starting over on the same line (a serial port has no
    // connection of its own), and it gets a fresh session.
    if (m_controller == &peer && seq == m_helloSeq && !m_haveCall) {
        m_haveNewest = false;  // the client counts from its HELLO again
        m_peers.sendWire(peer, m_welcome);
        return;
    }
    const bool fresh = m_controller != &peer;
    if (!fresh)
        m_host.sessionEnded();  // the same peer starting over: its old session is gone
    m_controller = &peer;
    m_helloSeq = seq;
    m_haveCall = false;
    m_haveNewest = false;
    m_lastReply.clear();
    m_welcome = encodeFrame(Kind::Welcome, seq,
                            encodeWelcome({kProtocolVersion, m_options.brickModel, m_options.firmware, m_options.bootId}));
    if (peer.helloTimer)
        peer.helloTimer->stop();
    m_peers.sendWire(peer, m_welcome);
    heardFromController();
    if (fresh) {
        ++m_counters.sessions;
        emit started();
    }
}

void ServerSession::onCall(ServerPeer& peer, const Frame& frame)
{
    const auto call = parseCall(frame.body);
    if (!call)
        return;
    if (m_haveCall && frame.seq == m_lastCallSeq) {
        ++m_counters.duplicates;
        m_peers.sendWire(peer, m_lastReply);
        return;
    }
    // Behind the newest request heard: a late duplicate. PINGs count, or an hour of
    // keep-alive would make the next call look old.
    if (m_haveNewest && frame.seq != m_newestSeq && seqDistance(frame.seq, m_newestSeq) < kStaleWindow) {
        ++m_counters.stale;
        return;
    }
    noteRequestSeq(frame.seq);
    QByteArray reply = run(frame, *call);
    m_haveCall = true;
    m_lastCallSeq = frame.seq;
    m_lastReply = std::move(reply);
    m_peers.sendWire(peer, m_lastReply);
}

QByteArray ServerSession::run(const Frame& frame, const Call& call)
{
    CallResult r;
    if (call.badTextArg >= 0) {
        // Never guessed at: a BOM dropped or a byte replaced would make another command.
        r = CallResult::fault(status::InvalidArg,
                              notStrictTextError(QStringLiteral("Argument %1").arg(call.badTextArg + 1)));
    } else {
        try {
            // The one place on this side where the dispatch ID becomes its row; the row goes on to the brick.
            r = m_host.call(call.dispId, static_cast<CallKind>(call.callKind), call.args);
        } catch (const dravik::Exception& e) {
            r = CallResult::fault(status::Exception, e.message());
        } catch (const std::exception& e) {
            r = CallResult::fault(status::Exception, QString::fromLocal8Bit(e.what()));
        }
        ++m_counters.calls;
    }
    if (!r.ok())
        return encodeFrame(Kind::Fault, frame.seq, encodeFault({r.status, r.description}));
    if (const auto body = encodeResult(r.value))
        return encodeFrame(Kind::Result, frame.seq, *body);
    return encodeFrame(Kind::Fault, frame.seq,
                       encodeFault({status::Exception, QStringLiteral("Das Ergebnis passt nicht in einen Rahmen.")}));
}

void ServerSession::onStateQuery(ServerPeer& peer, const Frame& frame)
{
    const auto offset = parseStateQuery(frame.body);
    if (!offset)
        return;
    ++m_counters.stateQueries;
    // Pieces of one query come from one snapshot, so the joined text is one consistent state.
    if (*offset == 0 || peer.stateSnapshot.isEmpty())
        peer.stateSnapshot = m_host.stateJson();
    send(peer, Kind::State, frame.seq, peer.stateSnapshot.mid(*offset, kMaxBody));
}

void ServerSession::noteRequestSeq(std::uint16_t seq)
{
    if (!m_haveNewest || seqDistance(m_newestSeq, seq) < kStaleWindow)
        m_newestSeq = seq;
    m_haveNewest = true;
}

void ServerSession::heardFromController()
{
    const std::int64_t now = m_clock.nowMs();  // read once: it costs on every call
    m_brakeTimer.touch(now);
    m_silenceTimer.touch(now);
}

void ServerSession::peerGone(ServerPeer* peer)
{
    if (peer != m_controller)
        return;
    // The controller is gone for good: stop what it left running at once.
    m_host.brakeImmediateMotors();
    ++m_counters.brakes;
    endSession(false);
}

void ServerSession::end() { endSession(false); }

void ServerSession::endSession(bool closeTransport)
{
    m_brakeTimer.stop();
    m_silenceTimer.stop();
    ServerPeer* was = m_controller;
    m_controller = nullptr;
    m_haveCall = false;
    m_haveNewest = false;
    m_lastReply.clear();
    if (!was)
        return;
    m_host.sessionEnded();
    emit ended();
    if (closeTransport && was->stream)
        m_peers.removePeer(was);
}

void ServerSession::sendEvent(int eventId, const std::vector<Value>& values)
{
    if (!m_controller)
        return;
    if (const auto body = encodeEvent({static_cast<std::uint8_t>(eventId), values}))
        send(*m_controller, Kind::Event, 0, *body);
}

} // namespace dravik::link
