#pragma once
// Where Dravik's parts lie relative to the running program: next to it in the
// build tree (bin/, bin/controls/), or in the installed layout (bin/dravik,
// lib/<multiarch>/dravik/controls/, libexec/dravik/), wherever the prefix is.

#include <QString>
#include <QStringList>

namespace dravik::install {

// The control plugin folders to search, the build tree's first.
QStringList controlFolders();

// A helper program of Dravik's (brick-sim): the installed one when the program
// runs from an installation, else the one next to it. The path may not exist;
// whoever starts it reports that.
QString helperProgram(const QString& name);

} // namespace dravik::install
