#include "link/LinkClient.h"

#include "common/CallRules.h"
#include "link/Bodies.h"
#include "link/KeyProof.h"
#include "link/LocalSocketTransport.h"
#include "link/SerialTransport.h"
#include "link/TcpTransport.h"

#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace dravik::link {

using dravik::CallKind;
using dravik::CallResult;
using dravik::Op;
using dravik::Value;

const QString kBrickRestarted = QStringLiteral(
    "Der Baustein wurde neu gestartet; die geladenen Programme sind verloren. Bitte die Programme neu laden.");

namespace {

const QString kNoAnswer = QStringLiteral("Der Baustein antwortet nicht.");
const QString kBroken = QStringLiteral("Die Verbindung zum Baustein ist abgebrochen.");
const QString kBusy = QStringLiteral("Der Baustein wird schon von einem anderen Programm gesteuert.");
const QString kDownloadLost = QStringLiteral(
    "Die Verbindung zum Baustein ist während der Übertragung eines Programms abgebrochen; "
    "das Programm ist nicht vollständig angekommen.");
const QString kNotOpen = QStringLiteral("Die Verbindung zum Baustein ist nicht geöffnet.");
const QString kFromEvent = QStringLiteral("Aus einem Ereignis der Verbindung heraus ist kein Aufruf des Bausteins möglich.");
constexpr int kSafetyMarginMs = 3000;
constexpr int kBusyRetryMs = 300;  // how long a busy brick is asked again
constexpr int kBusyPauseMs = 30;  // the GUI thread's own limit beyond the worker's bound
constexpr int kServerPollMs = 15;  // how often a server just started is looked for

bool is(int dispId, Op op) { return dispId == static_cast<int>(op); }

// A FAULT is a failure whatever status a faulty brick put in it.
CallResult faultOf(QByteArrayView body)
{
    const auto f = parseFault(body);
    if (!f)
        return CallResult::fault(status::Exception);
    return CallResult::fault(status::failed(f->status) ? f->status : status::Exception, f->description);
}

} // namespace

class LinkClient::Worker final {
public:
    struct Job {
        std::function<void(Job&)> work;
        CallResult result;
        QByteArray state;
        bool done = false;
    };

    Worker(LinkSettings settings, QString program, ClientTiming timing)
        : m_settings(std::move(settings)), m_program(std::move(program)), m_timing(timing),
          m_clock(timing.clock ? *timing.clock : dravik::realClock())
    {
        // Not opened yet, so no thread owns it so far.
        m_transport = makeTransport();
        m_direct = m_transport && m_transport->threadFree();
        // A QThread (not a bare std::thread) so that sockets made on it get their notifiers.
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->setObjectName(QStringLiteral("brick link"));
        m_thread->start();
    }

    ~Worker()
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

    // GUI thread: hands the job over and waits for it.
    std::shared_ptr<Job> submit(std::function<void(Job&)> work)
    {
        auto job = std::make_shared<Job>();
        // From the event sink, on the worker itself: waiting for the worker would wait forever.
        if (QThread::currentThread() == m_thread.get() || m_ioOwner.load() == std::this_thread::get_id()) {
            job->result = CallResult::fault(status::Unexpected, kFromEvent);
            job->done = true;
            return job;
        }
        const int limit = openBoundMs() + (m_timing.request.maxResends + 1) * m_timing.request.resendMs * 2 +
                          kSafetyMarginMs;
        if (m_direct) {
            // The caller drives the link itself: one round trip, no hand-over to the worker.
            ++m_waiting;  // a keep-alive under way makes room
            std::unique_lock io(m_ioMx, std::defer_lock);
            const bool mine = lockWithin(io, limit);
            --m_waiting;
            if (!mine) {
                // Reported as failed, so it never runs.
                job->result = CallResult::fault(status::Exception, kNoAnswer);
                job->done = true;
                return job;
            }
            m_ioOwner = std::this_thread::get_id();
            work(*job);
            m_ioOwner = std::thread::id();
            m_lastTraffic = m_clock.nowMs();
            job->done = true;
            io.unlock();
            // A session the worker does not know of yet needs its keep-alive.
            if (m_sessionFlag && !m_pingsArmed) {
                std::lock_guard lk(m_mx);
                m_cv.notify_all();
            }
            return job;
        }
        std::lock_guard serial(m_submitMx);
        job->work = std::move(work);
        std::unique_lock lk(m_mx);
        m_job = job;
        ++m_waiting;
        m_cv.notify_all();
        if (!waitWithin(lk, limit, [&] { return job->done; })) {
            job->result = CallResult::fault(status::Exception, kNoAnswer);
            job->done = true;
            // Reported as failed, so it must not run later either.
            if (m_job == job) {
                m_job.reset();
                --m_waiting;
            }
        }
        return job;
    }

