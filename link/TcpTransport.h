#pragma once
// TCP to a brick server elsewhere (or on loopback): a QTcpSocket, which belongs
// to the thread that opens it, with no delay for small frames.

#include "link/Transport.h"

#include <memory>

class QTcpSocket;

namespace dravik::link {

constexpr quint16 kDefaultTcpPort = 50637;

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

} // namespace dravik::link
