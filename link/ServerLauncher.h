#pragma once
// Making sure a brick server serves a local socket address: the client asks when
// nobody answers there. The real one starts the brick server program detached
// (it outlives the client and ends by itself once idle); tests pass one that
// records or fails.

#include "common/Result.h"

#include <QString>

namespace dravik::link {

class ServerLauncher {
public:
    virtual ~ServerLauncher() = default;
    // Starts a server for `socketPath`, or says in German why it cannot. Success means
    // started, not yet listening: the caller waits for the socket to answer.
    virtual dravik::Result<> launch(const QString& socketPath) = 0;
};

// Starts `program --socket <path> --idle-exit <s>` detached.
class DetachedServerLauncher final : public ServerLauncher {
public:
    DetachedServerLauncher(QString program, int idleExitS);
    dravik::Result<> launch(const QString& socketPath) override;

private:
    QString m_program;
    int m_idleExitS;
};

} // namespace dravik::link