    void setEventSink(EventSink sink)
    {
        std::lock_guard lk(m_infoMx);
        m_sink = std::move(sink);
    }
    QString lastError() const
    {
        std::lock_guard lk(m_infoMx);
        return m_lastError;
    }
    bool sessionOpen() const { return m_sessionFlag.load(); }
    const LinkCounters& counters() const { return m_counters; }

    CallResult doCall(const OperationInfo& op, CallKind kind, const std::vector<Value>& args);
    QByteArray doQueryState();

private:
    void run();
    std::unique_ptr<Transport> makeTransport() const;
    bool openTransport(std::int64_t deadline);
    bool startServer(const QString& socketPath);
    bool handshake(std::int64_t deadline);
    bool keyProven(const QByteArray& key, const QByteArray& nonce, std::int64_t deadline);
    bool ensureSession(std::int64_t deadline);
    void dropSession();
    void keepAlive();
    bool probePart(int dispId) const;
    CallResult noBrick(const OperationInfo& info) const;
    QString withHint(const QString& what) const;
    CallResult doClose();
    void setError(const QString& text)
    {
        std::lock_guard lk(m_infoMx);
        m_lastError = text;
    }
    void deliver(const Event& e)
    {
        EventSink sink;
        {
            std::lock_guard lk(m_infoMx);
            sink = m_sink;
        }
        if (sink)
            sink(e.eventId, e.values);
    }
    std::uint16_t takeSeq() { return m_seq = nextSeq(m_seq); }
    // Points in time are the link clock's milliseconds.
    std::int64_t after(int ms) const { return m_clock.nowMs() + ms; }
    int msUntil(std::int64_t t) const { return static_cast<int>(std::clamp<std::int64_t>(t - m_clock.nowMs(), 0, INT_MAX)); }
    // Tries `attempt` (given a real wait) in the slices the link clock allows, until it
    // succeeds or `ms` have passed on that clock.
    template <typename Attempt>
    bool within(int ms, Attempt attempt) const
    {
        const std::int64_t until = after(ms);
        for (;;) {
            if (attempt(std::chrono::milliseconds(m_clock.realSliceMs(msUntil(until)))))
                return true;
            if (m_clock.nowMs() >= until)
                return false;
        }
    }
    bool lockWithin(std::unique_lock<std::timed_mutex>& io, int ms) const
    {
        return within(ms, [&](auto slice) { return io.try_lock_for(slice); });
    }
    template <typename Pred>
    bool waitWithin(std::unique_lock<std::mutex>& lk, int ms, Pred done)
    {
        return within(ms, [&](auto slice) { return m_cv.wait_for(lk, slice, done); });
    }
    // Making the link: a board on a serial line may still be in its boot loader after the
    // reset that opening the port gave it, and hears nothing until its firmware runs.
    int openBoundMs() const
    {
        return m_timing.openMs + (m_settings.kind == LinkKind::Serial ? m_timing.serialBootMs : 0);
    }
    std::int64_t requestDeadline() const
    {
        return after((m_timing.request.maxResends + 1) * m_timing.request.resendMs + 20);
    }

    // Fixed at construction.
    const LinkSettings m_settings;
    const QString m_program;
    const ClientTiming m_timing;
    const dravik::Clock& m_clock;
    LinkCounters m_counters;

    std::unique_ptr<QThread> m_thread;

