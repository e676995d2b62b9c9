#include "link/LinkServer.h"

#include "link/SerialPeer.h"
#include "link/ServerListeners.h"
#include "link/ServerPeer.h"
#include "link/StreamSocket.h"

#include <QSerialPort>

#include <algorithm>
#include <unistd.h>

namespace dravik::link {

LinkServer::LinkServer(dravik::BrickHost& host, ServerOptions options, QObject* parent)
    : QObject(parent), m_host(host), m_options(std::move(options)), m_gate(std::make_shared<EventGate>()),
      m_clock(m_options.clock ? *m_options.clock : dravik::realClock()),
      m_listeners(std::make_unique<ServerListeners>(m_options.acceptBackoffMs)),
      m_session(host, m_options, m_clock, m_counters, *this)
{
    m_gate->server = this;
    connect(&m_session, &ServerSession::started, this, &LinkServer::sessionStarted);
    connect(&m_session, &ServerSession::ended, this, &LinkServer::sessionEnded);
    connect(m_listeners.get(), &ServerListeners::acceptedLocal, this, [this](int fd) {
        if (auto* s = adopt(fd))
            addPeer(s, true, false, true);
    });
    connect(m_listeners.get(), &ServerListeners::acceptedTcp, this, [this](int fd) {
        if (auto* s = adopt(fd))
            addPeer(s, false, true, true);
    });
    connect(m_listeners.get(), &ServerListeners::outOfDescriptors, this, [this] {
        ++m_counters.acceptPauses;
        if (ServerPeer* p = oldestPending())  // frees a descriptor for whoever comes next
            removePeer(p);
    });
    // The brick may raise events on any thread; they are sent from ours.
    m_host.setEventSink([gate = m_gate](int eventId, const std::vector<Value>& values) {
        std::lock_guard lk(gate->mutex);
        if (LinkServer* self = gate->server)
            QMetaObject::invokeMethod(self, [self, eventId, values] { self->m_session.sendEvent(eventId, values); },
                                      Qt::QueuedConnection);
    });
}

LinkServer::~LinkServer()
{
    {
        std::lock_guard lk(m_gate->mutex);
        m_gate->server = nullptr;  // a sink call under way finishes first; later ones find no one
    }
    m_host.setEventSink({});
    close();
}

void LinkServer::close()
{
    m_session.end();
    while (!m_peers.empty())
        removePeer(m_peers.back().get());
    m_listeners->close();
    m_serial.reset();
}

dravik::Result<> LinkServer::listenLocal(const QString& path) { return m_listeners->listenLocal(path); }

dravik::Result<> LinkServer::listenTcp(const QHostAddress& address, quint16 port)
{
    return m_listeners->listenTcp(address, port, m_options.key);
}

quint16 LinkServer::tcpPort() const { return m_listeners->tcpPort(); }

dravik::Result<> LinkServer::serveSerial(const SerialOptions& options)
{
    auto serial = std::make_unique<SerialPeer>();
    if (auto opened = serial->open(options); !opened.ok())
        return opened;
    m_serial = std::move(serial);
    // Posted: the port must not be destroyed inside its own signal.
    connect(m_serial.get(), &SerialPeer::failed, this, &LinkServer::onSerialFailed, Qt::QueuedConnection);
    addPeer(m_serial->device(), false, false, false);
    return dravik::success();
}

void LinkServer::onSerialFailed(const QString& why)
{
    if (!m_serial)
        return;
    if (ServerPeer* p = find(m_serial->device()))
        removePeer(p);
    m_serial.reset();
    emit serialLost(why);
}

StreamSocket* LinkServer::adopt(int fd)
{
    if (!makeRoom()) {
        ::close(fd);
        return nullptr;
    }
    auto* s = new StreamSocket(fd, this);
    connect(s, &StreamSocket::disconnected, this, [this, s] {
        if (ServerPeer* p = find(s))
            removePeer(p);
    });
    return s;
}

bool LinkServer::isPending(const ServerPeer& peer) const { return peer.stream && &peer != m_session.controller(); }

// The one to push out: the oldest that has said nothing yet, else the oldest in the middle
// of its key proof (it has spoken, and its answer is on the way).
ServerPeer* LinkServer::oldestPending() const
{
    ServerPeer* proving = nullptr;
    for (const auto& p : m_peers) {  // in the order they came
        if (!isPending(*p))
            continue;
        if (p->challenge.isEmpty())
            return p.get();
        if (!proving)
            proving = p.get();
    }
    return proving;
}

// What the waiting peers have sent is taken before one of them is pushed out: an honest
// client speaks at once and is welcomed, however fast a flood behind it comes in.
void LinkServer::hearWaitingPeers()
{
    std::vector<QIODevice*> waiting;
    for (const auto& p : m_peers)
        if (isPending(*p) && !p->cut)
            waiting.push_back(p->device);
    for (QIODevice* device : waiting)
        if (find(device))
            device->waitForReadyRead(0);  // reads, or finds the far end gone and removes the peer
}

bool LinkServer::makeRoom()
{
    const auto pending = [this] {
        return std::count_if(m_peers.begin(), m_peers.end(), [this](const auto& p) { return isPending(*p); });
    };
    const auto full = [&] {
        return pending() >= m_options.maxPending || static_cast<int>(m_peers.size()) >= m_options.maxPeers;
    };
    if (full())
        hearWaitingPeers();
    while (full()) {
        ServerPeer* oldest = oldestPending();
        if (!oldest)
            return false;
        ++m_counters.crowdedOut;
        removePeer(oldest);
    }
    return true;
}

ServerPeer* LinkServer::find(QIODevice* device) const
{
    for (const auto& p : m_peers)
        if (p->device == device)
            return p.get();
    return nullptr;
}

void LinkServer::addPeer(QIODevice* device, bool observerAllowed, bool keyRequired, bool stream)
{
    auto peer = std::make_unique<ServerPeer>();
    peer->device = device;
    peer->observerAllowed = observerAllowed;
    peer->keyRequired = keyRequired;
    peer->stream = stream;
    if (stream) {
        peer->helloTimer = new QuietTimer(m_clock, m_options.helloTimeoutMs, device);
        connect(peer->helloTimer, &QuietTimer::quiet, this, [this, device] {
            if (ServerPeer* p = find(device); p && p != m_session.controller()) {
                ++m_counters.helloTimeouts;
                removeLater(device);
            }
        });
        peer->helloTimer->touch(m_clock.nowMs());  // from the connect on
    }
    m_peers.push_back(std::move(peer));
    connect(device, &QIODevice::readyRead, this, [this, device] {
        if (ServerPeer* p = find(device))
            onReadable(p);
    });
    emit peersChanged(peerCount());
    // A client sends HELLO as soon as it is connected: taken now, it is welcomed before a
    // flood behind it in the queue can push it out.
    if (stream && device->bytesAvailable() == 0)
        device->waitForReadyRead(0);  // may find the far end gone and remove the peer
    if (ServerPeer* p = find(device); p && device->bytesAvailable() > 0)
        onReadable(p);
}

void LinkServer::removePeer(ServerPeer* peer)
{
    m_session.peerGone(peer);
    QIODevice* dev = peer->device;
    dev->disconnect(this);
    if (peer->helloTimer)
        peer->helloTimer->stop();
    const bool ownDevice = !m_serial || dev != m_serial->device();  // the serial peer owns its port
    auto it = std::find_if(m_peers.begin(), m_peers.end(), [&](const auto& p) { return p.get() == peer; });
    if (it != m_peers.end())
        m_peers.erase(it);  // peer is gone from here on
    if (ownDevice) {
        dev->close();  // a socket of ours: what is queued for it goes too
        dev->deleteLater();
    }
    emit peersChanged(peerCount());
}

void LinkServer::removeLater(QIODevice* device)
{
    // Posted: a peer is never destroyed inside its own device's or timer's signal.
    if (ServerPeer* p = find(device)) {
        if (p->cut)
            return;
        p->cut = true;
    }
    QMetaObject::invokeMethod(this, [this, device] {
        if (ServerPeer* p = find(device))
            removePeer(p);
    }, Qt::QueuedConnection);
}

void LinkServer::onReadable(ServerPeer* peer)
{
    const QByteArray bytes = peer->device->readAll();
    if (peer->cut)
        return;
    const auto frames = peer->decoder.feed(bytes);
    const std::uint64_t dropped = peer->decoder.droppedTotal();
    m_counters.dropped += dropped - peer->droppedSeen;
    peer->droppedSeen = dropped;
    QIODevice* dev = peer->device;
    for (const Frame& f : frames) {
        // A frame's handling may end the session and remove the peer.
        ServerPeer* still = find(dev);
        if (!still || still->cut)
            return;
        m_session.handle(*still, f);
    }
}

void LinkServer::writeOutNow(QIODevice* device, const QByteArray& wire)
{
    // Out in this turn of the event loop, the one that read the request, not in the next:
    // a socket of ours writes at once; a serial port is told to.
    device->write(wire);
    if (auto* port = qobject_cast<QSerialPort*>(device))
        port->flush();
}

// The one way out: a peer that leaves too much unread is cut off rather than buffered
// for (a serial line, which cannot be cut, loses the frame; its client resends).
void LinkServer::sendWire(ServerPeer& peer, const QByteArray& wire)
{
    if (wire.isEmpty() || peer.cut)
        return;
    if (peer.device->bytesToWrite() + wire.size() > kMaxPendingWrite) {
        if (peer.stream) {
            ++m_counters.slowReaders;
            removeLater(peer.device);
        }
        return;
    }
    writeOutNow(peer.device, wire);
}

} // namespace dravik::link
