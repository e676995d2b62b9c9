#pragma once
// The controlling session of a brick server, over whichever peer holds it:
// the handshake (HELLO, and for a keyed peer CHALLENGE and ANSWER, then
// WELCOME), calls run exactly once, state queries, events, and the brake and
// silence timers. See link/LinkServer.h for the rules; this is where they are
// kept. Peers reach it through handle(); it answers through PeerLine.

#include "common/BrickCalls.h"
#include "link/Frame.h"
#include "link/QuietTimer.h"
#include "link/ServerOptions.h"

#include <QObject>
#include <optional>
#include <vector>

namespace dravik::link {

struct Call;
struct ServerPeer;

// What the session needs of the server's peers.
class PeerLine {
public:
    virtual void sendWire(ServerPeer& peer, const QByteArray& wire) = 0;  // the one way out
    virtual void removePeer(ServerPeer* peer) = 0;                        // closes its connection
protected:
    ~PeerLine() = default;
};

class ServerSession final : public QObject {
    Q_OBJECT
public:
    ServerSession(dravik::BrickHost& host, const ServerOptions& options, const dravik::Clock& clock,
                  ServerCounters& counters, PeerLine& peers, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ServerSession)

    void handle(ServerPeer& peer, const Frame& frame);
    // A peer is about to go: the controller's immediate motors are braked at once.
    void peerGone(ServerPeer* peer);
    void end();  // without closing the controller's transport
    void sendEvent(int eventId, const std::vector<Value>& values);
    const ServerPeer* controller() const { return m_controller; }

signals:
    void started();
    void ended();

private:
    void onHello(ServerPeer& peer, const Frame& frame);
    void challenge(ServerPeer& peer, std::uint16_t seq, const std::optional<QByteArray>& clientNonce);
    void onAnswer(ServerPeer& peer, const Frame& frame);
    void welcome(ServerPeer& peer, std::uint16_t seq);
    void onCall(ServerPeer& peer, const Frame& frame);
    QByteArray run(const Frame& frame, const Call& call);  // the reply on the wire
    void onStateQuery(ServerPeer& peer, const Frame& frame);
    void send(ServerPeer& peer, Kind kind, std::uint16_t seq, const QByteArray& body);
    void refuse(ServerPeer& peer, std::uint16_t seq, std::uint32_t status, const QString& why);
    void heardFromController();
    void noteRequestSeq(std::uint16_t seq);
    void endSession(bool closeTransport);

    dravik::BrickHost& m_host;
    const ServerOptions& m_options;
    const dravik::Clock& m_clock;
    ServerCounters& m_counters;
    PeerLine& m_peers;

    ServerPeer* m_controller = nullptr;  // at most one
    std::uint16_t m_helloSeq = 0;
    QByteArray m_welcome;           // on the wire, for a repeated HELLO
    bool m_haveCall = false;
    std::uint16_t m_lastCallSeq = 0;
    bool m_haveNewest = false;
    std::uint16_t m_newestSeq = 0;  // newest request number heard since HELLO, PINGs included
    QByteArray m_lastReply;         // on the wire
    QuietTimer m_brakeTimer;        // brakeMs of silence: the immediate motors stop
    QuietTimer m_silenceTimer;      // sessionTimeoutMs of silence: the session ends
};

} // namespace dravik::link
