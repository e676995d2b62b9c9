#pragma once
// A read-only look at a brick server: STATE_QUERY without HELLO, as the
// server allows on the local socket and on loopback. Takes the state in
// pieces when it is longer than one frame's body.

#include <QByteArray>
#include <QString>
#include <optional>

namespace dravik::link {

class Transport;

// The STATE JSON, or nothing with `error` saying why. Opens and closes the transport.
std::optional<QByteArray> observeState(Transport& transport, int timeoutMs, QString* error);

} // namespace dravik::link
