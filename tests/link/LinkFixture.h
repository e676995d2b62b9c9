#pragma once
// Test fixture for the link: a private runtime folder with fresh socket paths
// per test, a virtual brick served on a thread of its own (so a blocking
// client call on the test thread cannot starve it) with the fault relay of
// FaultRelay.h (paced by QuietPacer.h) in front of it if need be, and a bridge
// between two pty pairs for serial round trips.

#include "FaultRelay.h"
#include "QuietPacer.h"

#include "brick/VirtualBrick.h"
#include "link/Bodies.h"
#include "link/Cobs.h"
#include "link/LinkClient.h"
#include "link/LinkServer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace linktest {

using dravik::CallKind;
using dravik::CallResult;
using dravik::Op;
using dravik::Value;
namespace dl = dravik::link;

inline int id(Op op) { return static_cast<int>(op); }

// A runtime folder of the test program's own: XDG_RUNTIME_DIR points at it
// from construction, so the link's default paths land there too. Each test
// names its sockets afresh, so none meets a socket or server left by the last.
class RuntimeFolder final {
public:
    RuntimeFolder();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    void nextTest() { ++m_test; }
    // `<stem><n><suffix>` in the folder, n counting the tests begun so far.
    QString testPath(const QString& stem, const QString& suffix = QStringLiteral(".sock")) const;

private:
    QTemporaryDir m_dir;
    int m_test = 0;
};

// The virtual brick, with a count of what was executed on it.
class CountingHost final : public dravik::BrickHost {
public:
    explicit CountingHost(brick::VirtualBrick& b) : m_brick(b) {}
    using BrickHost::call;
    CallResult call(const dravik::OperationInfo& op, CallKind kind, const std::vector<Value>& args) override
    {
        ++m_calls[op.dispId];
        return m_brick.call(op, kind, args);
    }
    QByteArray stateJson() const override { return m_brick.stateJson(); }
    void brakeImmediateMotors() override
    {
        ++brakes;
        m_brick.brakeImmediateMotors();
    }
    void setEventSink(dravik::EventSink sink) override { m_brick.setEventSink(std::move(sink)); }
    void sessionEnded() override { m_brick.sessionEnded(); }
    int calls(Op op) const { return m_calls[static_cast<std::size_t>(op)]; }
    std::atomic<int> brakes{0};

private:
    brick::VirtualBrick& m_brick;
    std::array<std::atomic<int>, 256> m_calls{};
};

// A virtual brick (real time) and its server, on a thread with an event loop.
class NetThread final : public QThread {
public:
    explicit NetThread(dl::ServerOptions options = {}) : m_options(std::move(options))
    {
        start();
        m_ready.acquire();
    }
    ~NetThread() override
    {
        quit();
        wait();
    }

    template <typename F>
    auto onThread(F f)
    {
        using R = decltype(f());
        if constexpr (std::is_void_v<R>) {
            QMetaObject::invokeMethod(m_ctx, f, Qt::BlockingQueuedConnection);
        } else {
            R r{};
            QMetaObject::invokeMethod(m_ctx, [&] { r = f(); }, Qt::BlockingQueuedConnection);
            return r;
        }
    }

