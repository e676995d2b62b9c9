/*
 * Writes a file through QSaveFile, so the target is replaced only once everything has been
 * written. Obvious obstacles are looked for first, to give a clearer reason than the system would.
 */
#include "FileOut.h"

#include "common/SystemError.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

namespace brickSim::run {

dravik::Result<> writeWhole(const QString& path, const QByteArray& bytes, const QString& what)
{
    // A short write counts as a failure, not just an error return.
    return writeWhole(path, [&](QIODevice& out) { return out.write(bytes) == bytes.size(); }, what);
}

dravik::Result<> writeWhole(const QString& path, const std::function<bool(QIODevice&)>& produce, const QString& what)
{
    const QFileInfo info(path);
    QString why;
    if (path.isEmpty())
        why = QStringLiteral("es ist kein Dateiname angegeben");
    else if (info.isDir())
        why = QStringLiteral("dort liegt ein Ordner");
    else if (info.exists() && (!info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner)))
        why = QStringLiteral("die Datei ist schreibgeschützt");
    if (why.isEmpty()) {
        QSaveFile file(path);
        // The system's reason in German words: errno as the failing step left it.
        errno = 0;
        // The order matters: commit() is reached only if produce() succeeded, and without it the
        // temporary file is dropped and the old one stays.
        if (file.open(QIODevice::WriteOnly) && produce(file) && file.commit())
            return dravik::success();
        why = dravik::fileErrorText(file.error(), errno);
    }
    return dravik::Result<>::failure(QStringLiteral("%1 „%2“ lässt sich nicht schreiben: %3.").arg(what, path, why));
}

} // namespace brickSim::run
