#pragma once
// Where the local brick socket lives, and the checks that keep another user
// from planting a socket there: the folder is ours alone (owner, mode 0700).

#include "common/Result.h"

#include <QString>

#include <sys/un.h>

namespace dravik::link {

// $XDG_RUNTIME_DIR/dravik, or /tmp/dravik-UID where that variable is unset.
QString defaultSocketDir();
QString defaultSocketPath();  // defaultSocketDir() + "/brick.sock"

// Makes the folder (mode 0700) if it is missing, then checks that it is a real
// folder, not a link, owned by this user and closed to everyone else; else why not.
dravik::Result<> prepareSocketDir(const QString& dir);

// The address of a Unix socket at path; false when the path is empty or too long for one.
bool unixAddress(const QString& path, sockaddr_un* addr);

// The user ID of the process at the other end of a connected Unix socket, or -1.
long peerUid(long long socketDescriptor);

} // namespace dravik::link
