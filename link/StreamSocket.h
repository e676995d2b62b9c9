#pragma once
// A connected stream socket (Unix or TCP) that the server took from its
// acceptor, as a device of the server's thread, driven by the descriptor
// itself: one read per readiness takes everything that has arrived, and a
// write goes straight to the socket, in the turn that made it. Only what the
// socket does not take is queued behind a write notifier (bytesToWrite()).
// Qt's own sockets spend a size query per read and a notifier switch per
// write; on a link that answers one small frame per call those are most of
// the server's system calls.
//
// disconnected() comes when the far end has closed or the socket failed: at
// once for a read (the caller may remove the device in it), posted for a
// write (the writer is in the middle of its own work).

#include <QByteArray>
#include <QIODevice>

class QSocketNotifier;

namespace dravik::link {

class StreamSocket final : public QIODevice {
    Q_OBJECT
public:
    // Takes the descriptor (non-blocking) and opens the device; it closes the descriptor.
    explicit StreamSocket(int fd, QObject* parent = nullptr);
    ~StreamSocket() override;
    Q_DISABLE_COPY_MOVE(StreamSocket)

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    // One read, after waiting at most msecs for the socket to become readable (0: no wait).
    bool waitForReadyRead(int msecs) override;
    void close() override;  // drops what is queued and closes the descriptor

signals:
    void disconnected();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool readOnce();   // true when bytes arrived; the end of the stream closes and reports
    void writeQueued();
    void lost(bool now);

    int m_fd = -1;
    QSocketNotifier* m_readable = nullptr;
    QSocketNotifier* m_writable = nullptr;
    QByteArray m_in;           // arrived, not yet read by the owner
    qsizetype m_inRead = 0;    // of m_in, already read
    QByteArray m_out;          // not yet taken by the socket
    bool m_lost = false;
};

} // namespace dravik::link
