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

std::optional<int> CommandLine::handle(const QStringList& arguments)
{
    if (arguments.size() <= 1)
        return std::nullopt;
    const QString& first = arguments.at(1);
    QTextStream out(stdout);
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        out << helpText();
        return 0;
    }
    if (first == QLatin1String("--version")) {
        out << versionText();
        return 0;
    }
    QTextStream err(stderr);
    if (first.startsWith(QLatin1Char('-')))
        err << QStringLiteral("dravik: unbekannte Option „%1“\n").arg(first);
    else
        err << QStringLiteral("dravik: unerwartetes Argument „%1“\n").arg(first);
    err << QStringLiteral("Aufruf: dravik [--help | --version]\n");
    return 2;
}

} // namespace app