    bool listenLocal(const QString& path)
    {
        return onThread([&] {
            const auto listening = m_server->listenLocal(path);
            if (!listening.ok())
                qWarning("listenLocal: %s", qPrintable(listening.description));
            return listening.ok();
        });
    }
    quint16 listenTcp(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
    {
        return onThread([&] {
            return m_server->listenTcp(address, 0).ok() ? m_server->tcpPort() : quint16(0);
        });
    }
    bool serveSerial(const QString& device)
    {
        return onThread([&] {
            const auto serving = m_server->serveSerial({device, dl::kDefaultBaud});
            if (!serving.ok())
                qWarning("serveSerial: %s", qPrintable(serving.description));
            return serving.ok();
        });
    }
    // A fault relay on this thread, on the server's clock.
    FaultRelay* addRelay(const QString& listenPath, const QString& target)
    {
        return onThread([&]() -> FaultRelay* {
            auto* r = new FaultRelay(listenPath, target, m_options.clock ? *m_options.clock : dravik::realClock(), m_ctx);
            return r->listen() ? r : nullptr;
        });
    }
    // Makes obj a child of the thread's context, so it dies with the thread (call on the thread).
    void adopt(QObject* obj) { obj->setParent(m_ctx); }
    bool hasController() { return onThread([&] { return m_server->hasController(); }); }

    brick::VirtualBrick& brick() { return *m_brick; }
    CountingHost& host() { return *m_host; }
    const dl::ServerCounters& counters() const { return m_server->counters(); }
    bool motorOn(int motor) { return m_brick->snapshot().motors[static_cast<std::size_t>(motor)].on; }

protected:
    void run() override
    {
        brick::VirtualBrick b;
        CountingHost h(b);
        dl::LinkServer s(h, m_options);
        QObject ctx;
        m_brick = &b;
        m_host = &h;
        m_server = &s;
        m_ctx = &ctx;
        m_ready.release();
        exec();
        s.close();
    }

private:
    dl::ServerOptions m_options;
    QSemaphore m_ready;
    brick::VirtualBrick* m_brick = nullptr;
    CountingHost* m_host = nullptr;
    dl::LinkServer* m_server = nullptr;
    QObject* m_ctx = nullptr;
};

// Whether a server (another process, started in real time) takes connections at
// `path` within `ms` of real time.
bool waitListening(const QString& path, int ms = 3000);

inline dl::LinkSettings localSettings(const QString& path)
{
    dl::LinkSettings s;
    s.kind = dl::LinkKind::Local;
    s.socketPath = path;
    return s;
}

// Like QTest::qWaitFor, but looks at `done` every `pauseMs` instead of every ten ms
// (peers on a stepped clock look at it every 2 ms, so a coarser wait would set the
// test's pace), and does `between` each time it is not yet true.
template <typename Pred, typename Between>
bool pollFor(Pred done, int ms, int pauseMs, Between between)
{
    const QDeadlineTimer deadline(ms);
    for (;;) {
        QCoreApplication::processEvents();
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        between();
        QThread::msleep(static_cast<unsigned long>(pauseMs));
    }
}

template <typename Pred>
bool waitFor(Pred done, int ms = 2000)
{
    return pollFor(done, ms, 1, [] {});
}

// Moves a client's stepped clock on by one keep-alive period and waits (in real
// time) until the PING then due has been answered. The link's worker schedules its
// next PING just after it has handed back a call's answer or counted a PING, so a
// step made at once can come before that and the PING falls due up to a period
// later: then the clock goes on in small steps, by at most one more period.
inline bool stepKeepAlive(dravik::SteppedClock& clock, const dl::LinkClient& client, int periodMs = 100)
{
    const auto pings = client.counters().pings.load();
    const auto pinged = [&] { return client.counters().pings.load() > pings; };
    clock.advanceMs(periodMs);
    if (waitFor(pinged, 100))
        return true;
    int extraMs = 0;
    return pollFor(pinged, 2000, 3, [&] {
        if (extraMs < periodMs) {
            clock.advanceMs(10);
            extraMs += 10;
        }
    });
}

// Lets link time run on, a step at a time, until `done` (or 2 s of real time). Each
// step gets a little more real time than a peer's slice, so every peer sees it.
template <typename Pred>
bool stepUntil(dravik::SteppedClock& clock, Pred done, int stepMs = 10)
{
    return pollFor(done, 2000, 3, [&] { clock.advanceMs(stepMs); });
}

// Runs a stepped clock on by itself while this thread blocks in a call that has
// no answer to wait for (about ten times real time).
class ClockRunner final {
public:
    explicit ClockRunner(dravik::SteppedClock& clock)
        : m_thread([this, &clock] {
              while (!m_stop) {
                  clock.advanceMs(10);
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~ClockRunner()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Client timing and server options that run on `clock`.
inline dl::ClientTiming timingOn(const dravik::Clock& clock, dl::ClientTiming timing = {})
{
    timing.clock = &clock;
    return timing;
}
inline dl::ServerOptions serverOn(const dravik::Clock& clock, dl::ServerOptions options = {})
{
    options.clock = &clock;
    return options;
}

inline CallResult call(dl::LinkClient& c, Op op, std::vector<Value> args = {})
{
    const bool noArgs = args.empty();
    return c.call(id(op), noArgs ? CallKind::MethodOrGet : CallKind::Method, args);
}

// Connects two pty pairs master to master, so two serial ports talk to each other.
class PtyBridge final {
public:
    PtyBridge();
    ~PtyBridge();
    bool ok() const { return m_ok; }
    QString clientSide() const { return m_nameA; }
    QString serverSide() const { return m_nameB; }
    void setCut(bool cut) { m_cut = cut; }

private:
    void pump();
    int m_masterA = -1, m_slaveA = -1, m_masterB = -1, m_slaveB = -1;
    QString m_nameA, m_nameB;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cut{false};
    std::thread m_thread;
};

} // namespace linktest