    // Handover between the GUI thread and this thread.
    std::mutex m_submitMx;
    std::mutex m_mx;
    std::condition_variable m_cv;
    std::shared_ptr<Job> m_job;
    std::atomic<int> m_waiting{0};  // calls waiting for the link: a keep-alive gives way
    std::atomic<bool> m_stopping{false};  // the destructor waits: so does nobody else
    bool m_stop = false;
    bool m_finished = false;  // run() has let go of everything

    // A transport any thread may drive: the caller does its calls itself, under m_ioMx,
    // and the worker only keeps the idle link alive, under the same lock.
    bool m_direct = false;
    std::timed_mutex m_ioMx;
    std::atomic<bool> m_pingsArmed{false};  // the worker waits for a PING time, not for a session
    std::atomic<std::thread::id> m_ioOwner{};
    std::atomic<std::int64_t> m_lastTraffic{0};  // when a direct call last ended

    // Read from any thread.
    mutable std::mutex m_infoMx;
    QString m_lastError;
    EventSink m_sink;
    std::atomic<bool> m_sessionFlag{false};

    // The worker's alone, or, with m_direct, whoever holds m_ioMx.
    std::unique_ptr<Transport> m_transport;
    std::unique_ptr<RequestChannel> m_channel;
    bool m_session = false;
    bool m_linkWanted = false;  // OpenLink made the link; lost sessions are made again
    bool m_recording = false;   // a TaskBegin said true and its TaskEnd has not come: a lost session is not made again silently
    bool m_portOpen = false;    // how far the last attempt got, for the three probes
    bool m_brickAnswered = false;
    bool m_versionAccepted = false;
    QString m_bootId;           // the run of the brick last spoken to
    bool m_restarted = false;   // the brick reached now is another run: the next call says so
    std::uint16_t m_seq = 0;
};

void LinkClient::Worker::run()
{
    std::int64_t nextPing = m_clock.nowMs();
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lk(m_mx);
            m_pingsArmed = m_sessionFlag.load();
            const auto woken = [&] { return m_stop || m_job || (m_sessionFlag && !m_pingsArmed); };
            if (m_pingsArmed)
                m_cv.wait_for(lk, std::chrono::milliseconds(m_clock.realSliceMs(msUntil(nextPing))), woken);
            else
                m_cv.wait(lk, woken);
            if (m_stop)
                break;
            job = std::move(m_job);
            if (job)
                --m_waiting;
        }
        // Direct calls count as traffic: the link is kept alive only after a quiet spell.
        nextPing = std::max(nextPing, m_lastTraffic.load() + m_timing.keepAliveMs);
        if (job) {
            // Worked on a copy: a caller that gave up waiting owns the job again.
            Job scratch;
            {
                std::lock_guard io(m_ioMx);
                job->work(scratch);
            }
            // Before the answer is handed back: the caller may move a stepped clock at once.
            nextPing = after(m_timing.keepAliveMs);
            {
                std::lock_guard lk(m_mx);
                if (!job->done) {
                    job->result = std::move(scratch.result);
                    job->state = std::move(scratch.state);
                    job->done = true;
                }
            }
            m_cv.notify_all();
            continue;
        }
        if (m_sessionFlag && m_clock.nowMs() >= nextPing) {
            // A call that holds the link is traffic enough.
            std::unique_lock io(m_ioMx, std::try_to_lock);
            if (io.owns_lock() && m_session)
                keepAlive();
            nextPing = after(m_timing.keepAliveMs);
        }
    }
    std::unique_lock io(m_ioMx);
    dropSession();
    m_channel.reset();
    m_transport.reset();  // made on this thread, so dropped on it
    std::lock_guard lk(m_mx);
    m_finished = true;
    m_cv.notify_all();  // under the lock: the destructor cannot get ahead of it
}

std::unique_ptr<Transport> LinkClient::Worker::makeTransport() const
{
    switch (m_settings.kind) {
    case LinkKind::Serial: return std::make_unique<SerialTransport>(SerialOptions{m_settings.serialDevice(), m_settings.baud});
    case LinkKind::Local: return std::make_unique<LocalSocketTransport>(m_settings.localSocketPath());
    case LinkKind::Tcp: return std::make_unique<TcpTransport>(m_settings.host, m_settings.port);
    case LinkKind::Virtual: break;
    }
    return nullptr;
}

