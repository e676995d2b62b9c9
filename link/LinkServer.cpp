#include "link/LinkServer.h"

#include "common/Exception.h"
#include "link/Bodies.h"
#include "link/FrameDecoder.h"
#include "link/KeyProof.h"
#include "link/SocketDir.h"
#include "link/StreamSocket.h"

#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSerialPort>

#include "common/SystemError.h"

#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dravik::link {

namespace {
constexpr std::uint32_t kAccessDenied = 0x80070005;

// Whether a serial port whose write failed is still there: a line that hung up or a
// device that went away says so on poll, a full line does not.
bool serialLineStillThere(QSerialPort* port)
{
    pollfd p{static_cast<int>(port->handle()), POLLOUT, 0};
    return ::poll(&p, 1, 0) >= 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}
constexpr int kStaleWindow = 32768;             // a call less than this far behind the newest request is a late duplicate
const QString kBusyText = QStringLiteral("Der Baustein wird schon von einem anderen Programm gesteuert.");
const QString kNoKeyText = QStringLiteral("Schlüssel fehlt oder stimmt nicht.");
} // namespace

struct LinkServer::Peer {
    QIODevice* device = nullptr;
    bool observerAllowed = false;  // local socket or loopback: STATE_QUERY without HELLO
    bool keyRequired = false;      // beyond loopback: HELLO must carry the shared key
    bool stream = false;           // a socket (closed to end a session), not a serial line
    bool cut = false;              // on its way out: nothing more is read or written
    QTimer* helloTimer = nullptr;  // a child of the device, so it dies with it
    std::int64_t connectedMs = 0;  // on the server's clock
    FrameDecoder decoder;
    QByteArray stateSnapshot;      // the state being handed out in pieces
    // A keyed HELLO's challenge, until its ANSWER: the nonces, and the CHALLENGE on the wire.
    std::uint16_t challengeSeq = 0;
    QByteArray clientNonce;
    QByteArray brickNonce;
    QByteArray challenge;
    std::uint64_t droppedSeen = 0;
};

LinkServer::LinkServer(dravik::BrickHost& host, ServerOptions options, QObject* parent)
    : QObject(parent), m_host(host), m_options(std::move(options)), m_gate(std::make_shared<EventGate>()),
      m_clock(m_options.clock ? *m_options.clock : dravik::realClock())
{
    m_gate->server = this;
    m_brakeTimer.setSingleShot(true);
    m_silenceTimer.setSingleShot(true);
    connect(&m_brakeTimer, &QTimer::timeout, this, &LinkServer::onBrakeTimeout);
    connect(&m_silenceTimer, &QTimer::timeout, this, &LinkServer::onSilenceTimeout);
    // The brick may raise events on any thread; they are sent from ours.
    m_host.setEventSink([gate = m_gate](int eventId, const std::vector<Value>& values) {
        std::lock_guard lk(gate->mutex);
        if (LinkServer* self = gate->server)
            QMetaObject::invokeMethod(self, [self, eventId, values] { self->sendEvent(eventId, values); },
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
    endSession(false);
    while (!m_peers.empty())
        removePeer(m_peers.back().get());
    if (m_local) {
        m_local.reset();
        QFile::remove(m_localPath);
    }
    m_tcp.reset();
    if (m_serial) {
        m_serial->close();
        m_serial.reset();
    }
}

bool LinkServer::listenLocal(const QString& path, QString* error)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(defaultSocketPath()).absoluteFilePath() &&
        !prepareSocketDir(dir, error))
        return false;
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(200)) {
            if (error)
                *error = QStringLiteral("An %1 läuft schon ein Baustein-Server.").arg(path);
            return false;
        }
    }
    // A socket file left by a server that died is replaced; anything else stays.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
        if (error)
            *error = QStringLiteral("An %1 liegt kein Socket, sondern eine andere Datei; der Baustein-Server ersetzt "
                                    "sie nicht.")
                         .arg(path);
        return false;
    }
    QFile::remove(path);
    auto acceptor = makeAcceptor(&LinkServer::acceptLocal);
    QString why;
    if (!acceptor->listenLocal(path, &why)) {
        if (error)
            *error = QStringLiteral("Der Baustein-Server kann an %1 nicht warten: %2").arg(path, why);
        return false;
    }
    m_local = std::move(acceptor);
    m_localPath = path;
    return true;
}

