#pragma once
// A listening socket of our own (Unix or TCP) and its accept loop. A failed
// accept never closes the listener: out of descriptors (EMFILE and the like)
// it tells its owner, who may free one, tries again, and else pauses for a
// moment and goes on; anything else it skips. The owner takes each connected socket (non-blocking,
// close-on-exec) and must close it.

#include "common/Result.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

namespace dravik::link {

class Acceptor final : public QObject {
    Q_OBJECT
public:
    explicit Acceptor(int backoffMs, QObject* parent = nullptr);
    ~Acceptor() override;
    Q_DISABLE_COPY_MOVE(Acceptor)

    // Binds and listens, or says why not; the socket file (mode 0600) is the caller's to remove.
    dravik::Result<> listenLocal(const QString& path);
    dravik::Result<> listenTcp(const QHostAddress& address, quint16 port);
    quint16 port() const;  // TCP: the port bound (0 asks the system for one)

signals:
    void accepted(int fd);
    void outOfDescriptors();

private:
    dravik::Result<> startListening(int fd);
    void onReadable();
    void pause();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_backoff;
};

} // namespace dravik::link
