/*
 * Sets up the surroundings of link tests: a private runtime folder, a probe for listening servers
 * and a serial bridge. The bridge's thread copies bytes between two pty masters until the
 * destructor stops it.
 */
#include "LinkFixture.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace linktest {

RuntimeFolder::RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path())); }

QString RuntimeFolder::testPath(const QString& stem, const QString& suffix) const
{
    // Stem "s" in the second test gives "s2.sock" with the default suffix.
    return m_dir.filePath(stem + QString::number(m_test) + suffix);
}

bool waitListening(const QString& path, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QLocalSocket s;
        s.connectToServer(path);
        if (s.waitForConnected(100))
            return true;
        QThread::msleep(20);
    }
    return false;
}

namespace {
bool openRawPty(int* master, int* slave, QString* name)
{
    char buf[128] = {};
    if (::openpty(master, slave, buf, nullptr, nullptr) != 0)
        return false;
    // Raw mode keeps the terminal layer from echoing or translating bytes of the binary frames.
    struct termios tio {};
    ::tcgetattr(*master, &tio);
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B115200);
    ::tcsetattr(*master, TCSANOW, &tio);
    *name = QString::fromLocal8Bit(buf);
    return true;
}
} // namespace

PtyBridge::PtyBridge()
{
    m_ok = openRawPty(&m_masterA, &m_slaveA, &m_nameA) && openRawPty(&m_masterB, &m_slaveB, &m_nameB);
    if (m_ok)
        m_thread = std::thread([this] { pump(); });
}

PtyBridge::~PtyBridge()
{
    m_stop = true;
    // The thread must end before the descriptors it polls are closed; it was not started if
    // opening a pty failed.
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : {m_masterA, m_slaveA, m_masterB, m_slaveB})
        if (fd >= 0)
            ::close(fd);
}

void PtyBridge::pump()
{
    char buf[4096];
    while (!m_stop) {
        struct pollfd fds[2] = {{m_masterA, POLLIN, 0}, {m_masterB, POLLIN, 0}};
        // The 10 ms timeout lets the loop notice m_stop on an idle line.
        if (::poll(fds, 2, 10) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            // While cut, bytes are still read but discarded, so none turn up late once the line is
            // restored.
            if (n > 0 && !m_cut)
                [[maybe_unused]] const auto w = ::write(i == 0 ? m_masterB : m_masterA, buf, static_cast<size_t>(n));
        }
    }
}

} // namespace linktest