bool LinkServer::listenTcp(const QHostAddress& address, quint16 port, QString* error)
{
    // Loopback too: every account on this machine reaches it.
    if (m_options.key.isEmpty() || m_options.key.size() > kMaxKey) {
        if (error)
            *error = m_options.key.isEmpty()
                         ? QStringLiteral("Über TCP wartet der Baustein-Server nur mit einem gemeinsamen Schlüssel "
                                          "(Umgebungsvariable DRAVIK_LINK_KEY oder Einstellungsdatei).")
                         : QStringLiteral("Der Schlüssel ist länger als %1 Bytes; so lang kann ihn kein Programm "
                                          "senden.")
                               .arg(kMaxKey);
        return false;
    }
    auto acceptor = makeAcceptor(&LinkServer::acceptTcp);
    QString why;
    if (!acceptor->listenTcp(address, port, &why)) {
        if (error)
            *error = QStringLiteral("Der Baustein-Server kann auf %1:%2 nicht warten: %3")
                         .arg(address.toString())
                         .arg(port)
                         .arg(why);
        return false;
    }
    m_tcp = std::move(acceptor);
    return true;
}

void LinkServer::acceptLocal(int fd)
{
    const long uid = peerUid(fd);
    if (uid >= 0 && uid != static_cast<long>(::getuid()) && uid != 0) {
        ::close(fd);  // another user's program: not even an observer
        return;
    }
    if (auto* s = adopt(fd))
        addPeer(s, true, false, true);
}

void LinkServer::acceptTcp(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // one small frame per call: no waiting to fill a segment
    if (auto* s = adopt(fd))
        addPeer(s, false, true, true);
}

StreamSocket* LinkServer::adopt(int fd)
{
    if (!makeRoom()) {
        ::close(fd);
        return nullptr;
    }
    auto* s = new StreamSocket(fd, this);
    connect(s, &StreamSocket::disconnected, this, [this, s] {
        if (Peer* p = find(s))
            removePeer(p);
    });
    return s;
}

std::unique_ptr<Acceptor> LinkServer::makeAcceptor(void (LinkServer::*onAccepted)(int))
{
    auto acceptor = std::make_unique<Acceptor>(m_options.acceptBackoffMs);
    connect(acceptor.get(), &Acceptor::accepted, this, onAccepted);
    connect(acceptor.get(), &Acceptor::outOfDescriptors, this, [this] {
        ++m_counters.acceptPauses;
        if (Peer* p = oldestPending())  // frees a descriptor for whoever comes next
            removePeer(p);
    });
    return acceptor;
}

bool LinkServer::isPending(const Peer& peer) const { return peer.stream && &peer != m_controller; }

// The one to push out: the oldest that has said nothing yet, else the oldest in the middle
// of its key proof (it has spoken, and its answer is on the way).
LinkServer::Peer* LinkServer::oldestPending() const
{
    Peer* proving = nullptr;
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
        Peer* oldest = oldestPending();
        if (!oldest)
            return false;
        ++m_counters.crowdedOut;
        removePeer(oldest);
    }
    return true;
}

bool LinkServer::serveSerial(const SerialOptions& options, QString* error)
{
    m_serial = std::make_unique<SerialTransport>(options);
    if (!m_serial->open(0)) {
        if (error)
            *error = m_serial->lastError();
        m_serial.reset();
        return false;
    }
    auto* port = static_cast<QSerialPort*>(m_serial->device());
    connect(port, &QSerialPort::errorOccurred, this, [this, port](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::ReadError && e != QSerialPort::ResourceError && e != QSerialPort::WriteError)
            return;
        const int failed = errno;  // set by the call that failed, just before this signal
        if (e != QSerialPort::ReadError && serialLineStillThere(port)) {
            // A peer that does not read leaves the line full (EAGAIN): what it could not take
            // is dropped, as a frame lost on the line; its client resends.
            port->clear(QSerialPort::Output);
            port->clearError();
            return;
        }
        const QString why = dravik::systemErrorText(failed);
        // Posted: the port must not be destroyed inside its own signal.
        QMetaObject::invokeMethod(this, [this, why] {
            if (!m_serial)
                return;
            if (Peer* p = find(m_serial->device()))
                removePeer(p);
            m_serial->close();
            m_serial.reset();
            emit serialLost(why);
        }, Qt::QueuedConnection);
    });
    addPeer(port, false, false, false);
    return true;
}

