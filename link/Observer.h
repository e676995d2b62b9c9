#pragma once
// A read-only look at a brick server: STATE_QUERY without HELLO, as the
// server allows on the local socket and on loopback. Takes the state in
// pieces when it is longer than one frame's body.

#include "common/Result.h"

#include <QByteArray>

namespace dravik::link {

class Transport;

// The STATE JSON, or why not (in German). Opens and closes the transport.
dravik::Result<QByteArray> observeState(Transport& transport, int timeoutMs);

} // namespace dravik::link
