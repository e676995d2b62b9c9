/*
 * Opens a listening Unix or TCP socket and hands each accepted connection to the owner as a bare
 * descriptor through a signal. Both listen methods create and bind a socket, then pass it to
 * startListening(), which keeps it and attaches the read notifier. The notifier drives
 * onReadable(), which accepts in batches; when accepting fails for want of resources, pause()
 * switches the notifier off and the backoff timer switches it on again. This needs a running Qt
 * event loop.
 */
#include "link/Acceptor.h"

#include "common/SystemError.h"
#include "link/SocketDir.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace dravik::link {

namespace {
constexpr int kAcceptsPerWake = 64;  // then the event loop gets a turn

// Reads errno, so it must run before close() or any other call that may change it.
dravik::Result<> systemError() { return dravik::Result<>::failure(dravik::systemErrorText(errno)); }
} // namespace

Acceptor::Acceptor(int backoffMs, QObject* parent) : QObject(parent)
{
    m_backoff.setSingleShot(true);
    m_backoff.setInterval(backoffMs);
    connect(&m_backoff, &QTimer::timeout, this, [this] {
        if (m_notifier)
            m_notifier->setEnabled(true);
    });
}

Acceptor::~Acceptor()
{
    // The notifier has no parent, so it is deleted here, and before close(), so that it never
    // watches a descriptor number that is closed or reused.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

dravik::Result<> Acceptor::listenLocal(const QString& path)
{
    sockaddr_un addr;
    if (!unixAddress(path, &addr))
        return dravik::Result<>::failure(QStringLiteral("Der Pfad ist zu lang für einen Socket (höchstens %1 Bytes).")
                                             .arg(sizeof addr.sun_path - 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return systemError();
    // bind() creates the file, so chmod() has to follow it; both come before listen(), until which
    // no client can connect.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(addr.sun_path, 0600) != 0) {
        const auto why = systemError();
        ::close(fd);
        return why;
    }
    return startListening(fd);
}

dravik::Result<> Acceptor::listenTcp(const QHostAddress& address, quint16 port)
{
    sockaddr_storage storage{};
    socklen_t len = 0;
    int family = AF_INET;
    bool bothFamilies = false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        len = sizeof *in;
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        family = AF_INET6;
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR a = address.protocol() == QAbstractSocket::IPv6Protocol ? address.toIPv6Address() : Q_IPV6ADDR{};
        std::memcpy(&in6->sin6_addr, &a, sizeof a);
        in6->sin6_scope_id = address.scopeId().toUInt();
        // QHostAddress::Any reports this protocol: one IPv6 socket then serves IPv4 clients too,
        // because IPV6_V6ONLY is switched off below.
        bothFamilies = address.protocol() == QAbstractSocket::AnyIPProtocol;
        len = sizeof *in6;
    }
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return systemError();
    const int on = 1, off = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (family == AF_INET6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, bothFamilies ? &off : &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), len) != 0) {
        const auto why = systemError();
        ::close(fd);
        return why;
    }
    return startListening(fd);
}

// Takes over fd: a failure closes it, and on success the destructor does, so callers must not
// close it after this call.
dravik::Result<> Acceptor::startListening(int fd)
{
    if (::listen(fd, SOMAXCONN) != 0) {
        const auto why = systemError();
        ::close(fd);
        return why;
    }
    m_fd = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &Acceptor::onReadable);
    return dravik::success();
}

// Gives 0 until listening has succeeded, and for a Unix socket, which has no port.
quint16 Acceptor::port() const
{
    sockaddr_storage storage{};
    socklen_t len = sizeof storage;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&storage), &len) != 0)
        return 0;
    if (storage.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    if (storage.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
    return 0;
}

void Acceptor::onReadable()
{
    bool freed = false;  // the owner was asked for a descriptor since the last accept
    // Connections still queued after the last turn keep the descriptor readable, so the notifier
    // fires again for them.
    for (int i = 0; i < kAcceptsPerWake; ++i) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            freed = false;
            // The loop goes on using m_fd afterwards, so a receiver must not delete the Acceptor
            // inside its slot.
            emit accepted(fd);
            continue;
        }
        switch (errno) {
        case EAGAIN:
#if EAGAIN != EWOULDBLOCK
        case EWOULDBLOCK:
#endif
            return;
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue;  // that one connection is gone; the next may be fine
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            // The first EMFILE asks the owner and retries; a second one with no accept in between
            // pauses. The retry helps only if the receiver frees a descriptor during the emit, so
            // it needs a direct connection.
            if (!freed) {
                freed = true;
                emit outOfDescriptors();  // may close a connection of the owner's: then try once more
                continue;
            }
            pause();
            return;
        default:
            pause();  // unknown trouble: never spin on it, never give up on it
            return;
        }
    }
}

void Acceptor::pause()
{
    // The pending connection stays readable; without a pause the notifier would fire at once again.
    m_notifier->setEnabled(false);
    m_backoff.start();
}

} // namespace dravik::link
