#include "link/Transport.h"

#include "common/SystemError.h"
#include "link/SocketDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSerialPort>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dravik::link {

bool Transport::fail(Failure f, QString text)
{
    m_failure = f;
    m_error = std::move(text);
    close();
    return false;
}

bool Transport::write(const QByteArray& bytes, int timeoutMs)
{
    QIODevice* dev = device();
    if (!isOpen() || !dev)
        return false;
    if (dev->write(bytes) != bytes.size()) {
        close();
        return false;
    }
    QElapsedTimer t;
    t.start();
    while (dev->bytesToWrite() > 0) {
        const int left = timeoutMs - static_cast<int>(t.elapsed());
        if (left <= 0 || !dev->waitForBytesWritten(left)) {
            if (broken())
                close();
            return false;
        }
    }
    return true;
}

QByteArray Transport::read(int timeoutMs)
{
    QIODevice* dev = device();
    if (!isOpen() || !dev)
        return {};
    // Without an event loop the device fills only inside a wait; a zero wait polls.
    if (dev->bytesAvailable() == 0)
        dev->waitForReadyRead(std::max(timeoutMs, 0));
    QByteArray got = dev->readAll();
    if (got.isEmpty() && broken())
        close();
    return got;
}

// --- local socket -------------------------------------------------------------

namespace {
using Deadline = std::chrono::steady_clock::time_point;

Deadline deadlineIn(int ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0)); }

int msLeft(Deadline d)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(d - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

// Waits until fd is ready for `events` or the deadline passes; false on timeout. Signals do not cut it short.
bool waitFor(int fd, short events, Deadline deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, msLeft(deadline));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}
} // namespace

LocalSocketTransport::LocalSocketTransport(QString path) : m_path(std::move(path)) {}
LocalSocketTransport::~LocalSocketTransport() { close(); }

bool LocalSocketTransport::open(int timeoutMs)
{
    close();
    m_failure = Failure::None;
    m_error.clear();
    if (m_path.isEmpty())
        return fail(Failure::Other, QStringLiteral("Für die Verbindung zum Baustein ist kein Socket angegeben."));
    // A bare name lives in the temporary folder, as the server's local listener puts it.
    const QString path = QDir::isAbsolutePath(m_path) ? m_path : QDir(QDir::tempPath()).filePath(m_path);
    const QString dir = QFileInfo(path).absolutePath();
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(defaultSocketPath()).absoluteFilePath()) {
        QString why;
        if (!prepareSocketDir(dir, &why))
            return fail(Failure::Other, why);
    }
    sockaddr_un addr;
    if (!unixAddress(path, &addr))
        return fail(Failure::Other, QStringLiteral("Der Pfad des Sockets %1 ist zu lang.").arg(m_path));
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0)
        return fail(Failure::Other, QStringLiteral("Für die Verbindung zum Baustein gibt es keinen Socket: %1")
                                        .arg(dravik::systemErrorText(errno)));
    const Deadline deadline = deadlineIn(timeoutMs);
    int rc = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    // A listener whose queue is full answers EAGAIN: try again until the time is up.
    while (rc != 0 && errno == EAGAIN && msLeft(deadline) > 0) {
        ::usleep(1000);
        rc = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    }
    if (rc != 0) {
        const int err = errno;
        if (err == ENOENT || err == ECONNREFUSED || err == ENOTDIR)
            return fail(Failure::NothingThere, QStringLiteral("An %1 wartet kein Baustein-Server.").arg(m_path));
        if (err == EACCES || err == EPERM)
            return fail(Failure::AccessDenied, QStringLiteral("Kein Zugriff auf den Baustein-Server an %1.").arg(m_path));
        if (err == EAGAIN)
            return fail(Failure::NothingThere, QStringLiteral("Der Baustein-Server an %1 meldet sich nicht.").arg(m_path));
        return fail(Failure::Other, QStringLiteral("Die Verbindung zum Baustein-Server an %1 ist gescheitert: %2")
                                        .arg(m_path, dravik::systemErrorText(err)));
    }
    // The folder check guards the default place; this guards every place.
    const long uid = peerUid(m_fd);
    if (uid >= 0 && uid != static_cast<long>(::getuid()) && uid != 0)
        return fail(Failure::WrongPeer,
                    QStringLiteral("Der Baustein-Server an %1 gehört einem anderen Benutzer; die Verbindung wird "
                                   "nicht aufgenommen.")
                        .arg(m_path));
    return true;
}

void LocalSocketTransport::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool LocalSocketTransport::isOpen() const { return m_fd >= 0; }
QString LocalSocketTransport::describe() const { return m_path; }

bool LocalSocketTransport::write(const QByteArray& bytes, int timeoutMs)
{
    if (m_fd < 0)
        return false;
    const Deadline deadline = deadlineIn(timeoutMs);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && waitFor(m_fd, POLLOUT, deadline))
            continue;
        if (n < 0 && errno != EAGAIN)
            close();  // the far end is gone
        return false;
    }
    return true;
}

