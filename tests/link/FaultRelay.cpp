/*
 * Splits each connection's byte stream at zero bytes into COBS frames and forwards, alters, drops
 * or holds each according to the fault list. Bytes go from onBytes through apply to write, or to
 * hold, whose sorted queue releaseDue empties when the timer fires. The fault list and the frame
 * counts are guarded by m_mx; sockets, buffers and the queue have no lock, so they belong to the
 * relay's thread.
 */
#include "FaultRelay.h"

#include "link/Cobs.h"

#include <QMetaObject>

#include <algorithm>

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace linktest {

namespace dl = dravik::link;

namespace {

// Bytes in the kernel at a local socket: come in and not read yet, or sent and
// not yet read by the other end.
bool kernelEmpty(const QLocalSocket* s)
{
    const int fd = static_cast<int>(s->socketDescriptor());
    if (fd < 0)
        return true;
    int in = 0;
    int out = 0;
    // A failed ioctl counts as not empty, so an unreadable socket never passes for quiet.
    return ::ioctl(fd, FIONREAD, &in) == 0 && ::ioctl(fd, SIOCOUTQ, &out) == 0 && in == 0 && out == 0;
}

bool socketEmpty(const QLocalSocket* s)
{
    return s->state() != QLocalSocket::ConnectedState ||
           (s->bytesAvailable() == 0 && s->bytesToWrite() == 0 && kernelEmpty(s));
}

} // namespace

FaultRelay::FaultRelay(QString listenPath, QString targetPath, const dravik::Clock& clock, QObject* parent)
    : QObject(parent), m_listenPath(std::move(listenPath)), m_target(std::move(targetPath)), m_clock(clock)
{
    m_release.setSingleShot(true);
    connect(&m_release, &QTimer::timeout, this, &FaultRelay::releaseDue);
}

bool FaultRelay::listen()
{
    // A socket file left by an earlier run would make listen fail.
    QLocalServer::removeServer(m_listenPath);
    if (!m_server.listen(m_listenPath))
        return false;
    connect(&m_server, &QLocalServer::newConnection, this, &FaultRelay::accept);
    return true;
}

void FaultRelay::accept()
{
    while (QLocalSocket* a = m_server.nextPendingConnection()) {
        auto* b = new QLocalSocket(this);
        b->connectToServer(m_target);
        if (!b->waitForConnected(1000)) {
            a->abort();
            a->deleteLater();
            b->deleteLater();
            continue;
        }
        // Each Conn has its own heap block, so the pointer captured below stays valid when the
        // vector grows.
        m_conns.push_back(std::make_unique<Conn>(Conn{a, b, {}, {}}));
        Conn* c = m_conns.back().get();
        connect(a, &QLocalSocket::readyRead, this, [this, c] { onBytes(*c, Dir::Up); });
        connect(b, &QLocalSocket::readyRead, this, [this, c] { onBytes(*c, Dir::Down); });
        connect(a, &QLocalSocket::disconnected, b, &QLocalSocket::disconnectFromServer);
        connect(b, &QLocalSocket::disconnected, a, &QLocalSocket::disconnectFromServer);
    }
}

void FaultRelay::setFaults(std::vector<Fault> faults)
{
    std::lock_guard lk(m_mx);
    m_faults = std::move(faults);
    // Counting restarts here, so nth is relative to the latest setFaults call.
    m_seen.clear();
}

void FaultRelay::cut()
{
    for (const auto& c : m_conns) {
        c->a->abort();
        c->b->abort();
    }
}

int FaultRelay::seen(Dir d, dl::Kind k)
{
    std::lock_guard lk(m_mx);
    return m_seen[{d, k}];
}

void FaultRelay::onBytes(Conn& c, Dir d)
{
    QLocalSocket* from = d == Dir::Up ? c.a : c.b;
    QLocalSocket* to = d == Dir::Up ? c.b : c.a;
    QByteArray& buf = d == Dir::Up ? c.upBuf : c.downBuf;
    buf += from->readAll();
    ++m_activity;
    // One read may bring several frames or only part of one; an unfinished tail stays in buf until
    // its zero byte arrives.
    for (qsizetype end = buf.indexOf('\0'); end >= 0; end = buf.indexOf('\0')) {
        QByteArray wire = buf.left(end + 1);
        buf.remove(0, end + 1);
        if (m_blackhole)
            continue;
        apply(to, d, wire);
    }
}

void FaultRelay::apply(QLocalSocket* to, Dir d, QByteArray wire)
{
    Action action = Action::Pass;
    int delay = 0;
    // The delimiter is cut off before decoding, and byte 1 of the decoded frame is its kind. A
    // frame that does not decode or is shorter than two bytes passes on uncounted.
    if (auto raw = dl::cobs::decode(QByteArrayView(wire).chopped(1)); raw && raw->size() >= 2) {
        const auto kind = static_cast<dl::Kind>(static_cast<unsigned char>((*raw)[1]));
        std::lock_guard lk(m_mx);
        const int n = ++m_seen[{d, kind}];
        // The loop runs to the end, so the last of several matching faults wins.
        for (const Fault& f : m_faults)
            if (f.dir == d && f.kind == kind && f.nth == n) {
                action = f.action;
                delay = f.delayMs;
            }
    }
    switch (action) {
    case Action::Pass: write(to, wire); break;
    case Action::Drop: break;
    case Action::Damage: {
        const qsizetype at = wire.size() / 2;
        wire[at] = static_cast<char>(wire[at] ^ 0x5A);
        // A zero in mid-frame would split it in two: 0x5A ^ 0x5A gives 0, which becomes 0x01
        // instead.
        if (wire[at] == 0)
            wire[at] = 0x01;
        write(to, wire);
        break;
    }
    case Action::Duplicate: write(to, wire + wire); break;
    case Action::Delay: hold(to, wire, delay); break;
    }
}

void FaultRelay::write(QLocalSocket* to, const QByteArray& wire)
{
    to->write(wire);
    to->flush();
    ++m_activity;
}

void FaultRelay::hold(QLocalSocket* to, const QByteArray& wire, int delayMs)
{
    const std::int64_t due = m_clock.nowMs() + delayMs;
    // upper_bound puts a frame behind those with the same due time: 20 inserted into 10, 20, 30
    // lands just before 30.
    const auto after = std::upper_bound(m_holding.begin(), m_holding.end(), due,
                                        [](std::int64_t t, const Held& h) { return t < h.dueMs; });
    m_holding.insert(after, Held{due, to, wire});
    ++m_held;
    armRelease();
}

void FaultRelay::releaseDue()
{
    const std::int64_t now = m_clock.nowMs();
    while (!m_holding.empty() && m_holding.front().dueMs <= now) {
        Held h = std::move(m_holding.front());
        m_holding.erase(m_holding.begin());
        // The socket may have been deleted during the delay; the frame is then discarded but still
        // leaves the held count.
        if (h.to)
            write(h.to, h.wire);
        --m_held;
    }
    // Also covers a timer that fired before the clock reached the due time: nothing was released,
    // and the wait starts again.
    armRelease();
}

void FaultRelay::armRelease()
{
    if (m_holding.empty()) {
        m_release.stop();
        return;
    }
    const auto wait = static_cast<int>(std::max<std::int64_t>(0, m_holding.front().dueMs - m_clock.nowMs()));
    m_release.start(m_clock.realSliceMs(wait));
}

bool FaultRelay::quietHere() const
{
    if (m_server.hasPendingConnections())
        return false;
    if (!m_holding.empty() && m_holding.front().dueMs <= m_clock.nowMs())
        return false;
    return std::all_of(m_conns.begin(), m_conns.end(),
                       [](const auto& c) { return socketEmpty(c->a) && socketEmpty(c->b); });
}

bool FaultRelay::quiet()
{
    bool q = false;
    // Blocks until the relay's event loop has run the check, which would deadlock on the relay's
    // own thread.
    QMetaObject::invokeMethod(this, [&] { q = quietHere(); }, Qt::BlockingQueuedConnection);
    return q;
}

} // namespace linktest
