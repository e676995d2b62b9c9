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
//
// Its parts: ServerListeners (where it listens, who may come in), SerialPeer
// (the serial line), ServerSession (the handshake, the calls, the timers);
// this class holds the peers, their room and the way out.

#include "common/BrickCalls.h"
#include "common/Result.h"
#include "link/SerialTransport.h"
#include "link/ServerOptions.h"
#include "link/ServerSession.h"

#include <QHostAddress>
#include <QObject>
#include <memory>
#include <mutex>
#include <vector>

namespace dravik::link {

class SerialPeer;
class ServerListeners;
class StreamSocket;
struct ServerPeer;

class LinkServer final : public QObject, private PeerLine {
    Q_OBJECT
public:
    explicit LinkServer(dravik::BrickHost& host, ServerOptions options = {}, QObject* parent = nullptr);
    ~LinkServer() override;
    Q_DISABLE_COPY_MOVE(LinkServer)

    // Listens at path; a stale socket file is replaced, a live server there is not.
    dravik::Result<> listenLocal(const QString& path);
    dravik::Result<> listenTcp(const QHostAddress& address, quint16 port);
    dravik::Result<> serveSerial(const SerialOptions& options);
    void close();

    quint16 tcpPort() const;
    bool hasController() const { return m_session.controller() != nullptr; }
    int peerCount() const { return static_cast<int>(m_peers.size()); }
    const ServerCounters& counters() const { return m_counters; }

signals:
    void peersChanged(int count);  // every connection, welcomed or not
    void sessionStarted();
    void sessionEnded();
    void serialLost(const QString& why);

private:
    StreamSocket* adopt(int fd);  // a connected socket as a device of ours, room made; nullptr: closed
    bool makeRoom();
    bool isPending(const ServerPeer& peer) const;  // a socket that is not the controller's: it may be pushed out
    ServerPeer* oldestPending() const;
    void hearWaitingPeers();
    void addPeer(QIODevice* device, bool observerAllowed, bool keyRequired, bool stream);
    void removePeer(ServerPeer* peer) override;
    void removeLater(QIODevice* device);
    void onReadable(ServerPeer* peer);
    void onSerialFailed(const QString& why);
    void sendWire(ServerPeer& peer, const QByteArray& wire) override;
    static void writeOutNow(QIODevice* device, const QByteArray& wire);
    ServerPeer* find(QIODevice* device) const;

    // Lets the brick's event sink reach us from its thread only while we exist.
    struct EventGate {
        std::mutex mutex;
        LinkServer* server = nullptr;
    };

    dravik::BrickHost& m_host;
    const ServerOptions m_options;
    std::shared_ptr<EventGate> m_gate;
    ServerCounters m_counters;
    const dravik::Clock& m_clock;
    std::unique_ptr<ServerListeners> m_listeners;
    std::unique_ptr<SerialPeer> m_serial;
    std::vector<std::unique_ptr<ServerPeer>> m_peers;
    ServerSession m_session;
};

} // namespace dravik::link
