#include "desktop/InstallLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// DRAVIK_CONTROLS_FROM_BINDIR and DRAVIK_HELPERS_FROM_BINDIR come from the build's
// install directories, relative to the program's folder, so any prefix works.

namespace dravik::install {

namespace {
QString programFolder()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

QString under(const QString& folder, const char* relative)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + QLatin1String(relative));
}
} // namespace

QStringList controlFolders()
{
    const QString bin = programFolder();
    if (bin.isEmpty())
        return {};
    return {bin + QStringLiteral("/controls"), under(bin, DRAVIK_CONTROLS_FROM_BINDIR)};
}

QString helperProgram(const QString& name)
{
    const QString bin = programFolder();
    // The installed helper first: a program of the same name next to an installed
    // dravik (in /usr/bin, say) belongs to someone else.
    const QString installed = under(bin, DRAVIK_HELPERS_FROM_BINDIR) + QLatin1Char('/') + name;
    if (!bin.isEmpty() && QFileInfo(installed).isExecutable())
        return installed;
    return bin + QLatin1Char('/') + name;
}

} // namespace dravik::install
