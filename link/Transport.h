#pragma once
// The byte stream under the link: a local socket, a serial line or TCP, each in
// a file of its own (LocalSocketTransport, SerialTransport, TcpTransport).
// A transport makes its device in open() and drops it in close(). A Qt device
// (serial line, TCP) belongs to the thread that opens it; the client's worker
// thread does that and then reads with blocking waits, the server uses the
// device's signals. The local socket is a plain descriptor with blocking
// waits of its own: any thread may drive it, one at a time (threadFree()).

#include <QIODevice>
#include <QString>

namespace dravik::link {

class Transport {
public:
    // Why open() failed, so the caller can tell "nobody there" from the rest.
    enum class Failure { None, NothingThere, AccessDenied, Busy, WrongPeer, Other };

    virtual ~Transport() = default;
    // Opens within timeoutMs; on failure lastError() says why, in German, for the user.
    virtual bool open(int timeoutMs) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual QIODevice* device() const = 0;
    virtual QString describe() const = 0;

    // Writes everything, waiting at most timeoutMs; false when the link broke.
    virtual bool write(const QByteArray& bytes, int timeoutMs);
    // What has arrived, waiting at most timeoutMs for the first byte; empty on
    // timeout. A broken link closes the transport (see isOpen()).
    virtual QByteArray read(int timeoutMs);
    // Whether any thread may use it (one at a time), not only the one that opened it.
    virtual bool threadFree() const { return false; }
    // Whether a write to a peer that has gone fails at once (so nothing need be read to find out).
    virtual bool writeFindsPeerGone() const { return false; }

    Failure lastFailure() const { return m_failure; }
    const QString& lastError() const { return m_error; }

protected:
    bool fail(Failure f, QString text);
    virtual bool broken() const = 0;  // the device reports the far end gone
    Failure m_failure = Failure::None;
    QString m_error;
};

} // namespace dravik::link
