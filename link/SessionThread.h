#pragma once
// The hand-over between the caller's thread and a client session. It owns the
// worker thread (started in the constructor, ended in the destructor), which
// keeps an idle session alive by polling it when its PING falls due.
//
// Two modes, after the transport: one that any thread may drive (the local
// socket) is driven by the caller itself under a lock on the session: one round
// trip, no hand-over; the worker only polls while the link is idle, under the
// same lock, and a call that waits for it makes a PING under way give up. Qt
// devices (serial line, TCP) belong to the thread that opens them, so there all
// of the session's work runs on the worker: a call hands it over through a
// mutex-guarded slot and waits for it.
//
// A call that cannot have the session within its bound fails and never runs; so
// does one made from inside the session's own work (an event sink).

#include "common/BrickCalls.h"
#include "common/Result.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QThread;

namespace dravik::link {

class ClientSession;
struct Event;

class SessionThread final {
public:
    explicit SessionThread(std::unique_ptr<ClientSession> session);
    ~SessionThread();
    Q_DISABLE_COPY_MOVE(SessionThread)

    // Runs `work` on the session and hands back what it gave. The work may outlive a
    // caller that gave up waiting, so it must own what it uses.
    template <typename T>
    dravik::Result<T> run(std::function<dravik::Result<T>(ClientSession&)> work)
    {
        if (m_direct) {
            dravik::Result<T> out;
            const auto ran = runHere([&](ClientSession& s) { out = work(s); });
            if (!ran.ok())
                return ran.template as<T>();
            return out;
        }
        auto slot = std::make_shared<dravik::Result<T>>();
        const auto ran = runOnWorker([slot, work = std::move(work)](ClientSession& s) { *slot = work(s); });
        if (!ran.ok())
            return ran.template as<T>();
        return std::move(*slot);
    }

    void setEventSink(EventSink sink);
    QString lastError() const;  // any thread
    bool sessionOpen() const { return m_sessionOpen.load(); }

private:
    struct Job {
        std::function<void(ClientSession&)> work;
        bool done = false;
        bool ran = false;
    };
    // The caller's own thread drives the session (`work` runs before it returns, if at all).
    dravik::Result<> runHere(const std::function<void(ClientSession&)>& work);
    // The worker does, while the caller waits (`work` may run after a caller gave up).
    dravik::Result<> runOnWorker(std::function<void(ClientSession&)> work);
    bool fromInside() const;
    void loop();
    void deliver(const Event& e);
    void publish();  // the session's state for other threads; with m_ioMx held
    template <typename Attempt>
    bool within(int ms, Attempt attempt) const;

    std::unique_ptr<ClientSession> m_session;  // whoever holds m_ioMx drives it
    int m_limitMs = 0;
    bool m_direct = false;
    std::unique_ptr<QThread> m_thread;

    // Hand-over between the callers and the worker.
    std::mutex m_submitMx;
    std::mutex m_mx;
    std::condition_variable m_cv;
    std::shared_ptr<Job> m_job;
    std::atomic<int> m_waiting{0};  // calls waiting for the session: a keep-alive gives way
    std::atomic<bool> m_stopping{false};  // the destructor waits: so does nobody else
    bool m_stop = false;
    bool m_finished = false;  // the worker has let go of everything

    std::timed_mutex m_ioMx;
    std::atomic<bool> m_pingsArmed{false};  // the worker waits for a PING time, not for a session
    std::atomic<std::thread::id> m_ioOwner{};

    // Read from any thread.
    mutable std::mutex m_infoMx;
    QString m_lastError;
    EventSink m_sink;
    std::atomic<bool> m_sessionOpen{false};
};

} // namespace dravik::link
