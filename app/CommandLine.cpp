/*
 * Walks the arguments from left to right and decides whether the program ends at once or goes on
 * to its window. An argument with a leading dash is first looked up among Qt's options and skipped
 * there, with its value if it has one; only what is left is compared with the program's own
 * options. The first help, version or faulty argument settles the result, and nothing after it is
 * looked at. Exit code 0 goes with text on standard output, 2 with a message on standard error.
 */
#include "CommandLine.h"

#include <QTextStream>

namespace app {

QString CommandLine::helpText()
{
    return QStringLiteral(
        "Aufruf: dravik [OPTION]\n"
        "Fernsteuerung für ein Fahrzeug mit programmierbarem Baustein: ein Fenster zum\n"
        "Fahren, für Klänge, Batterie, Motorleistung und die sechs Fahrprogramme.\n"
        "\n"
        "Optionen:\n"
        "  -h, --help     diese Hilfe ausgeben und beenden\n"
        "      --version  die Versionsnummer ausgeben und beenden\n"
        "\n"
        "Dazu nimmt dravik die Standardoptionen von Qt an, etwa -platform, -display,\n"
        "-style, -reverse und -qwindowgeometry.\n"
        "\n"
        "Ohne Option öffnet dravik sein Fenster. Welchen Baustein es steuert, steht in\n"
        "~/.config/Dravik/brick.conf; ohne diese Datei startet es den virtuellen\n"
        "Baustein brick-sim. Mehr in dravik(1).\n");
}

QString CommandLine::versionText()
{
    return QStringLiteral("dravik %1\n").arg(QStringLiteral(DRAVIK_VERSION));
}

namespace {

// Qt's own options, which QApplication takes out of the arguments itself; given
// with one dash or two, and those with a value as the next argument.
struct QtOption {
    const char* name;
    bool hasValue;
};

// Names stand without dashes and are compared whole. A wrong hasValue would make handle() swallow
// the next argument, or report the option's value as an unexpected argument.
constexpr QtOption kQtOptions[] = {
    {"platform", true}, {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"display", true},  {"qwindowgeometry", true},    {"geometry", true},      {"qwindowicon", true},
    {"icon", true},     {"qwindowtitle", true},       {"title", true},         {"session", true},
    {"name", true},     {"style", true},              {"stylesheet", true},    {"reverse", false},
    {"widgetcount", false}, {"testability", false},   {"nograb", false},       {"dograb", false},
    {"sync", false},
};

// The Qt option an argument names, if any; "-style=Fusion" and "-qmljsdebugger=..." carry their value.
const QtOption* qtOption(const QString& argument, bool* valueJoined)
{
    // "-style" and "--style" both become "style"; a lone "-" leaves an empty name, which matches
    // no entry.
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    *valueJoined = false;
    if (name.startsWith(QLatin1String("qmljsdebugger="))) {
        // Static, because the caller uses the pointer after this function has returned.
        static constexpr QtOption debugger{"qmljsdebugger", true};
        *valueJoined = true;
        return &debugger;
    }
    // Only these two are cut at the equals sign: "-style=Fusion" is looked up as "style", while
    // "-platform=xcb" stays whole and finds no entry.
    if (name.startsWith(QLatin1String("style=")) || name.startsWith(QLatin1String("stylesheet="))) {
        *valueJoined = true;
        name = name.section(QLatin1Char('='), 0, 0);
    }
    for (const QtOption& o : kQtOptions)
        if (name == QLatin1String(o.name))
            return &o;
    return nullptr;
}

} // namespace

std::optional<int> CommandLine::handle(const QStringList& arguments, Options* options)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList given = arguments.mid(1);
    for (int i = 0; i < given.size(); ++i) {
        const QString& argument = given[i];
        bool valueJoined = false;
        if (const QtOption* qt = argument.startsWith(QLatin1Char('-')) ? qtOption(argument, &valueJoined) : nullptr) {
            // The increment runs only for a separate value, and steps over it: with "-platform
            // xcb" i goes from 0 to 1 here and the loop moves on to 2. The value is not examined,
            // so "-title --help" prints no help. As the last argument, "-platform" has nothing to
            // take and is a usage error.
            if (qt->hasValue && !valueJoined && ++i >= given.size()) {
                err << QStringLiteral("dravik: die Option „%1“ braucht einen Wert\n").arg(argument);
                err << QStringLiteral("Aufruf: dravik [--help | --version]\n");
                return 2;
            }
            continue;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            out << helpText();
            return 0;
        }
        if (argument == QLatin1String("--version")) {
            out << versionText();
            return 0;
        }
        if (argument == QLatin1String("--quit-after-first-paint")) {
            // Only noted; the loop goes on, so a later --help still ends the program.
            options->quitAfterFirstPaint = true;
            continue;
        }
        if (argument.startsWith(QLatin1Char('-')))
            err << QStringLiteral("dravik: unbekannte Option „%1“\n").arg(argument);
        else
            err << QStringLiteral("dravik: unerwartetes Argument „%1“\n").arg(argument);
        err << QStringLiteral("Aufruf: dravik [--help | --version]\n");
        return 2;
    }
    return std::nullopt;
}

} // namespace app
