#pragma once
// Serves one brick (a dravik::BrickHost) over the link: local socket, TCP or
// a serial line, on the thread that owns this object (it needs that thread's
// event loop).
//
// One controlling client at a time: the first HELLO takes the brick; another
// client's HELLO gets REFUSED (busy) until that session ends, when its
// transport closes or after sessionTimeoutMs of silence. Calls run exactly
// once: the last executed sequence number and its reply are kept, and a CALL
// with that number is answered from memory. A controller silent for brakeMs
// gets the brick's immediate motors braked (a task's motors keep going); a
// controller whose transport closes gets them braked at once.
//
// Observers: a peer on the local socket may send STATE_QUERY without HELLO;
// it never takes the brick or keeps it awake. TCP always needs proof of the
// shared key (link/KeyProof: CHALLENGE to HELLO, ANSWER before WELCOME),
// loopback included (every account on the machine reaches loopback).
//
// Strangers and floods: a connection has helloTimeoutMs to be welcomed; at most
// maxPending connections wait for that at once and maxPeers are held in all. When
// they are full, what the waiting ones sent is read first; then a new one pushes
// out the oldest that said nothing (before one in the middle of its key proof), so
// a flood never locks out an honest client, which speaks at once. A
// failed accept never closes a listener. Every byte goes out through one path
// that cuts off a peer with more than kMaxPendingWrite bytes unread.

#include "common/BrickCalls.h"
#include "common/Clock.h"
#include "link/Acceptor.h"
#include "link/Frame.h"
#include "link/Transport.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUuid>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>


namespace dravik::link {

class StreamSocket;

struct ServerOptions {
    QString firmware = QStringLiteral("1.0");
    // Names this run of the brick in WELCOME: a client that meets another id knows the
    // brick started afresh and lost what it had been given.
    QString bootId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    quint16 brickModel = 1;
    QByteArray key;              // shared key; never logged or shown
    int brakeMs = 400;
    int sessionTimeoutMs = 2000;
    int helloTimeoutMs = 2000;   // from connect to WELCOME
    int maxPending = 8;          // connections not yet welcomed
    int maxPeers = 16;           // connections in all
    int acceptBackoffMs = 100;   // pause after accept found no descriptor left
    const dravik::Clock* clock = nullptr;  // what brakeMs, sessionTimeoutMs and helloTimeoutMs are judged by (nullptr: real time)
};

constexpr qint64 kMaxPendingWrite = 64 * 1024;  // bytes a peer may leave unread

struct ServerCounters {
    std::atomic<std::uint64_t> sessions{0};
    std::atomic<std::uint64_t> calls{0};          // executed on the brick
    std::atomic<std::uint64_t> duplicates{0};     // answered from memory
    std::atomic<std::uint64_t> stale{0};          // older than the last call: dropped
    std::atomic<std::uint64_t> refused{0};
    std::atomic<std::uint64_t> brakes{0};
    std::atomic<std::uint64_t> dropped{0};        // frames the decoders threw away
    std::atomic<std::uint64_t> stateQueries{0};
    std::atomic<std::uint64_t> crowdedOut{0};     // waiting connections pushed out by newer ones
    std::atomic<std::uint64_t> helloTimeouts{0};  // connections never welcomed in time
    std::atomic<std::uint64_t> slowReaders{0};    // cut off for not reading
    std::atomic<std::uint64_t> acceptPauses{0};   // accept found no descriptor left
};

class LinkServer final : public QObject {
    Q_OBJECT
public:
    explicit LinkServer(dravik::BrickHost& host, ServerOptions options = {}, QObject* parent = nullptr);
    ~LinkServer() override;
    Q_DISABLE_COPY_MOVE(LinkServer)

    // Listens at path; a stale socket file is replaced, a live server there is not.
    bool listenLocal(const QString& path, QString* error);
    bool listenTcp(const QHostAddress& address, quint16 port, QString* error);
    bool serveSerial(const SerialOptions& options, QString* error);
    void close();

    quint16 tcpPort() const;
    bool hasController() const { return m_controller != nullptr; }
    int peerCount() const { return static_cast<int>(m_peers.size()); }
    const ServerCounters& counters() const { return m_counters; }

signals:
    void peersChanged(int count);  // every connection, welcomed or not
    void sessionStarted();
    void sessionEnded();
    void serialLost(const QString& why);

private:
    struct Peer;

    std::unique_ptr<Acceptor> makeAcceptor(void (LinkServer::*onAccepted)(int));
    void acceptLocal(int fd);
    void acceptTcp(int fd);
    StreamSocket* adopt(int fd);  // a connected socket as a device of ours, room made; nullptr: closed
    bool makeRoom();
    bool isPending(const Peer& peer) const;  // a socket that is not the controller's: it may be pushed out
    Peer* oldestPending() const;
    void hearWaitingPeers();
    void addPeer(QIODevice* device, bool observerAllowed, bool keyRequired, bool stream);
    void removePeer(Peer* peer);
    void removeLater(QIODevice* device);
    void onReadable(Peer* peer);
    void handle(Peer& peer, const Frame& frame);
    void onHello(Peer& peer, const Frame& frame);
    void challenge(Peer& peer, std::uint16_t seq, const std::optional<QByteArray>& clientNonce);
    void onAnswer(Peer& peer, const Frame& frame);
    void welcome(Peer& peer, std::uint16_t seq);
    void onCall(Peer& peer, const Frame& frame);
    void onStateQuery(Peer& peer, const Frame& frame);
    void send(Peer& peer, Kind kind, std::uint16_t seq, const QByteArray& body);
    void sendWire(Peer& peer, const QByteArray& wire);
    static void writeOutNow(QIODevice* device, const QByteArray& wire);
    void refuse(Peer& peer, std::uint16_t seq, std::uint32_t status, const QString& why);
    void heardFromController();
    bool stillWaiting(QTimer& timer, int ms, std::int64_t since);  // re-arms it for the rest when heard from since
    void noteRequestSeq(std::uint16_t seq);
    void endSession(bool closeTransport);
    void onBrakeTimeout();
    void onSilenceTimeout();
    void sendEvent(int eventId, const std::vector<Value>& values);
    Peer* find(QIODevice* device) const;

    // Lets the brick's event sink reach us from its thread only while we exist.
    struct EventGate {
        std::mutex mutex;
        LinkServer* server = nullptr;
    };

    dravik::BrickHost& m_host;
    const ServerOptions m_options;
    std::shared_ptr<EventGate> m_gate;
    ServerCounters m_counters;
    std::unique_ptr<Acceptor> m_local;
    QString m_localPath;
    std::unique_ptr<Acceptor> m_tcp;
    std::unique_ptr<SerialTransport> m_serial;
    std::vector<std::unique_ptr<Peer>> m_peers;

    // The session: at most one controlling peer.
    Peer* m_controller = nullptr;
    std::uint16_t m_helloSeq = 0;
    QByteArray m_welcome;          // on the wire, for a repeated HELLO
    bool m_haveCall = false;
    std::uint16_t m_lastCallSeq = 0;
    bool m_haveNewest = false;
    std::uint16_t m_newestSeq = 0;  // newest request number heard since HELLO, PINGs included
    QByteArray m_lastReply;        // on the wire
    QTimer m_brakeTimer;
    QTimer m_silenceTimer;
    const dravik::Clock& m_clock;
    std::int64_t m_lastHeardMs = 0;  // the controller's last frame, on m_clock
};

} // namespace dravik::link
