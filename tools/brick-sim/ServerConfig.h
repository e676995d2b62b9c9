#pragma once
// What brick-sim is asked to do, from its command line, its settings file
// (Dravik/brick-sim.conf under the user's config directory, group [server])
// and the environment. The shared key comes only from the file or from
// DRAVIK_LINK_KEY, never from the command line, and is never printed. TCP on
// loopback without one gets the user's local key (link/LocalKey.h).

#include "link/Transport.h"

#include <QHostAddress>
#include <QStringList>

namespace brickSim {

enum class Mode { Local, Serial, Tcp, Query };

struct ServerConfig {
    Mode mode = Mode::Local;
    QString socketPath;
    dravik::link::SerialOptions serial;
    QHostAddress listen = QHostAddress(QHostAddress::LocalHost);
    quint16 port = dravik::link::kDefaultTcpPort;
    int idleExitS = 0;  // 0: stay up
    QByteArray key;

    // Fills the config; false with `error` set on bad arguments (or `help` for --help).
    bool parse(const QStringList& arguments, QString* error, bool* help);
};

} // namespace brickSim
