#include "link/SerialPeer.h"

#include "common/SystemError.h"

#include <QSerialPort>

#include <cerrno>
#include <poll.h>

namespace dravik::link {

namespace {
// Whether a serial port whose write failed is still there: a line that hung up or a
// device that went away says so on poll, a full line does not.
bool serialLineStillThere(QSerialPort* port)
{
    pollfd p{static_cast<int>(port->handle()), POLLOUT, 0};
    return ::poll(&p, 1, 0) >= 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}
} // namespace

SerialPeer::SerialPeer(QObject* parent) : QObject(parent) {}
SerialPeer::~SerialPeer() { close(); }

dravik::Result<> SerialPeer::open(const SerialOptions& options)
{
    close();
    m_transport = std::make_unique<SerialTransport>(options);
    if (!m_transport->open(0)) {
        const QString why = m_transport->lastError();
        m_transport.reset();
        return dravik::Result<>::failure(why);
    }
    auto* port = static_cast<QSerialPort*>(m_transport->device());
    connect(port, &QSerialPort::errorOccurred, this, [this, port](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::ReadError && e != QSerialPort::ResourceError && e != QSerialPort::WriteError)
            return;
        const int failedWith = errno;  // set by the call that failed, just before this signal
        if (e != QSerialPort::ReadError && serialLineStillThere(port)) {
            port->clear(QSerialPort::Output);
            port->clearError();
            return;
        }
        emit failed(dravik::systemErrorText(failedWith));
    });
    return dravik::success();
}

void SerialPeer::close()
{
    if (m_transport) {
        m_transport->close();
        m_transport.reset();
    }
}

QIODevice* SerialPeer::device() const { return m_transport ? m_transport->device() : nullptr; }

} // namespace dravik::link
