/*
 * Reads a whole regular file up to a byte limit, or gives a reason in German why not. The file is
 * opened first, and its kind and size are then asked of the descriptor instead of the path, so
 * they describe the very file that is read. A missing or oversized file is also flagged in the
 * result's value, which lets a caller tell it from other failures. Once the open has succeeded,
 * each branch runs on to the single close at the end.
 */
#include "common/RegularFile.h"

#include "common/SystemError.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dravik {

namespace {
Result<FileContents> refused(const QString& reason)
{
    return Result<FileContents>::failure(reason);
}

QString notRegular(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("ein Ordner, keine gewöhnliche Datei");
    if (S_ISFIFO(mode))
        return QStringLiteral("eine benannte Pipe (FIFO), keine gewöhnliche Datei");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("ein Gerät, keine gewöhnliche Datei");
    if (S_ISSOCK(mode))
        return QStringLiteral("ein Socket, keine gewöhnliche Datei");
    return QStringLiteral("keine gewöhnliche Datei");
}

QString tooBig(qint64 maxBytes)
{
    return QStringLiteral("zu groß (höchstens %1)").arg(byteCount(maxBytes));
}
} // namespace

QString byteCount(qint64 bytes) { return QStringLiteral("%1 Bytes").arg(bytes); }

Result<FileContents> readRegularFile(const QString& path, qint64 maxBytes, FollowLinks follow, Content content)
{
    // Non-blocking: opening a FIFO would otherwise wait for a writer.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    // This concerns the last part of the path only; links among the parent folders are still
    // followed.
    if (follow == FollowLinks::No)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        // Saved at once, since later calls may overwrite errno.
        const int error = errno;
        if (error == ENOENT) {
            // The reason stays empty here; the flag alone says what happened.
            Result<FileContents> missing = Result<FileContents>::failure({});
            missing.value.missing = true;
            return missing;
        }
        // A loop of links gives ELOOP even when links are followed, so the wording depends on
        // follow as well.
        if (error == ELOOP && follow == FollowLinks::No)
            return refused(QStringLiteral("ein symbolischer Link; ihm wird hier nicht gefolgt"));
        return refused(QStringLiteral("nicht lesbar: %1").arg(systemErrorText(error)));
    }
    Result<FileContents> c;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        c = refused(QStringLiteral("nicht lesbar: %1").arg(systemErrorText(errno)));
    } else if (!S_ISREG(st.st_mode)) {
        c = refused(notRegular(st.st_mode));
    } else if (st.st_size > maxBytes) {
        c = refused(QStringLiteral("%1 groß; erlaubt sind höchstens %2")
                        .arg(byteCount(st.st_size), byteCount(maxBytes)));
        c.value.tooBig = true;
    } else {
        // Read to one byte past the limit: the file may have grown since fstat.
        QByteArray bytes(static_cast<qsizetype>(std::min<qint64>(st.st_size, maxBytes)) + 1, Qt::Uninitialized);
        qsizetype got = 0;
        for (;;) {
            // The buffer is full but the end not yet seen. With a limit of 100 and a file of 10
            // bytes at fstat, it starts at 11 and grows to 22, 44, 88 and 101; 101 bytes read
            // prove the file too big and end the loop.
            if (got == bytes.size()) {
                if (got > maxBytes)
                    break;
                bytes.resize(std::min<qsizetype>(bytes.size() * 2, static_cast<qsizetype>(maxBytes) + 1));
            }
            const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
            // A signal interrupted the call before it read anything, so it is simply repeated.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                c = refused(QStringLiteral("nicht lesbar: %1").arg(systemErrorText(errno)));
                break;
            }
            if (n == 0)
                break;
            got += n;
        }
        // After a read error c already holds the failure, and the partial bytes are dropped.
        if (c.ok()) {
            bytes.truncate(got);
            // Size is judged before content. The byte order mark is then searched for throughout
            // the text, not just at its start, and other content may contain it.
            if (got > maxBytes) {
                c = refused(tooBig(maxBytes));
                c.value.tooBig = true;
            }
            else if (content == Content::Text && bytes.contains("\xef\xbb\xbf"))
                c = refused(QStringLiteral("ein Text mit einem Byte-Order-Zeichen (U+FEFF); bitte ohne speichern"));
            else {
                c.value.bytes = std::move(bytes);
                c.value.owner = st.st_uid;
                c.value.mode = st.st_mode;
            }
        }
    }
    ::close(fd);
    return c;
}

} // namespace dravik
