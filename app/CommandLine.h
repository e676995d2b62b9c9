#pragma once
// The program's command line. The window takes no arguments; only --help and
// --version are answered, before anything of the window or the display exists,
// and the start-up benchmark's hidden --quit-after-first-paint is taken. Qt's
// standard options (-platform, -display, -style...) are let through to Qt.

#include <QStringList>

#include <optional>

namespace app {

class CommandLine final {
public:
    struct Options {
        bool quitAfterFirstPaint = false;   // hidden: for bench/
    };

    // The exit code when the arguments end the program (help, version, a usage
    // error), after printing what they ask for; nothing when the window is to
    // open, with the options in *options.
    static std::optional<int> handle(const QStringList& arguments, Options* options);

    static QString helpText();
    static QString versionText();
};

} // namespace app
