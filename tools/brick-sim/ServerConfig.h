#pragma once
// What brick-sim is asked to do, from its command line, its settings file
// (Dravik/brick-sim.conf under the user's config directory, group [server])
// and the environment. The shared key comes only from the file or from
// DRAVIK_LINK_KEY, never from the command line, and is never printed. TCP on
// loopback without one gets the user's local key (link/LocalKey.h).
// The scene comes from --scene, else from the file's [server] scene, else "Frei".
// Every text for the user is German, --help included.

#include "Speeds.h"
#include "common/Result.h"
#include "print/Papers.h"
#include "link/SerialTransport.h"
#include "link/TcpTransport.h"

#include <QHostAddress>
#include <cstdint>
#include <QStringList>

namespace brickSim {

enum class Mode { Local, Serial, Tcp, Query, Replay, Runs, PrintPdf, Help, Version };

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
    std::uint32_t seed = 1; // the world's and the brick's: --seed, else [world] seed, else 1
    QString recordPath;     // --record: the run log written when the server ends
    QString replayPath;     // Replay: the run log
    QString exportCsv, exportSvg, exportPng;  // Replay: where to write them (none: a window, or the final state)
    int runs = 50;          // Runs: per variant
    QString programFile;    // Runs: the program (a run log's "programs" object), or
    int slot = -1;          // Runs: the slot of the kept store
    bool everyPower = false, bothWays = false;
    int durationS = 120;    // Runs: how long each run lasts at most
    QString printPdf;       // PrintPdf: where the scene's pages at 1:1 go
    print::Paper paper = print::Paper::A4;  // PrintPdf: --page

    // Fills the config; a failure saying why on bad arguments or settings.
    dravik::Result<> parse(const QStringList& arguments);
    static QString usage();  // the short reminder that follows an argument error

private:
    bool seedGiven = false;
    dravik::Result<> parseArguments(const QStringList& arguments, bool* sceneGiven);
};


} // namespace brickSim
