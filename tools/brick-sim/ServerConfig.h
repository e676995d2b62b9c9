#pragma once
// What brick-sim is asked to do, from its command line, its settings file
// (Dravik/brick-sim.conf under the user's config directory, group [server])
// and the environment. The shared key comes only from the file or from
// DRAVIK_LINK_KEY, never from the command line, and is never printed. TCP on
// loopback without one gets the user's local key (link/LocalKey.h).
// The scene comes from --scene, else from the file's [server] scene, else "Frei".
// Every text for the user is German, --help included.

#include "Speeds.h"
#include "link/Transport.h"

#include <QHostAddress>
#include <QStringList>

namespace brickSim {

enum class Mode { Local, Serial, Tcp, Query, Help, Version };

struct ServerConfig {
    Mode mode = Mode::Local;
    QString socketPath;
    dravik::link::SerialOptions serial;
    QHostAddress listen = QHostAddress(QHostAddress::LocalHost);
    quint16 port = dravik::link::kDefaultTcpPort;
    int idleExitS = 0;  // 0: stay up
    QByteArray key;
    bool headless = false;  // no window even where a display is
    QString scene;          // a built-in scene's name or a scene file's path; empty: the default
    QString sceneBaseDir;   // where a relative scene path starts (the settings file's folder); empty: here
    bool sceneFromSettings = false;  // the scene was named by the settings file, not by --scene
    int speed = 1;          // the simulation's start speed, one of kSpeeds
    bool stampMotorStarts = false;  // STATE tells when each motor last turned on (for timing from outside)
    QString text;           // Help, Version: what to print

    // Fills the config; false with `error` set on bad arguments or settings.
    bool parse(const QStringList& arguments, QString* error);
    static QString usage();  // the short reminder that follows an argument error

private:
    bool parseArguments(const QStringList& arguments, bool* sceneGiven, QString* error);
};


} // namespace brickSim
