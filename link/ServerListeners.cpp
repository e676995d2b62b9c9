/*
 * Turns listen requests into running acceptors and passes what they accept to the owner as bare
 * descriptors. Both listen calls check their preconditions first, build an acceptor through one
 * shared helper and store it only once it listens. Accepted descriptors then go through a handler
 * per transport, which filters or tunes them before emitting a signal. The remembered socket path
 * ties a successful local listen to the later cleanup.
 */
#include "link/ServerListeners.h"

#include "link/Bodies.h"
#include "link/SocketDir.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dravik::link {

using Why = dravik::Result<>;

ServerListeners::ServerListeners(int acceptBackoffMs, QObject* parent) : QObject(parent), m_backoffMs(acceptBackoffMs) {}

ServerListeners::~ServerListeners() { close(); }

void ServerListeners::close()
{
    // Only a successful listenLocal() sets m_local, so a failed or repeated close() removes no
    // file here. The acceptor goes first, then the name it listened under.
    if (m_local) {
        m_local.reset();
        QFile::remove(m_localPath);
    }
    m_tcp.reset();
}

Why ServerListeners::listenLocal(const QString& path)
{
    const QString dir = QFileInfo(path).absolutePath();
    // Both paths are made absolute, so a relative spelling of the default place still gets its
    // folder prepared. For other paths the folder is left as it is.
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(defaultSocketPath()).absoluteFilePath())
        if (const auto ready = prepareSocketDir(dir); !ready.ok())
            return ready;
    {
        // The inner scope drops the probe connection before the file is touched. The wait can
        // block the caller for up to 200 ms.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(200))
            return Why::failure(QStringLiteral("An %1 läuft schon ein Baustein-Server.").arg(path));
    }
    // A socket file left by a server that died is replaced; anything else stays.
    struct stat st {};
    // lstat() judges a symbolic link itself, so even a link to a socket is refused. When nothing
    // is there, lstat() fails and listening goes ahead.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISSOCK(st.st_mode))
        return Why::failure(QStringLiteral("An %1 liegt kein Socket, sondern eine andere Datei; der Baustein-Server ersetzt "
                                           "sie nicht.")
                                .arg(path));
    // A Unix socket cannot be bound to a name that already exists.
    QFile::remove(path);
    auto acceptor = makeAcceptor(&ServerListeners::acceptLocal);
    if (const auto listening = acceptor->listenLocal(path); !listening.ok())
        return Why::failure(QStringLiteral("Der Baustein-Server kann an %1 nicht warten: %2").arg(path, listening.description));
    m_local = std::move(acceptor);
    m_localPath = path;
    return dravik::success();
}

Why ServerListeners::listenTcp(const QHostAddress& address, quint16 port, const QByteArray& key)
{
    // Loopback too: every account on this machine reaches it.
    if (key.isEmpty())
        return Why::failure(QStringLiteral("Über TCP wartet der Baustein-Server nur mit einem gemeinsamen Schlüssel "
                                           "(Umgebungsvariable DRAVIK_LINK_KEY oder Einstellungsdatei)."));
    // The limit is inclusive and counts bytes, not characters.
    if (key.size() > kMaxKey)
        return Why::failure(
            QStringLiteral("Der Schlüssel ist länger als %1 Bytes; so lang kann ihn kein Programm senden.").arg(kMaxKey));
    auto acceptor = makeAcceptor(&ServerListeners::acceptTcp);
    if (const auto listening = acceptor->listenTcp(address, port); !listening.ok())
        return Why::failure(QStringLiteral("Der Baustein-Server kann auf %1:%2 nicht warten: %3")
                                .arg(address.toString())
                                .arg(port)
                                .arg(listening.description));
    m_tcp = std::move(acceptor);
    return dravik::success();
}

quint16 ServerListeners::tcpPort() const { return m_tcp ? m_tcp->port() : 0; }

std::unique_ptr<Acceptor> ServerListeners::makeAcceptor(void (ServerListeners::*onAccepted)(int))
{
    auto acceptor = std::make_unique<Acceptor>(m_backoffMs);
    // The handler passed in is all that separates local from TCP acceptors. Both connections end
    // when the acceptor is destroyed.
    connect(acceptor.get(), &Acceptor::accepted, this, onAccepted);
    connect(acceptor.get(), &Acceptor::outOfDescriptors, this, &ServerListeners::outOfDescriptors);
    return acceptor;
}

void ServerListeners::acceptLocal(int fd)
{
    const long uid = peerUid(fd);
    // With a server running as uid 1000, peers 1000 and 0 (root) pass, while 1001 is closed.
    if (uid >= 0 && uid != static_cast<long>(::getuid()) && uid != 0) {
        ::close(fd);  // another user's program: not even an observer
        return;
    }
    emit acceptedLocal(fd);
}

void ServerListeners::acceptTcp(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // one small frame per call: no waiting to fill a segment
    emit acceptedTcp(fd);
}

} // namespace dravik::link