QByteArray LocalSocketTransport::read(int timeoutMs)
{
    if (m_fd < 0)
        return {};
    char buf[4096];
    // Waiting, the answer is rarely there yet: wait first, then take it in one read.
    if (timeoutMs > 0 && !waitFor(m_fd, POLLIN, deadlineIn(timeoutMs)))
        return {};
    const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    if (n > 0)
        return QByteArray(buf, n);
    if (n == 0 || (errno != EAGAIN && errno != EINTR))
        close();  // end of stream, or the connection broke
    return {};
}

// --- serial line --------------------------------------------------------------

QString serialAccessDeniedText(const QString& device)
{
    QString group = QStringLiteral("dialout");
    struct stat st {};
    const bool known = ::stat(QFile::encodeName(device).constData(), &st) == 0;
    if (known)
        if (const struct group* g = ::getgrgid(st.st_gid))
            group = QString::fromLocal8Bit(g->gr_name);
    // Joining the group helps only where the group may read and write.
    if (known && (st.st_mode & 060) != 060)
        return QStringLiteral("Kein Zugriff auf die serielle Schnittstelle %1: sie ist nur für ihren Besitzer "
                              "freigegeben (Rechte %2). Der Verwalter muss sie für eine Gruppe wie „dialout“ "
                              "freigeben; dann dieser Gruppe beitreten und sich ab- und wieder anmelden.")
            .arg(device)
            .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0'));
    return QStringLiteral("Kein Zugriff auf die serielle Schnittstelle %1. Der Benutzer muss der Gruppe „%2“ "
                          "angehören, der das Gerät gehört (zum Beispiel: sudo usermod -aG %2 $USER), und sich "
                          "danach ab- und wieder anmelden.")
        .arg(device, group);
}

SerialTransport::SerialTransport(SerialOptions options) : m_options(std::move(options)) {}
SerialTransport::~SerialTransport() = default;

bool SerialTransport::open(int timeoutMs)
{
    Q_UNUSED(timeoutMs);  // opening a tty does not wait for the far end
    close();
    m_failure = Failure::None;
    m_error.clear();
    const QString& dev = m_options.device;
    const QByteArray native = QFile::encodeName(dev);
    if (dev.isEmpty() || !QFileInfo::exists(dev))
        return fail(Failure::NothingThere,
                    QStringLiteral("Die serielle Schnittstelle %1 gibt es nicht. Ist der Baustein angeschlossen?")
                        .arg(dev));
    if (::access(native.constData(), R_OK | W_OK) != 0 && errno == EACCES)
        return fail(Failure::AccessDenied, serialAccessDeniedText(dev));

    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(dev);
    if (!m_port->open(QIODevice::ReadWrite)) {
        const QString detail = dravik::systemErrorText(errno);
        const auto err = m_port->error();
        if (err == QSerialPort::DeviceNotFoundError)
            return fail(Failure::NothingThere,
                        QStringLiteral("Die serielle Schnittstelle %1 gibt es nicht. Ist der Baustein angeschlossen?")
                            .arg(dev));
        // Access was checked above, so a refusal now means the port is locked or in use.
        if (err == QSerialPort::PermissionError)
            return fail(Failure::Busy,
                        QStringLiteral("Die serielle Schnittstelle %1 wird von einem anderen Programm benutzt.")
                            .arg(dev));
        return fail(Failure::Other,
                    QStringLiteral("Die serielle Schnittstelle %1 lässt sich nicht öffnen: %2").arg(dev, detail));
    }
    errno = 0;
    const bool ok = m_port->setBaudRate(m_options.baud) && m_port->setDataBits(QSerialPort::Data8) &&
                    m_port->setParity(QSerialPort::NoParity) && m_port->setStopBits(QSerialPort::OneStop) &&
                    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok)
        return fail(Failure::Other, QStringLiteral("Die serielle Schnittstelle %1 lässt sich nicht auf %2 Baud "
                                                   "einstellen: %3")
                                        .arg(dev)
                                        .arg(m_options.baud)
                                        .arg(errno != 0 ? dravik::systemErrorText(errno) : QStringLiteral("die Schnittstelle lehnt es ab")));
    return true;
}

void SerialTransport::close()
{
    if (m_port) {
        m_port->close();
        m_port.reset();
    }
}

bool SerialTransport::isOpen() const { return m_port && m_port->isOpen(); }
QIODevice* SerialTransport::device() const { return m_port.get(); }
QString SerialTransport::describe() const { return m_options.device; }

bool SerialTransport::broken() const
{
    if (!m_port)
        return true;
    const auto err = m_port->error();
    return err == QSerialPort::ReadError || err == QSerialPort::ResourceError || err == QSerialPort::WriteError;
}

// --- TCP ----------------------------------------------------------------------

TcpTransport::TcpTransport(QString host, quint16 port) : m_host(std::move(host)), m_port(port) {}
TcpTransport::~TcpTransport() = default;

bool TcpTransport::open(int timeoutMs)
{
    close();
    m_failure = Failure::None;
    m_error.clear();
    m_socket = std::make_unique<QTcpSocket>();
    m_socket->connectToHost(m_host, m_port);
    if (!m_socket->waitForConnected(timeoutMs)) {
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
