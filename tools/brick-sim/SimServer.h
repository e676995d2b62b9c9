#pragma once
// What brick-sim serves, with or without its window: a virtual brick in real
// time, at the simulation's speed (a ScaledClock), driving a world on the
// chosen scene, behind a link server on a socket, a serial line or TCP.
// It ends the program (QCoreApplication::exit) when idle for the configured
// time or when its serial line goes away. The brick's programs, its selected
// slot and the boot id are kept in a state file (StateFile) and put back at start.

#include "ServerConfig.h"
#include "StateKeeper.h"
#include "brick/Clock.h"
#include "brick/VirtualBrick.h"
#include "link/LinkServer.h"
#include "world/World.h"

#include <QObject>
#include <QTimer>
#include <memory>

namespace brickSim {

class SimServer final : public QObject {
    Q_OBJECT
public:
    // The world on the config's scene; nullptr with `error` set when the scene cannot be loaded.
    static std::unique_ptr<SimServer> create(const ServerConfig& config, QString* error);
    // The same, but a scene the settings file names and that does not load gives way to the
    // default one, with the fault in `sceneError`: a window can show it, where the server
    // Dravik starts on demand has no terminal to say it on.
    static std::unique_ptr<SimServer> createOrDefault(const ServerConfig& config, QString* error, QString* sceneError);
    ~SimServer() override;

    bool listen(QString* error);  // where() tells where, afterwards
    QString where() const { return m_where; }
    QString sceneSource() const { return m_sceneSource; }  // the built-in name or the scene file's absolute path

    world::World& world() { return *m_world; }
    brick::VirtualBrick& brick() { return *m_brick; }
    brick::ScaledClock& clock() { return m_clock; }
    dravik::link::LinkServer& link() { return *m_link; }

private:
    SimServer(const ServerConfig& config, std::unique_ptr<world::World> world, QString sceneSource);

    const ServerConfig m_config;
    QString m_sceneSource;
    QString m_where;
    brick::ScaledClock m_clock;
    std::unique_ptr<world::World> m_world;
    QString m_bootId;
    std::unique_ptr<StateKeeper> m_keeper;  // before the brick: it writes what the brick last changed
    std::unique_ptr<brick::VirtualBrick> m_brick;  // after the world and the clock it uses, so it stops first
    std::unique_ptr<dravik::link::LinkServer> m_link;
    QTimer m_idle;
};

} // namespace brickSim
