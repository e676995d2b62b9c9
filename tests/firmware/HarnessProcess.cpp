/*
 * Runs the harness as a child process, sends it text commands on stdin and gathers its stdout as
 * JSON objects, while SerialEnd talks to the firmware over the pty. start() must come first,
 * because it takes the first stdout line as the pty's path; what follows goes through readOut().
 * m_lines grows only when a method calls readOut(), and nothing is removed from it, so an index
 * from mark() stays valid for waitForLine(). The waits block with deadlines and need no event
 * loop.
 */
#include "HarnessProcess.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace avrtest {

HarnessProcess::~HarnessProcess() { stop(); }

bool HarnessProcess::start(const QString& firmware, const QStringList& options)
{
    m_proc.setProgram(QStringLiteral(AVR_HARNESS_PATH));
    m_proc.setArguments(QStringList(options) << firmware);
    m_proc.start();
    if (!m_proc.waitForStarted(5000)) {
        m_error = m_proc.errorString();
        return false;
    }
    QDeadlineTimer deadline(10000);
    // Waits for a whole line, since a chunk may end inside one. Slices of 100 ms let the loop end
    // soon after the harness exits.
    while (!m_proc.canReadLine() && !deadline.hasExpired() && m_proc.state() == QProcess::Running)
        m_proc.waitForReadyRead(100);
    if (!m_proc.canReadLine()) {
        m_error = QStringLiteral("no pty line; stderr: ") + QString::fromUtf8(m_proc.readAllStandardError());
        return false;
    }
    m_pty = QString::fromUtf8(m_proc.readLine()).trimmed();
    return true;
}

void HarnessProcess::command(const QString& line)
{
    m_proc.write((line + QLatin1Char('\n')).toUtf8());
    // Pushes the line out now; without an event loop it would stay in QProcess's buffer.
    m_proc.waitForBytesWritten(1000);
}

void HarnessProcess::stop()
{
    // Makes a second call harmless, such as the destructor's after a test has stopped the harness
    // itself.
    if (m_proc.state() == QProcess::NotRunning)
        return;
    command(QStringLiteral("quit"));
    if (!m_proc.waitForFinished(5000)) {
        m_proc.terminate();
        if (!m_proc.waitForFinished(5000))
            m_proc.kill();
    }
    readOut();
}

void HarnessProcess::readOut()
{
    m_partial += m_proc.readAllStandardOutput();
    m_stderr += m_proc.readAllStandardError();
    qsizetype nl;
    // Takes complete lines only; an unfinished tail stays in m_partial until the next read brings
    // its end. Lines that are not JSON objects are dropped and take no index.
    while ((nl = m_partial.indexOf('\n')) >= 0) {
        const QByteArray line = m_partial.left(nl);
        m_partial.remove(0, nl + 1);
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            m_lines.push_back(doc.object());
    }
}

const std::vector<QJsonObject>& HarnessProcess::lines()
{
    readOut();
    return m_lines;
}

QJsonObject HarnessProcess::waitForLine(const std::function<bool(const QJsonObject&)>& pred, int timeoutMs,
                                        std::size_t from)
{
    QDeadlineTimer deadline(timeoutMs);
    std::size_t seen = from;
    for (;;) {
        // Reads before looking at the deadline or the process state, so lines that came during the
        // last wait, or just before the harness ended, are still tested.
        readOut();
        for (; seen < m_lines.size(); ++seen)
            if (pred(m_lines[seen]))
                return m_lines[seen];
        if (deadline.hasExpired() || m_proc.state() != QProcess::Running)
            return {};
        m_proc.waitForReadyRead(20);
    }
}

qint64 HarnessProcess::nowUs()
{
    // The counter makes each word new (now1, now2), so a late answer to an earlier question cannot
    // match. The result is -1 if no answer comes.
    const QString word = QStringLiteral("now%1").arg(++m_asked);
    const std::size_t from = mark();
    command(QStringLiteral("say ") + word);
    const QJsonObject o = waitForLine([&](const QJsonObject& l) { return l.value("event") == word; }, 10000, from);
    return o.isEmpty() ? -1 : o.value("t").toInteger();
}

QByteArray HarnessProcess::errors()
{
    readOut();
    return m_stderr;
}

SerialEnd::~SerialEnd() { close(); }

bool SerialEnd::open(const QString& path)
{
    close();
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal. O_NONBLOCK makes reads
    // and writes return at once, so the loops below can keep their deadlines.
    m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0)
        return false;
    termios t{};
    tcgetattr(m_fd, &t);
    // Without raw mode the terminal layer would echo bytes, translate line ends and hold input
    // back until a newline.
    cfmakeraw(&t);
    cfsetspeed(&t, B115200);
    tcsetattr(m_fd, TCSANOW, &t);
    return true;
}

void SerialEnd::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void SerialEnd::write(const QByteArray& bytes)
{
    qsizetype done = 0;
    QDeadlineTimer deadline(10000);
    while (done < bytes.size() && !deadline.hasExpired()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else {
            // Reached when the pty takes nothing more for now: waits up to 10 ms for room, then
            // tries again from the first unsent byte.
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
    }
}

QByteArray SerialEnd::read(int count, int timeoutMs)
{
    QByteArray got;
    QDeadlineTimer deadline(timeoutMs);
    while (got.size() < count && !deadline.hasExpired()) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<qint64>(deadline.remainingTime(), 50))) > 0) {
            char buf[4096];
            // Asks for no more than is still missing, so later bytes stay in the pty for the next
            // read: with 3 of 4 bytes here, it asks for 1.
            const ssize_t n = ::read(m_fd, buf, std::min<size_t>(sizeof buf, static_cast<size_t>(count - got.size())));
            if (n > 0)
                got.append(buf, n);
        }
    }
    return got;
}

QByteArray SerialEnd::readUntil(const QByteArray& end, int timeoutMs)
{
    QByteArray got;
    QDeadlineTimer deadline(timeoutMs);
    // Goes byte by byte so that nothing after the end mark is consumed. When time runs out the
    // partial bytes are returned, so callers must check them.
    while (!got.endsWith(end) && !deadline.hasExpired())
        got += read(1, static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    return got;
}

QByteArray SerialEnd::drain(int timeoutMs)
{
    QByteArray got;
    QDeadlineTimer deadline(timeoutMs);
    // Lasts the full timeout even on a quiet line, so drain(30) also serves as a pause of 30 ms.
    while (!deadline.hasExpired())
        got += read(4096, static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    return got;
}

} // namespace avrtest
