#pragma once
// The program's command line. The window takes no arguments; only --help and
// --version are answered, before anything of the window or the display exists.

#include <QStringList>

#include <optional>

namespace app {

class CommandLine final {
public:
    // The exit code when the arguments end the program (help, version, a usage
    // error), after printing what they ask for; nothing when the window is to open.
    static std::optional<int> handle(const QStringList& arguments);

    static QString helpText();
    static QString versionText();
};

} // namespace app
