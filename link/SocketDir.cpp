/*
 * Picks the folder and path of the local socket, prepares and checks the folder, packs a path into
 * a socket address and asks the kernel who is at the far end. The functions share no state, so the
 * caller sets the order: prepareSocketDir() belongs before a socket is made in the folder,
 * peerUid() after a connection exists.
 */
#include "link/SocketDir.h"

#include "common/SystemError.h"
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dravik::link {

QString defaultSocketDir()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // A variable that is set but empty counts as unset; user 1000 then gets /tmp/dravik-1000.
    if (!runtime.isEmpty())
        return QFile::decodeName(runtime) + QStringLiteral("/dravik");
    return QStringLiteral("/tmp/dravik-%1").arg(::getuid());
}

QString defaultSocketPath()
{
    return defaultSocketDir() + QStringLiteral("/brick.sock");
}

dravik::Result<> prepareSocketDir(const QString& dir)
{
    using Why = dravik::Result<>;
    const QByteArray path = QFile::encodeName(dir);
    // EEXIST is no failure: a folder from an earlier run goes on to the same checks as a new one.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return Why::failure(QStringLiteral("Der Ordner %1 für die Verbindung zum Baustein lässt sich nicht anlegen: %2.")
                                .arg(dir, dravik::systemErrorText(errno)));
    struct stat st {};
    // lstat() looks at a link itself, so a link to a folder fails S_ISDIR here; stat() would
    // follow it and let it pass.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Why::failure(
            QStringLiteral("%1 ist kein Ordner; die Verbindung zum Baustein wird dort nicht eingerichtet.").arg(dir));
    if (st.st_uid != ::getuid())
        return Why::failure(QStringLiteral("Der Ordner %1 gehört einem anderen Benutzer; die Verbindung zum Baustein wird "
                                           "dort nicht eingerichtet. Bitte den Ordner entfernen.")
                                .arg(dir));
    // 077 covers the bits of group and others: mode 0755 leaves 055 and is refused, 0700 leaves 0.
    if ((st.st_mode & 077) != 0)
        return Why::failure(QStringLiteral("Der Ordner %1 ist für andere Benutzer zugänglich (Rechte %2); die Verbindung "
                                           "zum Baustein wird dort nicht eingerichtet. Bitte mit „chmod 700“ schließen.")
                                .arg(dir)
                                .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0')));
    return dravik::success();
}

bool unixAddress(const QString& path, sockaddr_un* addr)
{
    const QByteArray native = QFile::encodeName(path);
    *addr = sockaddr_un{};
    addr->sun_family = AF_UNIX;
    // A length equal to sizeof sun_path is refused too, because the zero after the path needs the
    // last byte; clearing *addr has already put it there.
    if (native.isEmpty() || native.size() >= static_cast<qsizetype>(sizeof addr->sun_path))
        return false;
    std::memcpy(addr->sun_path, native.constData(), static_cast<std::size_t>(native.size()));
    return true;
}

long peerUid(long long socketDescriptor)
{
#ifdef SO_PEERCRED
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0)
        return static_cast<long>(cred.uid);
#else
    Q_UNUSED(socketDescriptor);
#endif
    return -1;
}

} // namespace dravik::link
