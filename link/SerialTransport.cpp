/*
 * Opens and sets up a serial port and turns the ways this can fail into a reason the caller can
 * act on: no device, no access, port in use, or something else. The order of the checks carries
 * the meaning: existence first, then access rights, then the open itself, so a permission error
 * from the open can be read as a port in use. The class defines no reading or writing of its own
 * and hands out the port through device().
 */
#include "link/SerialTransport.h"

#include "common/SystemError.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPort>

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dravik::link {

QString serialAccessDeniedText(const QString& device)
{
    // Stays in the text when the device or its group cannot be looked up.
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
    // Reached when the group has both rights, as with 0660 (0660 & 060 = 060), or when stat()
    // failed. Mode 0640 gives 040 and takes the branch above, where width 4 in base 8 prints it as
    // 0640.
    return QStringLiteral("Kein Zugriff auf die serielle Schnittstelle %1. Der Benutzer muss der Gruppe „%2“ "
                          "angehören, der das Gerät gehört (zum Beispiel: sudo usermod -aG %2 $USER), und sich "
                          "danach ab- und wieder anmelden.")
        .arg(device, group);
}

SerialTransport::SerialTransport(SerialOptions options) : m_options(std::move(options)) {}
// Defined here because unique_ptr needs the complete QSerialPort to delete it, and the header only
// declares that class.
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
    // Errors other than EACCES are left to the open below, which reports them with its own reason.
    if (::access(native.constData(), R_OK | W_OK) != 0 && errno == EACCES)
        return fail(Failure::AccessDenied, serialAccessDeniedText(dev));

    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(dev);
    if (!m_port->open(QIODevice::ReadWrite)) {
        // Read before further calls can change errno; only the last message of this branch uses
        // it.
        const QString detail = dravik::systemErrorText(errno);
        const auto err = m_port->error();
        // The device can vanish between the check above and the open.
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
    // A setter may refuse without setting errno. Cleared first, it cannot show a stale reason, and
    // 0 selects the fixed text.
    errno = 0;
    // The chain stops at the first setter that fails, so later ones cannot overwrite its errno.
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

// The port is destroyed here, so a pointer from device() must not be kept past close() or a new
// open().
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
    // Only these three errors count as a lost line; a timeout, for example, does not.
    return err == QSerialPort::ReadError || err == QSerialPort::ResourceError || err == QSerialPort::WriteError;
}

} // namespace dravik::link
