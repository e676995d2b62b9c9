#pragma once
// One connection of a brick server (a socket, or the serial line) and what the
// server keeps for it between frames.

#include "link/FrameDecoder.h"

#include <QByteArray>
#include <cstdint>

class QIODevice;

namespace dravik::link {

class QuietTimer;

struct ServerPeer {
    QIODevice* device = nullptr;
    bool observerAllowed = false;  // local socket or loopback: STATE_QUERY without HELLO
    bool keyRequired = false;      // beyond loopback: HELLO must carry the shared key
    bool stream = false;           // a socket (closed to end a session), not a serial line
    bool cut = false;              // on its way out: nothing more is read or written
    QuietTimer* helloTimer = nullptr;  // a child of the device, so it dies with it
    FrameDecoder decoder;
    QByteArray stateSnapshot;      // the state being handed out in pieces
    // A keyed HELLO's challenge, until its ANSWER: the nonces, and the CHALLENGE on the wire.
    std::uint16_t challengeSeq = 0;
    QByteArray clientNonce;
    QByteArray brickNonce;
    QByteArray challenge;
    std::uint64_t droppedSeen = 0;
};

} // namespace dravik::link
