#pragma once
// What brick-sim serves, with or without its window: a virtual brick in real
// time, at the simulation's speed (a ScaledClock), driving a world on the
// chosen scene, behind a link server on a socket, a serial line or TCP.
// It says when the program should end (finished): idle for the configured time,
// judged by the clock it is given (real time unless a test steps one), or its
// serial line gone. The brick's programs, its selected slot and the boot id are
// kept in a state file (StateFile) and put back at start.

#include "ServerConfig.h"
#include "StateKeeper.h"
#include "brick/Clock.h"
#include "common/Clock.h"
#include "common/Result.h"
#include "brick/VirtualBrick.h"
#include "link/LinkServer.h"
#include "world/World.h"
#include "RunRecorder.h"
#include "ServedBrick.h"
#include "WorldActions.h"
#include "WorldWatch.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>

namespace brickSim {

class SimServer final : public QObject {
    Q_OBJECT
public:
    // The world on the config's scene; a failure saying why when the scene cannot be loaded.
    // `idleClock` judges --idle-exit and must outlive the server.
    static dravik::Result<std::unique_ptr<SimServer>> create(const ServerConfig& config,
                                                             const dravik::Clock& idleClock = dravik::realClock());
    // The same, but a scene the settings file names and that does not load gives way to the
    // default one, with the fault in `sceneError`: a window can show it, where the server
    // Dravik starts on demand has no terminal to say it on.
    struct Made {
        std::unique_ptr<SimServer> server;
        QString sceneError;  // the settings' scene that gave way; empty when none did
    };
    static dravik::Result<Made> createOrDefault(const ServerConfig& config,
                                                const dravik::Clock& idleClock = dravik::realClock());
    ~SimServer() override;

    dravik::Result<> listen();  // where() tells where, afterwards
    // Kept up, the idle time does not end the server: a window the user sees holds it, and
    // closing that window ends it. Let go, the idle time runs from then if no session is on.
    void setKeptUp(bool keptUp);
    QString where() const { return m_where; }
    QString sceneSource() const { return m_sceneSource; }  // the built-in name or the scene file's absolute path

    world::World& world() { return *m_world; }
    // What the user does to the world goes through here, so the run log keeps it at its unit.
    run::WorldActions& actions() { return *m_actions; }
    run::RunLog runLog() const;  // the run so far
    std::uint32_t seed() const { return m_config.seed; }
    brick::VirtualBrick& brick() { return *m_brick; }
    brick::ScaledClock& clock() { return m_clock; }
    dravik::link::LinkServer& link() { return *m_link; }

signals:
    void finished(int exitCode);  // the program should end: 0 when idle, 1 when the serial line went

private:
    SimServer(const ServerConfig& config, std::unique_ptr<world::World> world, run::SceneRef scene, QString sceneSource,
              const dravik::Clock& idleClock);
    void startIdle();     // no session now: the idle time runs from here
    void onIdleTimer();
    void noteBehind(brick::Units behind);  // the brick fell behind its clock: log it now and then

    const ServerConfig m_config;
    QString m_sceneSource;
    QString m_where;
    brick::ScaledClock m_clock;
    std::unique_ptr<world::World> m_world;
    run::WorldWatch m_watch;  // the brick's environment: the world, watched for the state query
    QString m_bootId;
    std::unique_ptr<run::RunRecorder> m_recorder;  // before the brick, which tells it what arrives
    std::unique_ptr<brick::VirtualBrick> m_brick;  // after the world and the clock it uses, so it stops first
    std::unique_ptr<run::ServedBrick> m_served;
    std::unique_ptr<run::WorldActions> m_actions;
    std::unique_ptr<StateKeeper> m_keeper;  // after the brick: its last write reads the brick's store
    std::unique_ptr<dravik::link::LinkServer> m_link;
    const dravik::Clock& m_idleClock;
    std::int64_t m_idleSinceMs = 0;  // on m_idleClock
    bool m_keptUp = false;
    bool m_inSession = false;
    bool m_listening = false;
    std::atomic<std::int64_t> m_behindLoggedMs{-1};  // on the real clock; -1: never
    QTimer m_idle;  // looks at m_idleClock, in slices when that one is stepped
};

} // namespace brickSim
