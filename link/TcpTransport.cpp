/*
 * Supplies the TCP side of Transport: open() connects with a blocking wait and sorts failures into
 * kinds the caller can tell apart. Reading and writing stay in the base class, which works on
 * device() and asks broken() when a wait brings nothing.
 */
#include "link/TcpTransport.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace dravik::link {

TcpTransport::TcpTransport(QString host, quint16 port) : m_host(std::move(host)), m_port(port) {}
TcpTransport::~TcpTransport() = default;

bool TcpTransport::open(int timeoutMs)
{
    // Reopening starts from a fresh socket, with no failure or text left from the last try.
    close();
    m_failure = Failure::None;
    m_error.clear();
    m_socket = std::make_unique<QTcpSocket>();
    m_socket->connectToHost(m_host, m_port);
    if (!m_socket->waitForConnected(timeoutMs)) {
        // Error code and text are read before fail() runs, since its close() destroys the socket.
        const auto err = m_socket->error();
        const QString where = QStringLiteral("%1:%2").arg(m_host).arg(m_port);
        if (err == QAbstractSocket::ConnectionRefusedError)
            return fail(Failure::NothingThere, QStringLiteral("Unter %1 wartet kein Baustein-Server.").arg(where));
        if (err == QAbstractSocket::HostNotFoundError)
            return fail(Failure::NothingThere, QStringLiteral("Den Rechner %1 gibt es nicht.").arg(m_host));
        if (err == QAbstractSocket::SocketTimeoutError)
            return fail(Failure::NothingThere, QStringLiteral("Der Baustein-Server unter %1 meldet sich nicht.").arg(where));
        return fail(Failure::Other, QStringLiteral("Die Verbindung zu %1 ist gescheitert: %2")
                                        .arg(where, m_socket->errorString()));
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

void TcpTransport::close()
{
    if (m_socket) {
        // abort() drops unsent bytes at once instead of waiting for them to go out.
        m_socket->abort();
        m_socket.reset();
    }
}

bool TcpTransport::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

QIODevice* TcpTransport::device() const { return m_socket.get(); }
QString TcpTransport::describe() const { return QStringLiteral("%1:%2").arg(m_host).arg(m_port); }

bool isLoopbackHost(const QString& host)
{
    return QHostAddress(host).isLoopback() || host == QLatin1String("localhost");
}

bool TcpTransport::isLoopback() const { return isLoopbackHost(m_host); }

bool TcpTransport::broken() const
{
    return !m_socket || m_socket->state() != QAbstractSocket::ConnectedState;
}

} // namespace dravik::link