quint16 LinkServer::tcpPort() const { return m_tcp ? m_tcp->port() : 0; }

LinkServer::Peer* LinkServer::find(QIODevice* device) const
{
    for (const auto& p : m_peers)
        if (p->device == device)
            return p.get();
    return nullptr;
}

void LinkServer::addPeer(QIODevice* device, bool observerAllowed, bool keyRequired, bool stream)
{
    auto peer = std::make_unique<Peer>();
    peer->device = device;
    peer->observerAllowed = observerAllowed;
    peer->keyRequired = keyRequired;
    peer->stream = stream;
    Peer* raw = peer.get();
    if (stream) {
        raw->helloTimer = new QTimer(device);
        raw->helloTimer->setSingleShot(true);
        raw->connectedMs = m_clock.nowMs();
        connect(raw->helloTimer, &QTimer::timeout, this, [this, device] {
            if (Peer* p = find(device); p && p != m_controller) {
                if (stillWaiting(*p->helloTimer, m_options.helloTimeoutMs, p->connectedMs))
                    return;
                ++m_counters.helloTimeouts;
                removeLater(device);
            }
        });
        raw->helloTimer->start(m_clock.realSliceMs(m_options.helloTimeoutMs));
    }
    m_peers.push_back(std::move(peer));
    connect(device, &QIODevice::readyRead, this, [this, device] {
        if (Peer* p = find(device))
            onReadable(p);
    });
    emit peersChanged(peerCount());
    // A client sends HELLO as soon as it is connected: taken now, it is welcomed before a
    // flood behind it in the queue can push it out.
    if (stream && device->bytesAvailable() == 0)
        device->waitForReadyRead(0);  // may find the far end gone and remove the peer
    if (Peer* p = find(device); p && device->bytesAvailable() > 0)
        onReadable(p);
}

void LinkServer::removePeer(Peer* peer)
{
    if (peer == m_controller) {
        // The controller is gone for good: stop what it left running at once.
        m_host.brakeImmediateMotors();
        ++m_counters.brakes;
        endSession(false);
    }
    QIODevice* dev = peer->device;
    dev->disconnect(this);
    if (peer->helloTimer)
        peer->helloTimer->stop();
    const bool ownDevice = !m_serial || dev != m_serial->device();  // the serial transport owns its port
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
    if (Peer* p = find(device)) {
        if (p->cut)
            return;
        p->cut = true;
    }
    QMetaObject::invokeMethod(this, [this, device] {
        if (Peer* p = find(device))
            removePeer(p);
    }, Qt::QueuedConnection);
}

void LinkServer::onReadable(Peer* peer)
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
        Peer* still = find(dev);
        if (!still || still->cut)
            return;
        handle(*still, f);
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

void LinkServer::send(Peer& peer, Kind kind, std::uint16_t seq, const QByteArray& body)
{
    sendWire(peer, encodeFrame(kind, seq, body));
}

// The one way out: a peer that leaves too much unread is cut off rather than buffered
// for (a serial line, which cannot be cut, loses the frame; its client resends).
void LinkServer::sendWire(Peer& peer, const QByteArray& wire)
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

void LinkServer::refuse(Peer& peer, std::uint16_t seq, std::uint32_t status, const QString& why)
{
    ++m_counters.refused;
    send(peer, Kind::Refused, seq, encodeRefused({status, why}));
}

void LinkServer::handle(Peer& peer, const Frame& frame)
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

void LinkServer::onHello(Peer& peer, const Frame& frame)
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
void LinkServer::challenge(Peer& peer, std::uint16_t seq, const std::optional<QByteArray>& clientNonce)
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
    sendWire(peer, peer.challenge);
}

void LinkServer::onAnswer(Peer& peer, const Frame& frame)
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

