/*
 * Reads or creates the hex key file tcp.key in the default socket folder. Client and server share
 * readKeyFile, which accepts only a non-empty file owned by the current user with no rights for
 * others. The client stops there and gets nothing when a check fails. The server prepares the
 * folder first, keeps a key that exists, and otherwise writes a new one under a temporary name and
 * links it into place, or takes over the key of a process that linked first.
 */
#include "link/LocalKey.h"

#include "common/RegularFile.h"
#include "common/SystemError.h"
#include "link/Bodies.h"
#include "link/SocketDir.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dravik::link {

namespace {
constexpr int kKeyBytes = 32;  // random bytes; the file holds them as hex text

QString systemError() { return dravik::systemErrorText(errno); }

// The file's key, or why it cannot be used. Never through a link, never from a FIFO.
std::optional<QByteArray> readKeyFile(const QString& path, QString* why)
{
    const dravik::Result<dravik::FileContents> read = dravik::readRegularFile(path, kMaxKey, dravik::FollowLinks::No);
    const dravik::FileContents& file = read.value;
    // The first reason that applies wins, and owner and mode are looked at only after a read that
    // succeeded. Mode 0640 gives 0640 & 077 = 040 and is refused; 0600 gives 0 and passes.
    if (file.missing)
        *why = QStringLiteral("sie fehlt");
    else if (!read.ok())
        *why = QStringLiteral("sie ist %1").arg(read.description);
    else if (file.owner != ::getuid())
        *why = QStringLiteral("sie gehört nicht diesem Benutzer");
    else if ((file.mode & 077) != 0)
        *why = QStringLiteral("sie ist für andere lesbar");
    else if (file.bytes.isEmpty())
        *why = QStringLiteral("sie enthält keinen Schlüssel");
    // An empty text means no check failed, so callers must pass why in empty.
    if (!why->isEmpty())
        return std::nullopt;
    return file.bytes;
}
} // namespace

QString localKeyPath() { return defaultSocketDir() + QStringLiteral("/tcp.key"); }

std::optional<QByteArray> clientLocalKey()
{
    QString why;
    return readKeyFile(localKeyPath(), &why);
}

dravik::Result<QByteArray> serverLocalKey()
{
    using Key = dravik::Result<QByteArray>;
    const QString path = localKeyPath();
    if (const auto ready = prepareSocketDir(defaultSocketDir()); !ready.ok())
        return ready.as<QByteArray>();
    const auto unusable = [&](const QString& why) {
        return Key::failure(QStringLiteral("Die Schlüsseldatei %1 ist nicht zu gebrauchen (%2); bitte entfernen.").arg(path, why));
    };
    QString why;
    // exists() follows links and is false for a dangling one; isSymLink() catches that case.
    if (QFile::exists(path) || QFileInfo(path).isSymLink()) {
        if (auto key = readKeyFile(path, &why))
            return Key::of(*key);
        return unusable(why);
    }
    // Eight 32-bit values give the 32 bytes, which toHex() turns into 64 characters.
    std::array<quint32, kKeyBytes / 4> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QByteArray key = QByteArray(reinterpret_cast<const char*>(random.data()), kKeyBytes).toHex();
    // Written in full under a temporary name, then linked into place: nobody reads half a
    // key, and a server that got there first keeps its key.
    QByteArray tmp = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0)
        return Key::failure(QStringLiteral("Die Schlüsseldatei %1 lässt sich nicht anlegen: %2.").arg(path, systemError()));
    const bool written = ::write(fd, key.constData(), static_cast<size_t>(key.size())) == key.size() && ::fsync(fd) == 0;
    ::close(fd);
    // link() fails with EEXIST where the name is taken, while a rename would replace the other
    // server's key.
    const bool linked = written && ::link(tmp.constData(), QFile::encodeName(path).constData()) == 0;
    // Kept before unlink() can change errno; the EEXIST test and the message depend on it.
    const int linkErrno = errno;
    ::unlink(tmp.constData());
    if (linked)
        return Key::of(key);
    if (written && linkErrno == EEXIST) {
        if (auto theirs = readKeyFile(path, &why))
            return Key::of(*theirs);
        return unusable(why);
    }
    errno = linkErrno;
    return Key::failure(QStringLiteral("Die Schlüsseldatei %1 lässt sich nicht anlegen: %2.").arg(path, systemError()));
}

} // namespace dravik::link
