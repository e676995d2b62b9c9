#pragma once
// The key of this user's TCP brick server when none is configured: random, in
// a file of mode 0600 in the user's runtime folder (tcp.key beside the local
// socket), so the same user's client finds it and no other account can read
// it. The key itself is never logged or shown.

#include "common/Result.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace dravik::link {

QString localKeyPath();

// The key in that file, made first where there is none. Made atomically: two
// servers starting at once end up with the same key. Else why not, in German.
dravik::Result<QByteArray> serverLocalKey();

// The key in that file, if there is one that only this user can read.
std::optional<QByteArray> clientLocalKey();

} // namespace dravik::link
