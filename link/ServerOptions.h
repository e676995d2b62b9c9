#pragma once
// What a brick server is set up with, and what it counts (see link/LinkServer.h).

#include "common/Clock.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <atomic>
#include <cstdint>

namespace dravik::link {

struct ServerOptions {
    QString firmware = QStringLiteral("1.0");
    // Names this run of the brick in WELCOME: a client that meets another id knows the
    // brick started afresh and lost what it had been given.
    QString bootId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    quint16 brickModel = 1;
    QByteArray key;              // shared key; never logged or shown
    int brakeMs = 400;
    int sessionTimeoutMs = 2000;
    int helloTimeoutMs = 2000;   // from connect to WELCOME
    int maxPending = 8;          // connections not yet welcomed
    int maxPeers = 16;           // connections in all
    int acceptBackoffMs = 100;   // pause after accept found no descriptor left
    const dravik::Clock* clock = nullptr;  // what brakeMs, sessionTimeoutMs and helloTimeoutMs are judged by (nullptr: real time)
};

constexpr qint64 kMaxPendingWrite = 64 * 1024;  // bytes a peer may leave unread

struct ServerCounters {
    std::atomic<std::uint64_t> sessions{0};
    std::atomic<std::uint64_t> calls{0};          // executed on the brick
    std::atomic<std::uint64_t> duplicates{0};     // answered from memory
    std::atomic<std::uint64_t> stale{0};          // older than the last call: dropped
    std::atomic<std::uint64_t> refused{0};
    std::atomic<std::uint64_t> brakes{0};
    std::atomic<std::uint64_t> dropped{0};        // frames the decoders threw away
    std::atomic<std::uint64_t> stateQueries{0};
    std::atomic<std::uint64_t> crowdedOut{0};     // waiting connections pushed out by newer ones
    std::atomic<std::uint64_t> helloTimeouts{0};  // connections never welcomed in time
    std::atomic<std::uint64_t> slowReaders{0};    // cut off for not reading
    std::atomic<std::uint64_t> acceptPauses{0};   // accept found no descriptor left
};

} // namespace dravik::link