bool LinkClient::Worker::startServer(const QString& socketPath)
{
    const QFileInfo fi(m_program);
    if (!fi.isFile() || !fi.isExecutable()) {
        setError(QStringLiteral("Der Baustein-Server %1 ließ sich nicht starten: das Programm fehlt.").arg(m_program));
        return false;
    }
    const QStringList args{QStringLiteral("--socket"), socketPath, QStringLiteral("--idle-exit"),
                           QString::number(m_timing.serverIdleExitS)};
    if (!QProcess::startDetached(m_program, args)) {
        setError(QStringLiteral("Der Baustein-Server %1 ließ sich nicht starten.").arg(m_program));
        return false;
    }
    return true;
}

bool LinkClient::Worker::openTransport(std::int64_t deadline)
{
    if (!m_transport)
        m_transport = makeTransport();
    if (!m_channel) {
        m_channel = std::make_unique<RequestChannel>(*m_transport, m_timing.request, m_counters, m_clock);
        m_channel->setEventHandler([this](const Event& e) { deliver(e); });
        m_channel->setAbandonCheck([this] { return m_waiting.load() > 0 || m_stopping.load(); });
    }
    m_channel->resetDecoderState();
    const auto msLeft = [&] { return std::max(1, msUntil(deadline)); };
    if (m_transport->open(msLeft()))
        return true;
    if (m_settings.kind != LinkKind::Local || m_transport->lastFailure() != Transport::Failure::NothingThere ||
        m_program.isEmpty()) {
        setError(m_transport->lastError());
        return false;
    }
    const QString path = m_settings.localSocketPath();
    if (!startServer(path))
        return false;
    // The server starts in real time: the wait for it is bounded in real time as well.
    for (int tries = m_timing.openMs / kServerPollMs + 1; tries > 0 && m_clock.nowMs() < deadline; --tries) {
        QThread::msleep(kServerPollMs);
        if (m_transport->open(std::min(msLeft(), 200)))
            return true;
        if (m_transport->lastFailure() != Transport::Failure::NothingThere) {
            setError(m_transport->lastError());
            return false;
        }
    }
    setError(QStringLiteral("Der Baustein-Server wurde gestartet, meldet sich aber nicht an %1.").arg(path));
    return false;
}

