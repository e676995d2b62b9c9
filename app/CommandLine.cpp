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
        "Ohne Option öffnet dravik sein Fenster. Welchen Baustein es steuert, steht in\n"
        "~/.config/Dravik/brick.conf; ohne diese Datei startet es den virtuellen\n"
        "Baustein brick-sim. Mehr in dravik(1).\n");
}

QString CommandLine::versionText()
{
    return QStringLiteral("dravik %1\n").arg(QStringLiteral(DRAVIK_VERSION));
}

std::optional<int> CommandLine::handle(const QStringList& arguments, Options* options)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            out << helpText();
            return 0;
        }
        if (argument == QLatin1String("--version")) {
            out << versionText();
            return 0;
        }
        if (argument == QLatin1String("--quit-after-first-paint")) {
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
