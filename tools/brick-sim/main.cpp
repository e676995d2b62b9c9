// brick-sim: a virtual brick in a simulated world, served over the link, with
// a window onto the world where there is a display (none with --headless);
// or, with --query, the state of a running one printed as JSON.

#include "ServerConfig.h"
#include "SignalQuit.h"
#include "SimServer.h"

#include "common/QtTranslations.h"
#include "common/WindowFrame.h"
#include "link/Observer.h"

#include <QCoreApplication>
#include <QTextStream>

#ifdef BRICK_SIM_WINDOW
#include "SimWindow.h"

#include <QApplication>
#include <QIcon>
#endif

namespace {

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

// Qt picks a platform from these; without any there is nothing to show a window on.
bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

int query(const brickSim::ServerConfig& config)
{
    QString error;
    dravik::link::LocalSocketTransport transport(config.socketPath);
    const auto state = dravik::link::observeState(transport, 1000, &error);
    if (!state) {
        err() << "brick-sim: " << error << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << QString::fromUtf8(*state) << Qt::endl;
    return 0;
}

int serve(QCoreApplication& app, const brickSim::ServerConfig& config, bool window)
{
    QCoreApplication::setApplicationName(QStringLiteral("brick-sim"));
    dravik::installQtGermanTranslations(app);
    QString error;
    QString sceneError;
    const auto server = window ? brickSim::SimServer::createOrDefault(config, &error, &sceneError)
                               : brickSim::SimServer::create(config, &error);
    // Queued: an end said before the loop runs (a serial line gone at once) still ends it.
    if (server)
        QObject::connect(server.get(), &brickSim::SimServer::finished, &app, &QCoreApplication::exit,
                         Qt::QueuedConnection);
    if (!server || !server->listen(&error)) {
        err() << "brick-sim: " << error << Qt::endl;
        return 1;
    }
    if (!sceneError.isEmpty())
        err() << "brick-sim: " << sceneError << Qt::endl;
    err() << "brick-sim: wartet an " << server->where() << Qt::endl;
    brickSim::quitOnSignals(app);
#ifdef BRICK_SIM_WINDOW
    std::unique_ptr<brickSim::SimWindow> shown;
    if (window) {
        shown = std::make_unique<brickSim::SimWindow>(
            brickSim::SimParts{server->world(), server->brick(), server->clock()}, server->sceneSource());
        const QString waiting = QObject::tr("wartet an %1").arg(server->where());
        shown->setLinkStatus(waiting);
        QObject::connect(&server->link(), &dravik::link::LinkServer::sessionStarted, shown.get(),
                         [w = shown.get()] { w->setLinkStatus(QObject::tr("verbunden")); });
        QObject::connect(&server->link(), &dravik::link::LinkServer::sessionEnded, shown.get(),
                         [w = shown.get(), waiting] { w->setLinkStatus(waiting); });
        // Beside Dravik's window when Dravik started this server; closing it quits the loop.
        const auto dravikFrame = dravik::parseWindowFrame(qgetenv(dravik::kWindowFrameVariable));
        shown->showBeside(dravikFrame.value_or(QRect()),
                          dravik::parseWindowControls(qgetenv(dravik::kWindowControlsVariable)));
        // A window on a screen is the user's: it does not vanish when Dravik has gone (with the
        // vehicle's trail in it), and closing it ends the server. Offscreen nobody sees it.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            server->setKeptUp(true);
        if (!sceneError.isEmpty())
            shown->showSceneError(sceneError);
    }
#else
    Q_UNUSED(window)
#endif
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    brickSim::ServerConfig config;
    QString error;
    if (!config.parse(arguments, &error)) {
        err() << "brick-sim: " << error << Qt::endl;
        return 2;
    }
    switch (config.mode) {
    case brickSim::Mode::Help:
    case brickSim::Mode::Version:
        QTextStream(stdout) << config.text;
        return 0;
    case brickSim::Mode::Query: {
        QCoreApplication app(argc, argv);
        return query(config);
    }
    default:
        break;
    }
#ifdef BRICK_SIM_WINDOW
    if (!config.headless && displayAvailable()) {
        // Qt aborts when no platform it is given can start (a DISPLAY whose server has gone):
        // offscreen comes last, and since a window there is seen by nobody, none is made.
        const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
        const bool offscreenAsked = asked.split(';').contains("offscreen");
        if (!offscreenAsked) {
            const QByteArray platforms = !asked.isEmpty()                             ? asked
                                         : qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? QByteArray("xcb")
                                                                                          : QByteArray("wayland;xcb");
            qputenv("QT_QPA_PLATFORM", platforms + ";offscreen");
        }
        QApplication app(argc, argv);
        QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/256.png")));
        QGuiApplication::setDesktopFileName(QStringLiteral("org.dravik.BrickSim"));
        const bool shown = offscreenAsked || QGuiApplication::platformName() != QLatin1String("offscreen");
        if (!shown)
            err() << "brick-sim: kein Bildschirm erreichbar; es geht ohne Fenster weiter." << Qt::endl;
        return serve(app, config, shown);
    }
#endif
    QCoreApplication app(argc, argv);
    return serve(app, config, false);
}
