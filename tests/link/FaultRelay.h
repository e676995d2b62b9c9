#pragma once
// The fault relay sits between a client and a server on local sockets and
// drops, damages, duplicates or delays whole frames; delays are judged by the
// link's clock, and it can say when nothing is under way through it.

#include "common/Clock.h"
#include "link/Frame.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace linktest {

enum class Dir { Up, Down };  // Up: client to server
enum class Action { Pass, Drop, Damage, Duplicate, Delay };

struct Fault {
    Dir dir;
    dravik::link::Kind kind;
    int nth;  // 1: the first frame of that kind in that direction
    Action action;
    int delayMs = 0;  // on the relay's clock
};

class FaultRelay final : public QObject {
public:
    FaultRelay(QString listenPath, QString targetPath, const dravik::Clock& clock, QObject* parent);

    bool listen();
    void setFaults(std::vector<Fault> faults);
    void setBlackhole(bool on) { m_blackhole = on; }
    // Closes every connection through the relay (must run on the relay's thread).
    void cut();
    int seen(Dir d, dravik::link::Kind k);
    // Frames a Delay holds back that have not gone on yet.
    int held() const { return m_held; }
    // Nothing under way through the relay: no byte unread at either end of a
    // connection, none waiting to be written, no connection waiting to be taken,
    // no held frame due. Asks the relay's thread, so call it from another.
    bool quiet();
    // Moves on with every byte the relay takes in or passes on.
    std::uint64_t activity() const { return m_activity; }

private:
    struct Conn {
        QLocalSocket* a;  // the client's end
        QLocalSocket* b;  // the server's end
        QByteArray upBuf, downBuf;
    };
    struct Held {
        std::int64_t dueMs;
        QPointer<QLocalSocket> to;
        QByteArray wire;
    };

    void accept();
    void onBytes(Conn& c, Dir d);
    void apply(QLocalSocket* to, Dir d, QByteArray wire);
    void write(QLocalSocket* to, const QByteArray& wire);
    void hold(QLocalSocket* to, const QByteArray& wire, int delayMs);
    void releaseDue();
    void armRelease();
    bool quietHere() const;

    QString m_listenPath;
    QString m_target;
    const dravik::Clock& m_clock;
    QLocalServer m_server;
    std::vector<std::unique_ptr<Conn>> m_conns;
    std::mutex m_mx;
    std::vector<Fault> m_faults;
    std::map<std::pair<Dir, dravik::link::Kind>, int> m_seen;
    std::atomic<bool> m_blackhole{false};
    std::vector<Held> m_holding;  // by due time; equal times in the order they came
    QTimer m_release;
    std::atomic<int> m_held{0};
    std::atomic<std::uint64_t> m_activity{0};
};

} // namespace linktest
