/*
 * Checks that the server program can be run, then starts it detached with the socket path and the
 * idle limit as arguments.
 */
#include "link/ServerLauncher.h"

#include <QFileInfo>
#include <QProcess>

namespace dravik::link {

DetachedServerLauncher::DetachedServerLauncher(QString program, int idleExitS)
    : m_program(std::move(program)), m_idleExitS(idleExitS)
{
}

dravik::Result<> DetachedServerLauncher::launch(const QString& socketPath)
{
    // isFile() also turns down a folder, which can carry the executable bit too.
    const QFileInfo fi(m_program);
    if (!fi.isFile() || !fi.isExecutable())
        return Result<>::failure(
            QStringLiteral("Der Baustein-Server %1 ließ sich nicht starten: das Programm fehlt.").arg(m_program));
    // Passed as a list without a shell, so a path with spaces stays one argument.
    const QStringList args{QStringLiteral("--socket"), socketPath, QStringLiteral("--idle-exit"),
                           QString::number(m_idleExitS)};
    if (!QProcess::startDetached(m_program, args))
        return Result<>::failure(QStringLiteral("Der Baustein-Server %1 ließ sich nicht starten.").arg(m_program));
    return success();
}

} // namespace dravik::link
