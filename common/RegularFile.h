#pragma once
// Reads a file that must be a regular file of a sane size (a scene, a state
// file, a settings file, a key): opened without blocking, so a FIFO, a device,
// a folder or a socket in its place is refused at once instead of hanging or
// reading without end; and, where a link may not be followed, opened with
// O_NOFOLLOW. Reasons are German and read after "ist" ("… ist ein Ordner, keine
// gewöhnliche Datei"); a file that is not there fails without one (`missing`).

#include "common/Result.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace dravik {

enum class FollowLinks : bool { No = false, Yes = true };
enum class Content : bool {
    Bytes = false,
    Text = true,  // a byte-order mark (U+FEFF) anywhere is refused, as on the link
};

struct FileContents {
    QByteArray bytes;
    uid_t owner = 0;   // from the open file itself
    mode_t mode = 0;
    // On a failure, which one; the description of any other refusal says why.
    bool missing = false;
    bool tooBig = false;
};

Result<FileContents> readRegularFile(const QString& path, qint64 maxBytes, FollowLinks follow,
                                     Content content = Content::Bytes);

// Words for a size, as the reasons use them ("4096 Bytes").
QString byteCount(qint64 bytes);

} // namespace dravik