bool LinkClient::Worker::handshake(std::int64_t deadline)
{
    // Over TCP, HELLO carries a fresh nonce and the brick must prove the key on it; the
    // local socket and the serial line ask no key, whatever the settings hold.
    const QByteArray key = m_settings.kind == LinkKind::Tcp ? m_settings.helloKey() : QByteArray();
    const QByteArray nonce = key.isEmpty() ? QByteArray() : makeNonce();
    Hello hello{kProtocolVersion, QStringLiteral("Dravik"), {}};
    if (!nonce.isEmpty())
        hello.nonce = nonce;
    const auto body = encodeHello(hello);
    m_seq = 1;
    auto outcome = m_channel->request(Kind::Hello, m_seq, *body, std::min(deadline, requestDeadline()));
    // Busy may only mean the brick has not yet seen our previous connection close
    // (we just made a new one): ask again for a moment before believing it.
    const auto busyUntil = std::min(deadline, after(kBusyRetryMs));
    for (int tries = kBusyRetryMs / kBusyPauseMs;
         tries > 0 && outcome == RequestChannel::Outcome::Reply && m_channel->reply().kind == Kind::Refused &&
           parseRefused(m_channel->reply().body).value_or(Refused{}).status == status::Busy &&
           after(kBusyPauseMs) < busyUntil;
         --tries) {
        QThread::msleep(kBusyPauseMs);
        outcome = m_channel->request(Kind::Hello, m_seq, *body, std::min(deadline, requestDeadline()));
    }
    // A booting board hears nothing: keep saying HELLO (the same number, so a late WELCOME
    // still answers it) for as long as the boot allowance lasts.
    while (outcome == RequestChannel::Outcome::NoAnswer && m_settings.kind == LinkKind::Serial &&
           m_clock.nowMs() < deadline)
        outcome = m_channel->request(Kind::Hello, m_seq, *body, std::min(deadline, requestDeadline()));
    if (outcome == RequestChannel::Outcome::NoAnswer) {
        setError(withHint(kNoAnswer));
        return false;
    }
    if (outcome != RequestChannel::Outcome::Reply) {
        setError(withHint(kBroken));
        return false;
    }
    m_brickAnswered = true;
    if (!keyProven(key, nonce, deadline))
        return false;
    const Frame& reply = m_channel->reply();
    if (reply.kind == Kind::Refused) {
        const auto r = parseRefused(reply.body);
        const std::uint32_t st = r ? r->status : 0;
        if (st == status::Busy)
            setError(kBusy);
        else if (st == status::NoCommonVersion)
            setError(QStringLiteral("Der Baustein spricht keine Protokollversion, die Dravik versteht (Dravik: "
                                    "Version %1).")
                         .arg(kProtocolVersion));
        else
            setError(QStringLiteral("Der Baustein hat die Verbindung abgelehnt: %1")
                         .arg(r && !r->why.isEmpty() ? r->why : QStringLiteral("ohne Angabe von Gründen.")));
        return false;
    }
    const auto w = parseWelcome(reply.body);
    if (!w || w->version != kProtocolVersion) {
        setError(QStringLiteral("Der Baustein spricht Protokollversion %1; Dravik braucht Version %2.")
                     .arg(w ? w->version : 0)
                     .arg(kProtocolVersion));
        return false;
    }
    if (w->brickModel != m_settings.pBrick) {
        setError(QStringLiteral("Am anderen Ende antwortet Bausteinmodell %1; eingestellt ist Modell %2.")
                     .arg(w->brickModel)
                     .arg(m_settings.pBrick));
        return false;
    }
    if (!w->bootId.isEmpty()) {
        if (!m_bootId.isEmpty() && w->bootId != m_bootId)
            m_restarted = true;
        m_bootId = w->bootId;
    }
    m_versionAccepted = true;
    m_session = true;
    m_sessionFlag = true;
    ++m_counters.sessions;
    setError({});
    return true;
}

// The brick's answer to a keyed HELLO must be its proof of the key, checked before
// anything else is sent; then ours goes out, and its reply is left in the channel. A
// HELLO without a key needs no proof, and a CHALLENGE to it proves nothing.
bool LinkClient::Worker::keyProven(const QByteArray& key, const QByteArray& nonce, std::int64_t deadline)
{
    const Frame& reply = m_channel->reply();
    if (reply.kind == Kind::Refused)
        return true;  // said below, as for any HELLO
    const auto challenge = reply.kind == Kind::Challenge ? parseChallenge(reply.body) : std::nullopt;
    if (nonce.isEmpty() && !challenge)
        return true;
    if (nonce.isEmpty() || !challenge || !sameProof(challenge->proof, brickProof(key, nonce, challenge->nonce))) {
        setError(QStringLiteral("Die Gegenstelle an %1 weist den Schlüssel nicht nach; sie ist nicht der eingestellte "
                                "Baustein-Server. Dravik sendet ihr keinen Aufruf.")
                     .arg(m_transport->describe()));
        return false;
    }
    const auto outcome = m_channel->request(Kind::Answer, m_seq, encodeAnswer({clientProof(key, challenge->nonce, nonce)}),
                                            std::min(deadline, requestDeadline()));
    if (outcome == RequestChannel::Outcome::Reply)
        return true;
    setError(withHint(outcome == RequestChannel::Outcome::NoAnswer ? kNoAnswer : kBroken));
    return false;
}

bool LinkClient::Worker::ensureSession(std::int64_t deadline)
{
    if (m_session && m_transport && m_transport->isOpen())
        return true;
    dropSession();
    m_portOpen = m_brickAnswered = m_versionAccepted = false;
    if (!openTransport(deadline))
        return false;
    m_portOpen = true;
    if (handshake(deadline))
        return true;
    // Leave nothing half-open: the next attempt starts from the transport again.
    m_transport->close();
    return false;
}

