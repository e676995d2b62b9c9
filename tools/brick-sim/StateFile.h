#pragma once
// The brick server's kept program store, so programs survive the server's idle
// exit and restarts as a real brick keeps them while it has power: one JSON file
// per place the server serves at, under $XDG_STATE_HOME/dravik/. It also keeps
// the boot id, so a client meeting the same store again is not told it was lost.
// Read strictly and whole, only as a regular file of a sane size, never through
// a link: anything else there (a faulty file, a link, a FIFO, a device) is moved
// aside with the reason, and the brick starts empty. The folder is the user's
// alone (mode 0700). Written atomically (a new file renamed over the old one),
// every write checked: a failed save keeps the old file and says why.

#include "brick/StoredPrograms.h"
#include "common/Result.h"

#include <QString>
#include <optional>

namespace brickSim {

struct KeptState {
    QString bootId;
    brick::StoredPrograms programs;
};

class StateFile final {
public:
    // The file for a server at `where` (socket path, TCP address and port, or serial device),
    // in the user's state folder; empty when there is none to use (no HOME, no XDG_STATE_HOME).
    static QString pathFor(const QString& where);

    StateFile(QString path, QString where);

    const QString& path() const { return m_path; }

    struct Loaded {
        std::optional<KeptState> state;  // nothing: no file, or a faulty one
        QString error;                   // a faulty file: why, and where it was put (German)
    };
    Loaded load() const;
    dravik::Result<> save(const KeptState& state) const;

private:
    dravik::Result<> prepareFolder() const;

    QString m_path;
    QString m_where;
};

} // namespace brickSim
