/*
 * Puts a virtual brick and its world behind a link server and decides when the program should end.
 * create() loads the scene first, so a bad one fails before anything is built; the constructor
 * then wires clock, world, brick, recorder and link, putting kept programs back on the way.
 * Nothing is served until listen(), which also starts the idle countdown. From then on sessions,
 * setKeptUp() and the idle timer start or stop that countdown, and finished() carries the exit
 * code out.
 */
#include "SimServer.h"

#include "world/Scenes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

namespace brickSim {

dravik::Result<std::unique_ptr<SimServer>> SimServer::create(const ServerConfig& config, const dravik::Clock& idleClock)
{
    const QString scene = config.scene.isEmpty() ? QString::fromLatin1(world::kDefaultScene) : config.scene;
    dravik::Result<run::SceneRef> made = run::loadSceneRef(scene, config.sceneBaseDir);
    if (!made.ok())
        return made.as<std::unique_ptr<SimServer>>();
    auto world = std::make_unique<world::World>(made.value.scene, world::WorldOptions{config.seed});
    // A built-in name stays as it is; a file path is made absolute, so "a.json" with the base
    // folder "/x" becomes "/x/a.json".
    const QString source = world::isBuiltInScene(scene) ? scene : QDir(config.sceneBaseDir).absoluteFilePath(scene);
    return dravik::Result<std::unique_ptr<SimServer>>::of(
        std::unique_ptr<SimServer>(new SimServer(config, std::move(world), std::move(made.value), source, idleClock)));
}

dravik::Result<SimServer::Made> SimServer::createOrDefault(const ServerConfig& config, const dravik::Clock& idleClock)
{
    dravik::Result<std::unique_ptr<SimServer>> server = create(config, idleClock);
    if (server.ok() || !config.sceneFromSettings) {
        if (!server.ok())
            return server.as<Made>();
        return dravik::Result<Made>::of({std::move(server.value), {}});
    }
    // With name and base folder empty, create() takes the default scene. If that fails too, its
    // own error is returned; otherwise the first attempt's error goes along as sceneError.
    ServerConfig fallback = config;
    fallback.scene.clear();
    fallback.sceneBaseDir.clear();
    dravik::Result<std::unique_ptr<SimServer>> standIn = create(fallback, idleClock);
    if (!standIn.ok())
        return standIn.as<Made>();
    return dravik::Result<Made>::of({std::move(standIn.value), server.description});
}

SimServer::SimServer(const ServerConfig& config, std::unique_ptr<world::World> world, run::SceneRef scene,
                     QString sceneSource, const dravik::Clock& idleClock)
    : m_config(config), m_sceneSource(std::move(sceneSource)), m_world(std::move(world)), m_watch(*m_world),
      m_idleClock(idleClock)
{
    m_clock.setRate(config.speed);
    dravik::link::ServerOptions serverOptions;
    m_bootId = serverOptions.bootId;
    std::optional<KeptState> kept;
    const QString where = config.mode == Mode::Serial ? config.serial.device
                          : config.mode == Mode::Tcp  ? QStringLiteral("%1:%2").arg(config.listen.toString()).arg(config.port)
                                                      : QFileInfo(config.socketPath).absoluteFilePath();
    // The state file is looked up by the address to be served. Without a path for it m_keeper
    // stays null and no programs are kept.
    if (const QString path = StateFile::pathFor(where); !path.isEmpty()) {
        StateFile file(path, where);
        StateFile::Loaded loaded = file.load();
        if (!loaded.error.isEmpty())
            QTextStream(stderr) << "brick-sim: " << loaded.error << Qt::endl;
        // Held until the brick exists further down. The keeper's callback reads m_brick too, so it
        // must not run before then.
        kept = std::move(loaded.state);
        // Read on the keeper's thread: a call's answer waits for no copy of the store.
        m_keeper = std::make_unique<StateKeeper>(std::move(file), [this]() -> std::optional<KeptState> {
            // A brick without programs has nothing to keep: its restart loses nothing a client gave it.
            brick::StoredPrograms store = m_brick->storedPrograms();
            if (store.tasks.empty())
                return std::nullopt;
            // m_bootId is read when the state is taken, so after a successful restore this is the
            // kept id again.
            return KeptState{m_bootId, std::move(store)};
        });
    }
    brick::BrickOptions options;
    options.environment = &m_watch;
    options.clock = &m_clock;
    options.seed = config.seed;
    // Set before the link serves; nothing arrives before then.
    options.arrived = [this](const brick::Arrival& a) {
        // Null while the brick is being built: the recorder needs the brick's programs and so
        // comes after it.
        if (m_recorder)
            m_recorder->arrived(a);
    };
    if (m_keeper)
        options.storeChanged = [this] { m_keeper->changed(); };
    options.stampMotorStarts = config.stampMotorStarts;
    options.fellBehind = [this](brick::Units behind) { noteBehind(behind); };
    m_brick = std::make_unique<brick::VirtualBrick>(options);
    // Must come before the recorder and the link: the one starts from the restored programs, the
    // other is given the final m_bootId. After a failed restore the new boot id stays.
    if (kept) {
        if (const dravik::Result<> restored = m_brick->restorePrograms(kept->programs); !restored.ok())
            QTextStream(stderr) << "brick-sim: " << restored.description << Qt::endl;
        else
            m_bootId = kept->bootId;  // the same store: a client that knew it has lost nothing
    }
    m_recorder = std::make_unique<run::RunRecorder>(std::move(scene), config.seed, m_world->snapshot(world::World::Trail::Without).vehicle,
                                                    m_brick->storedPrograms());
    m_actions = std::make_unique<run::WorldActions>(*m_world, *m_brick, m_recorder.get());
    m_served = std::make_unique<run::ServedBrick>(*m_brick, *m_world, m_watch, config.seed);
    serverOptions.bootId = m_bootId;
    serverOptions.key = config.key;
    m_link = std::make_unique<dravik::link::LinkServer>(*m_served, serverOptions);

    connect(m_link.get(), &dravik::link::LinkServer::serialLost, this, [this](const QString& why) {
        QTextStream(stderr) << "brick-sim: die serielle Schnittstelle ist weg: " << why << Qt::endl;
        emit finished(1);
    });
    m_idle.setSingleShot(true);
    // With 0 none of this is connected, and neither listen() nor setKeptUp() starts the timer, so
    // the server stays up.
    if (config.idleExitS > 0) {
        connect(&m_idle, &QTimer::timeout, this, &SimServer::onIdleTimer);
        // Only a session keeps the server up: silent or observing connections do not.
        connect(m_link.get(), &dravik::link::LinkServer::sessionStarted, this, [this] {
            m_inSession = true;
            m_idle.stop();
        });
        connect(m_link.get(), &dravik::link::LinkServer::sessionEnded, this, [this] {
            m_inSession = false;
            startIdle();
        });
    }
}

void SimServer::noteBehind(brick::Units behind)
{
    // Under the brick's lock: only a quick look, and the log line written from the event loop,
    // at most once in kBehindLogMs.
    constexpr std::int64_t kBehindLogMs = 10000;
    const std::int64_t now = dravik::realClock().nowMs();
    std::int64_t last = m_behindLoggedMs.load();
    // The exchange lets one caller through when several pass the time check at once. After a line
    // at 5000 ms, a call at 12000 is dropped and one at 15000 writes again.
    if ((last >= 0 && now - last < kBehindLogMs) || !m_behindLoggedMs.compare_exchange_strong(last, now))
        return;
    QMetaObject::invokeMethod(
        this,
        [behind] {
            // Units are hundredths of a second: 250 prints as 2,5 s.
            QTextStream(stderr) << "brick-sim: die Welt kommt mit ihren Schritten nicht nach; die Simulation läuft "
                                   "langsamer als eingestellt ("
                                << QLocale(QLocale::German).toString(behind / 100.0, 'f', 1) << " s zurück)."
                                << Qt::endl;
        },
        Qt::QueuedConnection);
}

void SimServer::setKeptUp(bool keptUp)
{
    // A repeated call must not start the countdown afresh.
    if (keptUp == m_keptUp)
        return;
    m_keptUp = keptUp;
    // Letting go grants the full idle time, but not during a session or before listening: the
    // session's end or listen() starts it then.
    if (m_keptUp)
        m_idle.stop();
    else if (!m_inSession && m_config.idleExitS > 0 && m_listening)
        startIdle();
}

void SimServer::startIdle()
{
    // A session can end while the server is kept up; setKeptUp(false) starts the countdown later.
    if (m_keptUp)
        return;
    m_idleSinceMs = m_idleClock.nowMs();
    m_idle.start(m_idleClock.realSliceMs(m_config.idleExitS * 1000));
}

void SimServer::onIdleTimer()
{
    // The real timer can fire before the idle clock has got far enough, so the rest is worked out
    // anew. With 60 s allowed and a start at 5000, a clock at 45000 leaves 20000 ms and the timer
    // runs again; at 65000 the server finishes.
    const std::int64_t left = std::int64_t(m_config.idleExitS) * 1000 - (m_idleClock.nowMs() - m_idleSinceMs);
    if (left > 0)
        m_idle.start(m_idleClock.realSliceMs(static_cast<int>(left)));
    else
        emit finished(0);
}

run::RunLog SimServer::runLog() const
{
    return m_recorder->log(m_brick->snapshot().time);
}

SimServer::~SimServer()
{
    // Closed first, while the brick and world behind it still exist.
    m_link->close();  // the socket file goes with it
}

dravik::Result<> SimServer::listen()
{
    dravik::Result<> listening;
    switch (m_config.mode) {
    case Mode::Serial:
        listening = m_link->serveSerial(m_config.serial);
        m_where = m_config.serial.device;
        break;
    case Mode::Tcp:
        listening = m_link->listenTcp(m_config.listen, m_config.port);
        // The port comes from the link, not the config: with port 0 the system picks one.
        m_where = QStringLiteral("%1:%2").arg(m_config.listen.toString()).arg(m_link->tcpPort());
        break;
    default:
        listening = m_link->listenLocal(m_config.socketPath);
        m_where = m_config.socketPath;
        break;
    }
    // Remembered for setKeptUp(), which must start no countdown for a server that is not
    // listening.
    m_listening = listening.ok();
    if (m_listening && m_config.idleExitS > 0)
        startIdle();
    return listening;
}

} // namespace brickSim