void LinkClient::Worker::dropSession()
{
    m_session = false;
    m_sessionFlag = false;
    if (m_transport)
        m_transport->close();
}

void LinkClient::Worker::keepAlive()
{
    const auto outcome = m_channel->request(Kind::Ping, takeSeq(), {}, requestDeadline(), /*abandonable*/ true);
    ++m_counters.pings;
    switch (outcome) {
    case RequestChannel::Outcome::Reply:
        if (m_channel->reply().kind == Kind::Refused) {
            setError(QStringLiteral("Der Baustein hat die Sitzung beendet."));
            dropSession();
        }
        break;
    case RequestChannel::Outcome::Abandoned:
        break;
    case RequestChannel::Outcome::NoAnswer:
        setError(withHint(kNoAnswer));
        dropSession();
        break;
    case RequestChannel::Outcome::Closed:
    case RequestChannel::Outcome::Broken:
        setError(withHint(kBroken));
        dropSession();
        break;
    }
}

QString LinkClient::Worker::withHint(const QString& what) const
{
    const QString where = m_transport ? m_transport->describe() : QString();
    return what + QLatin1Char(' ') +
           QStringLiteral("Bitte prüfen, ob der Baustein eingeschaltet und angeschlossen ist (%1).").arg(where);
}

bool LinkClient::Worker::probePart(int dispId) const
{
    if (is(dispId, Op::Probe79))
        return m_portOpen;
    if (is(dispId, Op::Probe77))
        return m_brickAnswered;
    return m_versionAccepted;
}

CallResult LinkClient::Worker::noBrick(const OperationInfo& info) const
{
    QString why = lastError();
    if (why.isEmpty())
        why = kNotOpen;
    return answerWithoutLink(info, probePart(info.dispId), why);
}

CallResult LinkClient::Worker::doClose()
{
    m_linkWanted = false;
    CallResult result = CallResult::of(Value::flag(false));
    if (m_session && m_transport && m_transport->isOpen()) {
        const auto body = encodeCall({static_cast<std::uint8_t>(Op::CloseLink), 1, {}});
        const auto outcome = m_channel->request(Kind::Call, takeSeq(), *body, requestDeadline());
        if (outcome == RequestChannel::Outcome::Reply) {
            const Frame& reply = m_channel->reply();
            if (reply.kind == Kind::Result)
                result = CallResult::of(parseResult(reply.body).value_or(Value::flag(false)));
            else if (reply.kind == Kind::Fault)
                result = faultOf(reply.body);
        }
    }
    dropSession();
    m_portOpen = m_brickAnswered = m_versionAccepted = false;
    return result;
}

