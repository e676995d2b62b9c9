#pragma once
// The byte stream under the link: a local socket, a serial line or TCP.
// A transport makes its device in open() and drops it in close(). A Qt device
// (serial line, TCP) belongs to the thread that opens it; the client's worker
// thread does that and then reads with blocking waits, the server uses the
// device's signals. The local socket is a plain descriptor with blocking
// waits of its own: any thread may drive it, one at a time (threadFree()).

#include <QIODevice>
#include <QString>
#include <memory>

class QSerialPort;
class QTcpSocket;

namespace dravik::link {

constexpr int kDefaultBaud = 115200;
constexpr quint16 kDefaultTcpPort = 50637;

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

class LocalSocketTransport final : public Transport {
public:
    explicit LocalSocketTransport(QString path);
    ~LocalSocketTransport() override;
    bool open(int timeoutMs) override;
    void close() override;
    bool isOpen() const override;
    QIODevice* device() const override { return nullptr; }  // a descriptor, no Qt device
    QString describe() const override;
    bool write(const QByteArray& bytes, int timeoutMs) override;
    QByteArray read(int timeoutMs) override;
    bool threadFree() const override { return true; }
    bool writeFindsPeerGone() const override { return true; }  // a local stream knows its peer
    const QString& path() const { return m_path; }

private:
    bool broken() const override { return m_fd < 0; }
    QString m_path;
    int m_fd = -1;
};

struct SerialOptions {
    QString device;
    qint32 baud = kDefaultBaud;  // 8N1, no flow control
};

class SerialTransport final : public Transport {
public:
    explicit SerialTransport(SerialOptions options);
    ~SerialTransport() override;
    bool open(int timeoutMs) override;
    void close() override;
    bool isOpen() const override;
    QIODevice* device() const override;
    QString describe() const override;

private:
    bool broken() const override;
    SerialOptions m_options;
    std::unique_ptr<QSerialPort> m_port;
};

class TcpTransport final : public Transport {
public:
    TcpTransport(QString host, quint16 port);
    ~TcpTransport() override;
    bool open(int timeoutMs) override;
    void close() override;
    bool isOpen() const override;
    QIODevice* device() const override;
    QString describe() const override;
    bool isLoopback() const;

private:
    bool broken() const override;
    QString m_host;
    quint16 m_port;
    std::unique_ptr<QTcpSocket> m_socket;
};

// Whether a host name or address means this machine's loopback.
bool isLoopbackHost(const QString& host);

// The German text for an access-denied serial device: names the group that owns it.
QString serialAccessDeniedText(const QString& device);

} // namespace dravik::link
