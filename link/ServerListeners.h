#pragma once
// The acceptor side of a brick server: where it listens (a local socket, TCP)
// and who may come in. A local socket is taken only where no live server
// answers and only over a socket file a dead one left, never over another
// file; the default place's folder is checked first (link/SocketDir). TCP
// listens only with a shared key, loopback included (every account on the
// machine reaches it). A local connection from another user's program is
// closed at once, not even an observer; a TCP one sends its small frames
// without delay. What comes in is the owner's to take and close.

#include "common/Result.h"
#include "link/Acceptor.h"

#include <QHostAddress>
#include <QObject>
#include <memory>

namespace dravik::link {

class ServerListeners final : public QObject {
    Q_OBJECT
public:
    explicit ServerListeners(int acceptBackoffMs, QObject* parent = nullptr);
    ~ServerListeners() override;
    Q_DISABLE_COPY_MOVE(ServerListeners)

    dravik::Result<> listenLocal(const QString& path);
    dravik::Result<> listenTcp(const QHostAddress& address, quint16 port, const QByteArray& key);
    void close();  // stops listening; the socket file goes too
    quint16 tcpPort() const;

signals:
    void acceptedLocal(int fd);
    void acceptedTcp(int fd);
    void outOfDescriptors();  // the owner may free one for whoever comes next

private:
    std::unique_ptr<Acceptor> makeAcceptor(void (ServerListeners::*onAccepted)(int));
    void acceptLocal(int fd);
    void acceptTcp(int fd);

    const int m_backoffMs;
    std::unique_ptr<Acceptor> m_local;
    QString m_localPath;
    std::unique_ptr<Acceptor> m_tcp;
};

} // namespace dravik::link