void LinkServer::welcome(Peer& peer, std::uint16_t seq)
{
    // The same HELLO again before any call: its WELCOME was lost, the session stands.
    // After a call it is a client starting over on the same line (a serial port has no
    // connection of its own), and it gets a fresh session.
    if (m_controller == &peer && seq == m_helloSeq && !m_haveCall) {
        m_haveNewest = false;  // the client counts from its HELLO again
        sendWire(peer, m_welcome);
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
    sendWire(peer, m_welcome);
    heardFromController();
    if (fresh) {
        ++m_counters.sessions;
        emit sessionStarted();
    }
}

void LinkServer::onCall(Peer& peer, const Frame& frame)
{
    const auto call = parseCall(frame.body);
    if (!call)
        return;
    if (m_haveCall && frame.seq == m_lastCallSeq) {
        ++m_counters.duplicates;
        sendWire(peer, m_lastReply);
        return;
    }
    // Behind the newest request heard: a late duplicate. PINGs count, or an hour of
    // keep-alive would make the next call look old.
    if (m_haveNewest && frame.seq != m_newestSeq && seqDistance(frame.seq, m_newestSeq) < kStaleWindow) {
        ++m_counters.stale;
        return;
    }
    noteRequestSeq(frame.seq);
    CallResult r;
    if (call->badTextArg >= 0) {
        // Never guessed at: a BOM dropped or a byte replaced would make another command.
        r = CallResult::fault(status::InvalidArg,
                              notStrictTextError(QStringLiteral("Argument %1").arg(call->badTextArg + 1)));
    } else {
        try {
            r = m_host.call(call->dispId, static_cast<CallKind>(call->callKind), call->args);
        } catch (const dravik::Exception& e) {
            r = CallResult::fault(status::Exception, e.message());
        } catch (const std::exception& e) {
            r = CallResult::fault(status::Exception, QString::fromLocal8Bit(e.what()));
        }
        ++m_counters.calls;
    }
    QByteArray wire;
    if (r.ok()) {
        if (const auto body = encodeResult(r.value))
            wire = encodeFrame(Kind::Result, frame.seq, *body);
        else
            wire = encodeFrame(Kind::Fault, frame.seq,
                               encodeFault({status::Exception, QStringLiteral("Das Ergebnis passt nicht in einen Rahmen.")}));
    } else {
        wire = encodeFrame(Kind::Fault, frame.seq, encodeFault({r.status, r.description}));
    }
    m_haveCall = true;
    m_lastCallSeq = frame.seq;
    m_lastReply = wire;
    sendWire(peer, wire);
}

void LinkServer::onStateQuery(Peer& peer, const Frame& frame)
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

void LinkServer::noteRequestSeq(std::uint16_t seq)
{
    if (!m_haveNewest || seqDistance(m_newestSeq, seq) < kStaleWindow)
        m_newestSeq = seq;
    m_haveNewest = true;
}

void LinkServer::heardFromController()
{
    // The timers are not restarted for every frame, which would be the event loop's work
    // on every call: when one runs out it looks when the controller was last heard, and
    // waits for the rest of its time if that was since.
    m_lastHeardMs = m_clock.nowMs();
    if (!m_brakeTimer.isActive())
        m_brakeTimer.start(m_clock.realSliceMs(m_options.brakeMs));
    if (!m_silenceTimer.isActive())
        m_silenceTimer.start(m_clock.realSliceMs(m_options.sessionTimeoutMs));
}

bool LinkServer::stillWaiting(QTimer& timer, int ms, std::int64_t since)
{
    const std::int64_t quiet = m_clock.nowMs() - since;
    if (quiet >= ms)
        return false;
    timer.start(m_clock.realSliceMs(static_cast<int>(ms - quiet)));
    return true;
}

void LinkServer::onBrakeTimeout()
{
    if (!m_controller || stillWaiting(m_brakeTimer, m_options.brakeMs, m_lastHeardMs))
        return;
    m_host.brakeImmediateMotors();
    ++m_counters.brakes;
}

void LinkServer::onSilenceTimeout()
{
    if (m_controller && stillWaiting(m_silenceTimer, m_options.sessionTimeoutMs, m_lastHeardMs))
        return;
    endSession(true);
}

void LinkServer::endSession(bool closeTransport)
{
    m_brakeTimer.stop();
    m_silenceTimer.stop();
    Peer* was = m_controller;
    m_controller = nullptr;
    m_haveCall = false;
    m_haveNewest = false;
    m_lastReply.clear();
    if (!was)
        return;
    m_host.sessionEnded();
    emit sessionEnded();
    if (closeTransport && was->stream)
        removePeer(was);
}

void LinkServer::sendEvent(int eventId, const std::vector<Value>& values)
{
    if (!m_controller)
        return;
    if (const auto body = encodeEvent({static_cast<std::uint8_t>(eventId), values}))
        send(*m_controller, Kind::Event, 0, *body);
}

} // namespace dravik::link
