#include "link/SessionThread.h"

#include "link/Bodies.h"
#include "link/ClientSession.h"

#include <QThread>

#include <algorithm>
#include <climits>

namespace dravik::link {

namespace {
const QString kNoAnswer = QStringLiteral("Der Baustein antwortet nicht.");
const QString kFromEvent = QStringLiteral("Aus einem Ereignis der Verbindung heraus ist kein Aufruf des Bausteins möglich.");
constexpr int kSafetyMarginMs = 3000;  // the caller's own limit beyond the session's bound
} // namespace

SessionThread::SessionThread(std::unique_ptr<ClientSession> session)
    : m_session(std::move(session)), m_limitMs(m_session->callBoundMs() + kSafetyMarginMs),
      m_direct(m_session->threadFree())
{
    m_session->setEventHandler([this](const Event& e) { deliver(e); });
    m_session->setAbandonCheck([this] { return m_waiting.load() > 0 || m_stopping.load(); });
    // A QThread (not a bare std::thread) so that sockets made on it get their notifiers.
    m_thread.reset(QThread::create([this] { loop(); }));
    m_thread->setObjectName(QStringLiteral("brick link"));
    m_thread->start();
}

SessionThread::~SessionThread()
{
    m_stopping = true;  // a keep-alive under way gives up too, whatever the clock says
    {
        std::lock_guard lk(m_mx);
        m_stop = true;
    }
    m_cv.notify_all();
    // Waiting on our own flag as well as the thread makes the hand-back visible to race checkers.
    {
        std::unique_lock lk(m_mx);
        m_cv.wait(lk, [&] { return m_finished; });
    }
    m_thread->wait();
}

// Tries `attempt` (given a real wait) in the slices the session's clock allows, until it
// succeeds or `ms` have passed on that clock.
template <typename Attempt>
bool SessionThread::within(int ms, Attempt attempt) const
{
    const dravik::Clock& clock = m_session->clock();
    const std::int64_t until = clock.nowMs() + ms;
    for (;;) {
        const auto left = static_cast<int>(std::clamp<std::int64_t>(until - clock.nowMs(), 0, INT_MAX));
        if (attempt(std::chrono::milliseconds(clock.realSliceMs(left))))
            return true;
        if (clock.nowMs() >= until)
            return false;
    }
}

// From the event sink, on the thread that drives the session: waiting for it would wait forever.
bool SessionThread::fromInside() const
{
    return QThread::currentThread() == m_thread.get() || m_ioOwner.load() == std::this_thread::get_id();
}

dravik::Result<> SessionThread::runHere(const std::function<void(ClientSession&)>& work)
{
    if (fromInside())
        return dravik::Result<>::fault(status::Unexpected, kFromEvent);
    ++m_waiting;  // a keep-alive under way makes room
    std::unique_lock io(m_ioMx, std::defer_lock);
    const bool mine = within(m_limitMs, [&](auto slice) { return io.try_lock_for(slice); });
    --m_waiting;
    if (!mine)
        return dravik::Result<>::failure(kNoAnswer);  // reported as failed, so it never runs
    m_ioOwner = std::this_thread::get_id();
    work(*m_session);
    m_ioOwner = std::thread::id();
    publish();
    io.unlock();
    // A session the worker does not know of yet needs its keep-alive.
    if (m_sessionOpen && !m_pingsArmed) {
        std::lock_guard lk(m_mx);
        m_cv.notify_all();
    }
    return dravik::success();
}

dravik::Result<> SessionThread::runOnWorker(std::function<void(ClientSession&)> work)
{
    if (fromInside())
        return dravik::Result<>::fault(status::Unexpected, kFromEvent);
    auto job = std::make_shared<Job>();
    std::lock_guard serial(m_submitMx);
    job->work = std::move(work);
    std::unique_lock lk(m_mx);
    m_job = job;
    ++m_waiting;
    m_cv.notify_all();
    if (!within(m_limitMs, [&](auto slice) { return m_cv.wait_for(lk, slice, [&] { return job->done; }); })) {
        job->done = true;
        // Reported as failed, so it must not run later either.
        if (m_job == job) {
            m_job.reset();
            --m_waiting;
        }
    }
    return job->ran ? dravik::success() : dravik::Result<>::failure(kNoAnswer);
}

void SessionThread::loop()
{
    const dravik::Clock& clock = m_session->clock();
    std::int64_t nextPing = clock.nowMs();
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lk(m_mx);
            m_pingsArmed = m_sessionOpen.load();
            const auto woken = [&] { return m_stop || m_job || (m_sessionOpen && !m_pingsArmed); };
            if (m_pingsArmed) {
                const auto left = static_cast<int>(std::clamp<std::int64_t>(nextPing - clock.nowMs(), 0, INT_MAX));
                m_cv.wait_for(lk, std::chrono::milliseconds(clock.realSliceMs(left)), woken);
            } else {
                m_cv.wait(lk, woken);
            }
            if (m_stop)
                break;
            job = std::move(m_job);
            if (job)
                --m_waiting;
        }
        if (job) {
            {
                std::lock_guard io(m_ioMx);
                job->work(*m_session);
                // Before the answer is handed back: the caller may move a stepped clock at once.
                nextPing = m_session->nextDeadline().value_or(clock.nowMs());
                publish();
            }
            {
                std::lock_guard lk(m_mx);
                if (!job->done)
                    job->ran = job->done = true;
            }
            m_cv.notify_all();
            continue;
        }
        if (m_sessionOpen && clock.nowMs() >= nextPing) {
            // A call that holds the session is traffic enough.
            std::unique_lock io(m_ioMx, std::try_to_lock);
            if (io.owns_lock()) {
                m_session->poll(clock.nowMs());
                nextPing = m_session->nextDeadline().value_or(clock.nowMs());
                publish();
            } else {
                nextPing = clock.nowMs() + m_session->keepAliveMs();
            }
        }
    }
    std::unique_lock io(m_ioMx);
    m_session->close();
    publish();
    m_session.reset();  // its transport's device was made on this thread, so it is dropped on it
    std::lock_guard lk(m_mx);
    m_finished = true;
    m_cv.notify_all();  // under the lock: the destructor cannot get ahead of it
}

void SessionThread::publish()
{
    m_sessionOpen = m_session->isOpen();
    std::lock_guard lk(m_infoMx);
    m_lastError = m_session->lastError();
}

void SessionThread::deliver(const Event& e)
{
    EventSink sink;
    {
        std::lock_guard lk(m_infoMx);
        sink = m_sink;
    }
    if (sink)
        sink(e.eventId, e.values);
}

void SessionThread::setEventSink(EventSink sink)
{
    std::lock_guard lk(m_infoMx);
    m_sink = std::move(sink);
}

QString SessionThread::lastError() const
{
    std::lock_guard lk(m_infoMx);
    return m_lastError;
}

} // namespace dravik::link
