/*
 * Carries bytes over a Unix stream socket whose descriptor is non-blocking, so waiting happens in
 * poll() or in short sleeps between connect attempts, bounded by a steady-clock deadline. open()
 * drops an earlier connection, resolves the path, connects, and checks which user runs the far end
 * before it reports success. write() and read() then work on m_fd and close it themselves when the
 * stream fails, after which isOpen() is false and further reads and writes return at once.
 */
#include "link/LocalSocketTransport.h"

#include "common/SystemError.h"
#include "link/SocketDir.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace dravik::link {

namespace {
using Deadline = std::chrono::steady_clock::time_point;

// A negative timeout counts as 0, a deadline that has already come.
Deadline deadlineIn(int ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0)); }

// Never negative, because poll() takes a negative timeout as waiting forever. The cast cuts off
// fractions, so 0.9 ms left gives 0 and poll() only looks.
int msLeft(Deadline d)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(d - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

// Waits until fd is ready for `events` or the deadline passes; false on timeout. Signals do not cut it short.
bool waitFor(int fd, short events, Deadline deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, msLeft(deadline));
        if (n > 0)
            return true;
        // After a signal the loop polls again with only the time that is left, so repeated signals
        // cannot stretch the wait.
        if (n == 0 || errno != EINTR)
            return false;
    }
}
} // namespace

LocalSocketTransport::LocalSocketTransport(QString path) : m_path(std::move(path)) {}
LocalSocketTransport::~LocalSocketTransport() { close(); }

bool LocalSocketTransport::open(int timeoutMs)
{
    close();
    m_failure = Failure::None;
    m_error.clear();
    if (m_path.isEmpty())
        return fail(Failure::Other, QStringLiteral("Für die Verbindung zum Baustein ist kein Socket angegeben."));
    // A bare name lives in the temporary folder, as the server's local listener puts it.
    const QString path = QDir::isAbsolutePath(m_path) ? m_path : QDir(QDir::tempPath()).filePath(m_path);
    const QString dir = QFileInfo(path).absolutePath();
    // Only the default socket has its folder prepared here. Both sides are made absolute, so a
    // relative spelling of the default path is recognised too.
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(defaultSocketPath()).absoluteFilePath()) {
        if (const auto ready = prepareSocketDir(dir); !ready.ok())
            return fail(Failure::Other, ready.description);
    }
    sockaddr_un addr;
    if (!unixAddress(path, &addr))
        return fail(Failure::Other, QStringLiteral("Der Pfad des Sockets %1 ist zu lang.").arg(m_path));
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0)
        return fail(Failure::Other, QStringLiteral("Für die Verbindung zum Baustein gibt es keinen Socket: %1")
                                        .arg(dravik::systemErrorText(errno)));
    const Deadline deadline = deadlineIn(timeoutMs);
    // The first attempt is made even with a timeout of 0; only the repeats depend on the deadline.
    int rc = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    // A listener whose queue is full answers EAGAIN: try again until the time is up.
    while (rc != 0 && errno == EAGAIN && msLeft(deadline) > 0) {
        ::usleep(1000);
        rc = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    }
    if (rc != 0) {
        // Copied at once, since the calls that build the message may change errno.
        const int err = errno;
        // No such file, a socket file nobody listens on, or a path part that is no folder: in all
        // three cases no server is there.
        if (err == ENOENT || err == ECONNREFUSED || err == ENOTDIR)
            return fail(Failure::NothingThere, QStringLiteral("An %1 wartet kein Baustein-Server.").arg(m_path));
        if (err == EACCES || err == EPERM)
            return fail(Failure::AccessDenied, QStringLiteral("Kein Zugriff auf den Baustein-Server an %1.").arg(m_path));
        // The queue was still full when the time ran out.
        if (err == EAGAIN)
            return fail(Failure::NothingThere, QStringLiteral("Der Baustein-Server an %1 meldet sich nicht.").arg(m_path));
        return fail(Failure::Other, QStringLiteral("Die Verbindung zum Baustein-Server an %1 ist gescheitert: %2")
                                        .arg(m_path, dravik::systemErrorText(err)));
    }
    // The folder check guards the default place; this guards every place.
    const long uid = peerUid(m_fd);
    // A server run by root is accepted as well as one run by this user; other known user ids are
    // refused.
    if (uid >= 0 && uid != static_cast<long>(::getuid()) && uid != 0)
        return fail(Failure::WrongPeer,
                    QStringLiteral("Der Baustein-Server an %1 gehört einem anderen Benutzer; die Verbindung wird "
                                   "nicht aufgenommen.")
                        .arg(m_path));
    return true;
}

void LocalSocketTransport::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // Marks the descriptor as gone, so a second close() does nothing and cannot hit a number
        // the system has given out again.
        m_fd = -1;
    }
}

bool LocalSocketTransport::isOpen() const { return m_fd >= 0; }
QString LocalSocketTransport::describe() const { return m_path; }

bool LocalSocketTransport::write(const QByteArray& bytes, int timeoutMs)
{
    if (m_fd < 0)
        return false;
    const Deadline deadline = deadlineIn(timeoutMs);
    // send() may take only part: if it takes 4 of 10 bytes, done becomes 4 and the next call
    // offers the other 6. Empty input sends nothing and returns true.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && waitFor(m_fd, POLLOUT, deadline))
            continue;
        if (n < 0 && errno != EAGAIN)
            close();  // the far end is gone
        return false;
    }
    return true;
}

QByteArray LocalSocketTransport::read(int timeoutMs)
{
    if (m_fd < 0)
        return {};
    char buf[4096];
    // Waiting, the answer is rarely there yet: wait first, then take it in one read.
    if (timeoutMs > 0 && !waitFor(m_fd, POLLIN, deadlineIn(timeoutMs)))
        return {};
    // Takes at most 4096 bytes; the rest stays in the socket for the next call. With timeoutMs 0
    // there was no wait, and the non-blocking descriptor answers EAGAIN when nothing has arrived.
    const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    if (n > 0)
        return QByteArray(buf, n);
    if (n == 0 || (errno != EAGAIN && errno != EINTR))
        close();  // end of stream, or the connection broke
    // Empty stands both for nothing yet and for a closed connection; isOpen() tells them apart.
    return {};
}

} // namespace dravik::link