CallResult LinkClient::Worker::doCall(const OperationInfo& op, CallKind kind, const std::vector<Value>& args)
{
    const OperationInfo* info = &op;
    const int dispId = op.dispId;
    const QString unusable = !m_settings.valid() ? m_settings.error()
                             : m_settings.kind == LinkKind::Virtual
                                 ? QStringLiteral("Die Verbindungsart „virtual“ läuft nicht über eine Leitung.")
                                 : QString();
    if (!unusable.isEmpty()) {
        // Opening is where such settings are reported; the rest answer as without a link,
        // so that closing still works.
        setError(unusable);
        if (info->opensLink())
            return CallResult::fault(status::Exception, unusable);
        return answerWithoutLink(*info, false, unusable);
    }
    if (is(dispId, Op::CloseLink)) {
        m_recording = false;
        return doClose();
    }

    const bool opener = info->opensLink();
    // The link is lost for this call: it reports why, and a download it belonged to has ended with it.
    const auto lost = [this](const QString& why) {
        m_recording = false;
        dropSession();
        setError(why);
        return CallResult::fault(status::Exception, why);
    };
    // A program's statements sent on to a new session would reach a brick that records nothing.
    const auto lostDownload = [&] { return lost(kDownloadLost); };
    if (!m_session || !m_transport || !m_transport->isOpen()) {
        if (m_recording && !opener)
            return lostDownload();
        m_recording = false;
        if ((!opener && !m_linkWanted) || !ensureSession(after(openBoundMs())))
            return noBrick(*info);
    }
    if (opener)
        m_linkWanted = true;

    const auto body = encodeCall({static_cast<std::uint8_t>(dispId), static_cast<std::uint8_t>(kind), args});
    if (!body)
        return CallResult::fault(status::InvalidArg,
                                 QStringLiteral("Ein Argument ist zu lang für die Verbindung zum Baustein."));
    for (int attempt = 0;; ++attempt) {
        if (m_restarted && !is(dispId, Op::EmergencyStop)) {
            // Not sent: the user must first hear that the programs are gone. An emergency
            // stop is never held back; the next call says it instead.
            m_restarted = false;
            m_recording = false;
            setError(kBrickRestarted);
            return CallResult::fault(status::Exception, kBrickRestarted);
        }
        const auto outcome = m_channel->request(Kind::Call, takeSeq(), *body, requestDeadline());
        const bool retry = attempt == 0;
        switch (outcome) {
        case RequestChannel::Outcome::Reply: {
            const Frame& reply = m_channel->reply();
            if (reply.kind == Kind::Result) {
                Value v = parseResult(reply.body).value_or(Value());
                if (is(dispId, Op::OpenLink) && v.toFlag())
                    setError({});  // also ends the note of a restarted brick
                if (is(dispId, Op::TaskBegin))
                    m_recording = v.toFlag();
                else if (is(dispId, Op::TaskEnd) || opener)
                    m_recording = false;
                return CallResult::of(std::move(v));
            }
            if (reply.kind == Kind::Fault) {
                if (is(dispId, Op::TaskEnd))
                    m_recording = false;
                return faultOf(reply.body);
            }
            break;  // REFUSED: the brick holds no session of ours
        }
        case RequestChannel::Outcome::Closed:
            break;  // the link was gone before the call left
        case RequestChannel::Outcome::Broken:
            return lost(withHint(kBroken));
        case RequestChannel::Outcome::NoAnswer:
        case RequestChannel::Outcome::Abandoned:
            return lost(withHint(kNoAnswer));
        }
        // The brick did not run the call, so making the link afresh cannot run it twice.
        dropSession();
        if (m_recording && !opener)
            return lostDownload();
        if (!retry || !ensureSession(after(openBoundMs())))
            return noBrick(*info);
    }
}

QByteArray LinkClient::Worker::doQueryState()
{
    if (!m_settings.valid() || m_settings.kind == LinkKind::Virtual || !ensureSession(after(openBoundMs())))
        return {};
    QByteArray all;
    for (;;) {
        const auto outcome = m_channel->request(Kind::StateQuery, takeSeq(),
                                                encodeStateQuery(static_cast<std::uint16_t>(all.size())),
                                                requestDeadline());
        if (outcome != RequestChannel::Outcome::Reply || m_channel->reply().kind != Kind::State) {
            if (outcome != RequestChannel::Outcome::Reply)
                dropSession();
            return {};
        }
        const QByteArray& piece = m_channel->reply().body;
        all += piece;
        if (piece.size() < kMaxBody)
            return all;
        if (all.size() > 65535)
            return {};
    }
}

LinkClient::LinkClient(LinkSettings settings, QString serverProgram, ClientTiming timing)
    : m_worker(std::make_unique<Worker>(std::move(settings), std::move(serverProgram), timing))
{
}

LinkClient::~LinkClient() = default;

CallResult LinkClient::call(const OperationInfo& op, CallKind kind, const std::vector<Value>& args)
{
    // The row is a constant of the table, so the worker's thread may hold it by reference.
    const auto work = [this, &op, kind, args](Worker::Job& job) { job.result = m_worker->doCall(op, kind, args); };
    return m_worker->submit(work)->result;
}

void LinkClient::setEventSink(EventSink sink) { m_worker->setEventSink(std::move(sink)); }

QByteArray LinkClient::queryState()
{
    return m_worker->submit([this](Worker::Job& job) { job.state = m_worker->doQueryState(); })->state;
}

QString LinkClient::lastError() const { return m_worker->lastError(); }
bool LinkClient::sessionOpen() const { return m_worker->sessionOpen(); }
const LinkCounters& LinkClient::counters() const { return m_worker->counters(); }

} // namespace dravik::link
