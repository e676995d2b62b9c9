/*
 * Wraps one connected descriptor as a QIODevice with a buffer for each direction. Arriving bytes
 * pass through readOnce() into m_in, whether a notifier or waitForReadyRead() asked for them, and
 * leave through readData(). Outgoing bytes go to the socket in writeData(), and writeQueued()
 * later sends what stayed in m_out. lost() ends the connection from either side, and an m_fd of -1
 * tells the other methods that it is over.
 */
#include "link/StreamSocket.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dravik::link {

namespace {
constexpr qsizetype kReadChunk = 16 * 1024;  // one read takes up to this; more waits for the next turn

bool wouldBlock(int e) { return e == EAGAIN || e == EWOULDBLOCK; }
} // namespace

StreamSocket::StreamSocket(int fd, QObject* parent) : QIODevice(parent), m_fd(fd)
{
    m_readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    m_writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    // A socket with room is always writable, so this notifier would fire without pause while
    // nothing is queued.
    m_writable->setEnabled(false);
    // After a false result nothing here touches the device, since readOnce() may have emitted
    // disconnected() and its receiver may have deleted it.
    connect(m_readable, &QSocketNotifier::activated, this, [this] {
        if (readOnce())
            emit readyRead();
    });
    connect(m_writable, &QSocketNotifier::activated, this, &StreamSocket::writeQueued);
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

StreamSocket::~StreamSocket() { close(); }

qint64 StreamSocket::bytesAvailable() const { return m_in.size() - m_inRead + QIODevice::bytesAvailable(); }

qint64 StreamSocket::bytesToWrite() const { return m_out.size(); }

bool StreamSocket::waitForReadyRead(int msecs)
{
    if (bytesAvailable() > 0)
        return true;
    if (m_fd < 0)
        return false;
    // A zero wait skips poll(): the recv() in readOnce() does not block and so does the polling
    // itself.
    if (msecs != 0) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, msecs) <= 0)
            return false;
    }
    if (!readOnce())
        return false;
    emit readyRead();
    return true;
}

void StreamSocket::close()
{
    // lost() has already closed the descriptor and set m_fd to -1 when it calls this, so the
    // number is not closed twice.
    if (m_fd >= 0) {
        // Disabled, not deleted: this may run inside one of their own signals.
        m_readable->setEnabled(false);
        m_writable->setEnabled(false);
        ::close(m_fd);
        m_fd = -1;
    }
    m_in.clear();
    m_inRead = 0;
    m_out.clear();
    if (isOpen())
        QIODevice::close();
}

qint64 StreamSocket::readData(char* data, qint64 maxSize)
{
    const qint64 n = std::min<qint64>(maxSize, m_in.size() - m_inRead);
    std::memcpy(data, m_in.constData() + m_inRead, static_cast<std::size_t>(n));
    m_inRead += n;
    // The offset moves instead of the bytes: after reading 4 of 10, m_inRead is 4 and the rest
    // stays in place; reading the other 6 resets both.
    if (m_inRead == m_in.size()) {
        m_in.resize(0);  // keeps its room for the next read
        m_inRead = 0;
    }
    return n;
}

qint64 StreamSocket::writeData(const char* data, qint64 size)
{
    if (m_fd < 0)
        return -1;
    qint64 sent = 0;
    // With older bytes still queued, a direct send would overtake them, so new data then goes
    // behind them in m_out.
    if (m_out.isEmpty()) {
        while (sent < size) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
            // could end the process.
            const ssize_t n = ::send(m_fd, data + sent, static_cast<std::size_t>(size - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && !wouldBlock(errno)) {
                lost(false);
                return -1;
            }
            break;  // full: the rest waits for the socket
        }
    }
    // Queued bytes count as written: if the socket takes 60 of 100, 40 are queued and the result
    // is still 100.
    if (sent < size) {
        m_out.append(data + sent, static_cast<qsizetype>(size - sent));
        m_writable->setEnabled(true);
    }
    return size;
}

bool StreamSocket::readOnce()
{
    if (m_fd < 0)
        return false;
    const qsizetype had = m_in.size();
    m_in.resize(had + kReadChunk);
    ssize_t n;
    do
        n = ::recv(m_fd, m_in.data() + had, static_cast<std::size_t>(kReadChunk), MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    // Cuts the buffer back to what came: 5 bytes held and 20 received make 16389, then 25. An
    // error or end of stream leaves the 5.
    m_in.resize(had + std::max<ssize_t>(n, 0));
    if (n > 0)
        return true;
    if (n == 0 || !wouldBlock(errno))
        lost(true);  // the far end closed, or the socket failed
    return false;
}

void StreamSocket::writeQueued()
{
    while (!m_out.isEmpty() && m_fd >= 0) {
        const ssize_t n = ::send(m_fd, m_out.constData(), static_cast<std::size_t>(m_out.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            m_out.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && !wouldBlock(errno))
            lost(true);
        break;
    }
    // lost() and close() empty m_out as well, so m_fd tells a drained queue from a dead socket.
    if (m_out.isEmpty() && m_fd >= 0)
        m_writable->setEnabled(false);
}

void StreamSocket::lost(bool now)
{
    if (m_fd < 0)
        return;
    // The notifiers go off before the descriptor closes, because the system may give its number to
    // another file at once.
    m_readable->setEnabled(false);
    m_writable->setEnabled(false);
    ::close(m_fd);
    m_fd = -1;
    m_out.clear();
    // The device closes as it reports: until then a writer's further writes fail quietly.
    const auto report = [this] {
        close();
        emit disconnected();
    };
    if (now)
        report();
    else
        QMetaObject::invokeMethod(this, report, Qt::QueuedConnection);
}

} // namespace dravik::link
