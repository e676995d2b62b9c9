// brick-sim: a virtual brick in a simulated world, served over the link, with
// a window onto the world where there is a display (none with --headless);
// or, with --query, the state of a running one printed as JSON.

#include "ServerConfig.h"
#include "SignalQuit.h"
#include "SimServer.h"

#include "RunBatch.h"
#include "RunLog.h"
#include "FileOut.h"
#include "Replay.h"
#include "StateFile.h"
#include "TimeSeries.h"
#include "TrailPicture.h"
#include "WorldState.h"
#include "common/QtTranslations.h"
#include "desktop/WindowFrame.h"
#include "link/LocalSocketTransport.h"
#include "link/Observer.h"
#include "world/Scenes.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoreApplication>
#include <QTextStream>

#ifdef BRICK_SIM_WINDOW
#include "SimWindow.h"

#include "ReplayWindow.h"
#include "RunControls.h"
#include "ScenePdf.h"
#include "TrailPng.h"

#include <QApplication>
#include <QIcon>
#endif

namespace {

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

#ifdef BRICK_SIM_WINDOW
// Qt picks a platform from these; without any there is nothing to show a window on.
bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}
#endif

int query(const brickSim::ServerConfig& config)
{
    dravik::link::LocalSocketTransport transport(config.socketPath);
    const auto state = dravik::link::observeState(transport, 1000);
    if (!state.ok()) {
        err() << "brick-sim: " << state.description << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << QString::fromUtf8(state.value) << Qt::endl;
    return 0;
}

// --replay: the log played to its end, then its exports written; with none asked for,
// the final state printed as the state query's "world" object.
int replayHeadless(const brickSim::ServerConfig& config)
{
    using namespace brickSim::run;
    const RunLogResult loaded = loadRunLog(config.replayPath);
    if (!loaded.ok()) {
        err() << "brick-sim: " << loaded.description << Qt::endl;
        return 1;
    }
    // Each export asked for, in turn; the first that fails ends the run.
    const auto written = [](const dravik::Result<>& r) {
        if (!r.ok())
            err() << "brick-sim: " << r.description << Qt::endl;
        return r.ok();
    };
    if (!config.exportCsv.isEmpty() && !written(saveTimeSeriesCsv(loaded.value, config.exportCsv)))
        return 1;
    Replay replay(loaded.value);
    replay.stepTo(replay.end());
    const world::WorldSnapshot end = replay.world().snapshot();
    const world::Scene scene = replay.world().scene();
    if (!config.exportSvg.isEmpty() && !written(writeWhole(config.exportSvg, trailSvg(scene, end), QStringLiteral("Die SVG-Datei"))))
        return 1;
    if (!config.exportPng.isEmpty()) {
#ifdef BRICK_SIM_WINDOW
        if (!written(writeWhole(config.exportPng, trailPng(scene, end), QStringLiteral("Die PNG-Datei"))))
            return 1;
#else
        err() << "brick-sim: dieser Build kann kein PNG schreiben (ohne Qt Gui)." << Qt::endl;
        return 1;
#endif
    }
    if (config.exportCsv.isEmpty() && config.exportSvg.isEmpty() && config.exportPng.isEmpty())
        QTextStream(stdout) << QJsonDocument(worldState(replay.world(), loaded.value.seed, 0)).toJson(QJsonDocument::Compact)
                            << Qt::endl;
    return 0;
}

// --runs: the program run again and again without a window, and the table printed.
int runMany(const brickSim::ServerConfig& config)
{
    using namespace brickSim::run;
    BatchSettings settings;
    const QString sceneName = config.scene.isEmpty() ? QString::fromLatin1(world::kDefaultScene) : config.scene;
    const world::SceneResult scene = world::resolveScene(sceneName, config.sceneBaseDir);
    if (!scene.ok()) {
        err() << "brick-sim: " << scene.description << Qt::endl;
        return 1;
    }
    settings.scene = scene.value;
    if (!config.programFile.isEmpty()) {
        const ProgramsResult programs = loadProgramFile(config.programFile);
        if (!programs.ok()) {
            err() << "brick-sim: " << programs.description << Qt::endl;
            return 1;
        }
        settings.programs = programs.value;
    } else {
        const QString where = QFileInfo(config.socketPath).absoluteFilePath();
        const QString path = brickSim::StateFile::pathFor(where);
        const auto kept = path.isEmpty() ? brickSim::StateFile::Loaded{} : brickSim::StateFile(path, where).load();
        if (!kept.error.isEmpty())
            err() << "brick-sim: " << kept.error << Qt::endl;
        if (kept.state)
            settings.programs = kept.state->programs;
        settings.programs.slot = config.slot;
    }
    const bool any = std::any_of(settings.programs.tasks.begin(), settings.programs.tasks.end(),
                                 [&](const brick::StoredTask& t) { return t.slot == settings.programs.slot && t.task == 0; });
    if (!any) {
        err() << "brick-sim: auf Platz " << settings.programs.slot << " liegt kein Programm (Aufgabe 0) zum Starten." << Qt::endl;
        return 1;
    }
    settings.runs = config.runs;
    settings.firstSeed = config.seed;
    settings.everyPower = config.everyPower;
    settings.bothWays = config.bothWays;
    settings.duration = brick::Units(config.durationS) * 1000 / brick::kUnitMs;
    const BatchResult result = runBatch(settings);
    QTextStream(stdout) << batchTable(settings, result);
    return 0;
}

// --print-pdf: the scene's pages at 1:1 as a PDF, without a window.
int printPdf(const brickSim::ServerConfig& config)
{
#ifdef BRICK_SIM_WINDOW
    const QString sceneName = config.scene.isEmpty() ? QString::fromLatin1(world::kDefaultScene) : config.scene;
    const world::SceneResult scene = world::resolveScene(sceneName, config.sceneBaseDir);
    if (!scene.ok()) {
        err() << "brick-sim: " << scene.description << Qt::endl;
        return 1;
    }
    const auto written = brickSim::print::writeScenePdf(scene.value, config.printPdf, config.paper);
    if (!written.ok()) {
        err() << "brick-sim: " << written.description << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << brickSim::print::pageCountText(scene.value.name, written.value,
                                                          brickSim::print::pageLayout(config.paper).pageSize().name())
                        << Qt::endl;
    return 0;
#else
    Q_UNUSED(config)
    err() << "brick-sim: dieser Build kann kein PDF schreiben (ohne Qt Gui)." << Qt::endl;
    return 1;
#endif
}

// With a window, a scene the settings name that does not load gives way to the default one
// (the window says why); without one, it ends the start.
dravik::Result<brickSim::SimServer::Made> makeServer(const brickSim::ServerConfig& config, bool window)
{
    using Made = brickSim::SimServer::Made;
    if (window)
        return brickSim::SimServer::createOrDefault(config);
    dravik::Result<std::unique_ptr<brickSim::SimServer>> created = brickSim::SimServer::create(config);
    if (!created.ok())
        return created.as<Made>();
    return dravik::Result<Made>::of({std::move(created.value), {}});
}

int serve(QCoreApplication& app, const brickSim::ServerConfig& config, bool window)
{
    QCoreApplication::setApplicationName(QStringLiteral("brick-sim"));
    dravik::installQtGermanTranslations(app);
    dravik::Result<brickSim::SimServer::Made> made = makeServer(config, window);
    const std::unique_ptr<brickSim::SimServer>& server = made.value.server;
    const QString& sceneError = made.value.sceneError;
    // Queued: an end said before the loop runs (a serial line gone at once) still ends it.
    if (server)
        QObject::connect(server.get(), &brickSim::SimServer::finished, &app, &QCoreApplication::exit,
                         Qt::QueuedConnection);
    const dravik::Result<> listening = made.ok() ? server->listen() : made.as<dravik::NoValue>();
    if (!listening.ok()) {
        err() << "brick-sim: " << listening.description << Qt::endl;
        return 1;
    }
    if (!sceneError.isEmpty())
        err() << "brick-sim: " << sceneError << Qt::endl;
    err() << "brick-sim: wartet an " << server->where() << Qt::endl;
    // --record: the run log written when the server ends, however it ends but by a crash.
    struct WriteLogAtEnd {
        brickSim::SimServer& server;
        QString path;
        ~WriteLogAtEnd()
        {
            if (path.isEmpty())
                return;
            if (const dravik::Result<> saved = brickSim::run::saveRunLog(server.runLog(), path); !saved.ok())
                err() << "brick-sim: " << saved.description << Qt::endl;
        }
    } writeLog{*server, config.recordPath};
    brickSim::quitOnSignals(app);
#ifdef BRICK_SIM_WINDOW
    std::unique_ptr<brickSim::RunHooks> hooks;
    std::unique_ptr<brickSim::SimWindow> shown;
    if (window) {
        hooks = std::make_unique<brickSim::RunHooks>(
            brickSim::RunHooks{server->actions(), [s = server.get()] { return s->runLog(); }, server->seed()});
        shown = std::make_unique<brickSim::SimWindow>(
            brickSim::SimParts{server->world(), server->brick(), server->clock(), hooks.get()}, server->sceneSource());
        const QString waiting = QObject::tr("wartet an %1").arg(server->where());
        shown->setLinkStatus(waiting);
        QObject::connect(&server->link(), &dravik::link::LinkServer::sessionStarted, shown.get(),
                         [w = shown.get()] { w->setLinkStatus(QObject::tr("verbunden")); });
        QObject::connect(&server->link(), &dravik::link::LinkServer::sessionEnded, shown.get(),
                         [w = shown.get(), waiting] { w->setLinkStatus(waiting); });
        // Beside Dravik's window when Dravik started this server; closing it quits the loop.
        const auto dravikFrame = dravik::parseWindowFrame(qgetenv(dravik::kWindowFrameVariable));
        shown->showBeside(dravikFrame.value_or(QRect()),
                          dravik::parseWindowControls(qgetenv(dravik::kWindowControlsVariable)),
                          dravik::parseWindowId(qgetenv(dravik::kWindowIdVariable)));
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
    if (const dravik::Result<> parsed = config.parse(arguments); !parsed.ok()) {
        err() << "brick-sim: " << parsed.description << Qt::endl;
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
    case brickSim::Mode::Runs: {
        QCoreApplication app(argc, argv);
        return runMany(config);
    }
    case brickSim::Mode::PrintPdf: {
#ifdef BRICK_SIM_WINDOW
        qputenv("QT_QPA_PLATFORM", "offscreen");  // paper needs no screen
        QGuiApplication app(argc, argv);
#else
        QCoreApplication app(argc, argv);
#endif
        return printPdf(config);
    }
    case brickSim::Mode::Replay: {
#ifdef BRICK_SIM_WINDOW
        const bool exports = !config.exportCsv.isEmpty() || !config.exportSvg.isEmpty() || !config.exportPng.isEmpty();
        if (!exports && !config.headless && displayAvailable()) {
            QApplication app(argc, argv);
            return brickSim::ReplayWindow::openFile(app, config.replayPath);
        }
        if (!config.exportPng.isEmpty()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");  // a picture needs no screen
            QGuiApplication app(argc, argv);
            return replayHeadless(config);
        }
#endif
        QCoreApplication app(argc, argv);
        return replayHeadless(config);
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
