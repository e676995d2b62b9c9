#include "link/ClientSession.h"

#include "common/CallRules.h"
#include "link/Bodies.h"
#include "link/KeyProof.h"
#include "link/ServerLauncher.h"
#include "link/Transport.h"

#include <QThread>

#include <algorithm>
#include <climits>

namespace dravik::link {

using dravik::CallKind;
using dravik::CallResult;
using dravik::Op;
using dravik::Result;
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
constexpr int kBusyRetryMs = 300;  // how long a busy brick is asked again
constexpr int kBusyPauseMs = 30;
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

ClientSession::ClientSession(LinkSettings settings, ClientTiming timing, std::unique_ptr<Transport> transport,
                             std::unique_ptr<ServerLauncher> launcher, LinkCounters& counters)
    : m_settings(std::move(settings)), m_timing(timing),
      m_clock(timing.clock ? *timing.clock : dravik::realClock()), m_counters(counters),
      m_transport(std::move(transport)), m_launcher(std::move(launcher))
{
    if (m_transport)
        m_channel = std::make_unique<RequestChannel>(*m_transport, m_timing.request, m_counters, m_clock);
}

ClientSession::~ClientSession() = default;

void ClientSession::setEventHandler(std::function<void(const Event&)> handler)
{
    if (m_channel)
        m_channel->setEventHandler(std::move(handler));
}

void ClientSession::setAbandonCheck(std::function<bool()> check)
{
    if (m_channel)
        m_channel->setAbandonCheck(std::move(check));
}

bool ClientSession::isOpen() const { return m_session; }
bool ClientSession::threadFree() const { return m_transport && m_transport->threadFree(); }

// Making the link: a board on a serial line may still be in its boot loader after the
// reset that opening the port gave it, and hears nothing until its firmware runs.
int ClientSession::openBoundMs() const
{
    return m_timing.openMs + (m_settings.kind == LinkKind::Serial ? m_timing.serialBootMs : 0);
}

int ClientSession::callBoundMs() const
{
    return openBoundMs() + (m_timing.request.maxResends + 1) * m_timing.request.resendMs * 2;
}

std::int64_t ClientSession::requestDeadline() const
{
    return after((m_timing.request.maxResends + 1) * m_timing.request.resendMs + 20);
}

RequestChannel::Outcome ClientSession::request(Kind kind, std::uint16_t seq, const QByteArray& body,
                                               std::int64_t deadline, bool abandonable)
{
    const auto outcome = m_channel->request(kind, seq, body, deadline, abandonable);
    m_lastTrafficMs = m_clock.nowMs();
    return outcome;
}

std::optional<std::int64_t> ClientSession::nextDeadline() const
{
    if (!m_session)
        return std::nullopt;
    return m_lastTrafficMs + m_timing.keepAliveMs;
}

void ClientSession::poll(std::int64_t nowMs)
{
    const auto due = nextDeadline();
    if (due && nowMs >= *due)
        keepAlive();
}

void ClientSession::close()
{
    dropSession();
}

Result<> ClientSession::openTransport(std::int64_t deadline)
{
    m_channel->resetDecoderState();
    const auto msLeft = [&] { return std::max(1, static_cast<int>(std::clamp<std::int64_t>(deadline - m_clock.nowMs(), 0, INT_MAX))); };
    if (m_transport->open(msLeft()))
        return success();
    if (m_settings.kind != LinkKind::Local || m_transport->lastFailure() != Transport::Failure::NothingThere ||
        !m_launcher)
        return Result<>::failure(m_transport->lastError());
    const QString path = m_settings.localSocketPath();
    if (const auto launched = m_launcher->launch(path); !launched.ok())
        return launched;
    // The server starts in real time: the wait for it is bounded in real time as well.
    for (int tries = m_timing.openMs / kServerPollMs + 1; tries > 0 && m_clock.nowMs() < deadline; --tries) {
        QThread::msleep(kServerPollMs);
        if (m_transport->open(std::min(msLeft(), 200)))
            return success();
        if (m_transport->lastFailure() != Transport::Failure::NothingThere)
            return Result<>::failure(m_transport->lastError());
    }
    return Result<>::failure(
        QStringLiteral("Der Baustein-Server wurde gestartet, meldet sich aber nicht an %1.").arg(path));
}

Result<> ClientSession::handshake(std::int64_t deadline)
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
    const auto sayHello = [&] { return request(Kind::Hello, m_seq, *body, std::min(deadline, requestDeadline())); };
    auto outcome = sayHello();
    // Busy may only mean the brick has not yet seen our previous connection close
    // (we just made a new one): ask again for a moment before believing it.
    const auto busyUntil = std::min(deadline, after(kBusyRetryMs));
    for (int tries = kBusyRetryMs / kBusyPauseMs;
         tries > 0 && outcome == RequestChannel::Outcome::Reply && m_channel->reply().kind == Kind::Refused &&
           parseRefused(m_channel->reply().body).value_or(Refused{}).status == status::Busy &&
           after(kBusyPauseMs) < busyUntil;
         --tries) {
        QThread::msleep(kBusyPauseMs);
        outcome = sayHello();
    }
    // A booting board hears nothing: keep saying HELLO (the same number, so a late WELCOME
    // still answers it) for as long as the boot allowance lasts.
    while (outcome == RequestChannel::Outcome::NoAnswer && m_settings.kind == LinkKind::Serial &&
           m_clock.nowMs() < deadline)
        outcome = sayHello();
    if (outcome == RequestChannel::Outcome::NoAnswer)
        return Result<>::failure(withHint(kNoAnswer));
    if (outcome != RequestChannel::Outcome::Reply)
        return Result<>::failure(withHint(kBroken));
    m_brickAnswered = true;
    if (const auto proven = keyProven(key, nonce, deadline); !proven.ok())
        return proven;
    const Frame& reply = m_channel->reply();
    if (reply.kind == Kind::Refused) {
        const auto r = parseRefused(reply.body);
        const std::uint32_t st = r ? r->status : 0;
        if (st == status::Busy)
            return Result<>::failure(kBusy);
        if (st == status::NoCommonVersion)
            return Result<>::failure(
                QStringLiteral("Der Baustein spricht keine Protokollversion, die Dravik versteht (Dravik: "
                               "Version %1).")
                    .arg(kProtocolVersion));
        return Result<>::failure(QStringLiteral("Der Baustein hat die Verbindung abgelehnt: %1")
                                     .arg(r && !r->why.isEmpty() ? r->why : QStringLiteral("ohne Angabe von Gründen.")));
    }
    const auto w = parseWelcome(reply.body);
    if (!w || w->version != kProtocolVersion)
        return Result<>::failure(QStringLiteral("Der Baustein spricht Protokollversion %1; Dravik braucht Version %2.")
                                     .arg(w ? w->version : 0)
                                     .arg(kProtocolVersion));
    if (w->brickModel != m_settings.pBrick)
        return Result<>::failure(QStringLiteral("Am anderen Ende antwortet Bausteinmodell %1; eingestellt ist Modell %2.")
                                     .arg(w->brickModel)
                                     .arg(m_settings.pBrick));
    if (!w->bootId.isEmpty()) {
        if (!m_bootId.isEmpty() && w->bootId != m_bootId)
            m_restarted = true;
        m_bootId = w->bootId;
    }
    m_versionAccepted = true;
    return success();
}

// The brick's answer to a keyed HELLO must be its proof of the key, checked before
// anything else is sent; then ours goes out, and its reply is left in the channel. A
// HELLO without a key needs no proof, and a CHALLENGE to it proves nothing.
Result<> ClientSession::keyProven(const QByteArray& key, const QByteArray& nonce, std::int64_t deadline)
{
    const Frame& reply = m_channel->reply();
    if (reply.kind == Kind::Refused)
        return success();  // said by the caller, as for any HELLO
    const auto challenge = reply.kind == Kind::Challenge ? parseChallenge(reply.body) : std::nullopt;
    if (nonce.isEmpty() && !challenge)
        return success();
    if (nonce.isEmpty() || !challenge || !sameProof(challenge->proof, brickProof(key, nonce, challenge->nonce)))
        return Result<>::failure(
            QStringLiteral("Die Gegenstelle an %1 weist den Schlüssel nicht nach; sie ist nicht der eingestellte "
                           "Baustein-Server. Dravik sendet ihr keinen Aufruf.")
                .arg(m_transport->describe()));
    const auto outcome = request(Kind::Answer, m_seq, encodeAnswer({clientProof(key, challenge->nonce, nonce)}),
                                 std::min(deadline, requestDeadline()));
    if (outcome == RequestChannel::Outcome::Reply)
        return success();
    return Result<>::failure(withHint(outcome == RequestChannel::Outcome::NoAnswer ? kNoAnswer : kBroken));
}

bool ClientSession::ensureSession(std::int64_t deadline)
{
    if (m_session && m_transport->isOpen())
        return true;
    dropSession();
    m_portOpen = m_brickAnswered = m_versionAccepted = false;
    if (const auto opened = openTransport(deadline); !opened.ok()) {
        m_lastError = opened.description;
        return false;
    }
    m_portOpen = true;
    if (const auto welcomed = handshake(deadline); !welcomed.ok()) {
        m_lastError = welcomed.description;
        // Leave nothing half-open: the next attempt starts from the transport again.
        m_transport->close();
        return false;
    }
    m_session = true;
    ++m_counters.sessions;
    m_lastError.clear();
    return true;
}

void ClientSession::dropSession()
{
    m_session = false;
    if (m_transport)
        m_transport->close();
}

void ClientSession::keepAlive()
{
    const auto outcome = request(Kind::Ping, takeSeq(), {}, requestDeadline(), /*abandonable*/ true);
    ++m_counters.pings;
    switch (outcome) {
    case RequestChannel::Outcome::Reply:
        if (m_channel->reply().kind == Kind::Refused) {
            m_lastError = QStringLiteral("Der Baustein hat die Sitzung beendet.");
            dropSession();
        }
        break;
    case RequestChannel::Outcome::Abandoned:
        break;
    case RequestChannel::Outcome::NoAnswer:
        m_lastError = withHint(kNoAnswer);
        dropSession();
        break;
    case RequestChannel::Outcome::Closed:
    case RequestChannel::Outcome::Broken:
        m_lastError = withHint(kBroken);
        dropSession();
        break;
    }
}

QString ClientSession::withHint(const QString& what) const
{
    const QString where = m_transport ? m_transport->describe() : QString();
    return what + QLatin1Char(' ') +
           QStringLiteral("Bitte prüfen, ob der Baustein eingeschaltet und angeschlossen ist (%1).").arg(where);
}

bool ClientSession::probePart(int dispId) const
{
    if (is(dispId, Op::Probe79))
        return m_portOpen;
    if (is(dispId, Op::Probe77))
        return m_brickAnswered;
    return m_versionAccepted;
}

CallResult ClientSession::noBrick(const OperationInfo& info) const
{
    QString why = m_lastError;
    if (why.isEmpty())
        why = kNotOpen;
    return answerWithoutLink(info, probePart(info.dispId), why);
}

// The link is lost for this call: it reports why, and a download it belonged to has ended with it.
CallResult ClientSession::lost(const QString& why)
{
    m_recording = false;
    dropSession();
    m_lastError = why;
    return CallResult::fault(status::Exception, why);
}

CallResult ClientSession::closeLink()
{
    m_recording = false;
    m_linkWanted = false;
    CallResult result = CallResult::of(Value::flag(false));
    if (m_session && m_transport->isOpen()) {
        const auto body = encodeCall({static_cast<std::uint8_t>(Op::CloseLink), 1, {}});
        const auto outcome = request(Kind::Call, takeSeq(), *body, requestDeadline());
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

CallResult ClientSession::call(const OperationInfo& op, CallKind kind, const std::vector<Value>& args)
{
    const QString unusable = !m_settings.valid() ? m_settings.error()
                             : !m_transport
                                 ? QStringLiteral("Die Verbindungsart „virtual“ läuft nicht über eine Leitung.")
                                 : QString();
    if (!unusable.isEmpty()) {
        // Opening is where such settings are reported; the rest answer as without a link,
        // so that closing still works.
        m_lastError = unusable;
        if (op.opensLink())
            return CallResult::fault(status::Exception, unusable);
        return answerWithoutLink(op, false, unusable);
    }
    if (is(op.dispId, Op::CloseLink))
        return closeLink();
    return sendCall(op, kind, args);
}

CallResult ClientSession::sendCall(const OperationInfo& op, CallKind kind, const std::vector<Value>& args)
{
    const int dispId = op.dispId;
    const bool opener = op.opensLink();
    // A program's statements sent on to a new session would reach a brick that records nothing.
    if (!m_session || !m_transport->isOpen()) {
        if (m_recording && !opener)
            return lost(kDownloadLost);
        m_recording = false;
        if ((!opener && !m_linkWanted) || !ensureSession(after(openBoundMs())))
            return noBrick(op);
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
            m_lastError = kBrickRestarted;
            return CallResult::fault(status::Exception, kBrickRestarted);
        }
        const auto outcome = request(Kind::Call, takeSeq(), *body, requestDeadline());
        const bool retry = attempt == 0;
        switch (outcome) {
        case RequestChannel::Outcome::Reply: {
            const Frame& reply = m_channel->reply();
            if (reply.kind == Kind::Result) {
                Value v = parseResult(reply.body).value_or(Value());
                if (is(dispId, Op::OpenLink) && v.toFlag())
                    m_lastError.clear();  // also ends the note of a restarted brick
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
        // The brick drops a half-received program with the session: the user must hear
        // that it did not arrive, and the next statement acts at once.
        case RequestChannel::Outcome::Broken:
            return lost(m_recording && !opener ? kDownloadLost : withHint(kBroken));
        case RequestChannel::Outcome::NoAnswer:
        case RequestChannel::Outcome::Abandoned:
            return lost(m_recording && !opener ? kDownloadLost : withHint(kNoAnswer));
        }
        // The brick did not run the call, so making the link afresh cannot run it twice.
        dropSession();
        if (m_recording && !opener)
            return lost(kDownloadLost);
        if (!retry || !ensureSession(after(openBoundMs())))
            return noBrick(op);
    }
}

Result<QByteArray> ClientSession::queryState()
{
    if (!m_settings.valid())
        return Result<QByteArray>::failure(m_settings.error());
    if (!m_transport)
        return Result<QByteArray>::failure(
            QStringLiteral("Die Verbindungsart „virtual“ läuft nicht über eine Leitung."));
    if (!ensureSession(after(openBoundMs())))
        return Result<QByteArray>::failure(m_lastError);
    QByteArray all;
    for (;;) {
        const auto outcome = request(Kind::StateQuery, takeSeq(),
                                     encodeStateQuery(static_cast<std::uint16_t>(all.size())), requestDeadline());
        if (outcome != RequestChannel::Outcome::Reply) {
            dropSession();
            return Result<QByteArray>::failure(
                withHint(outcome == RequestChannel::Outcome::NoAnswer ? kNoAnswer : kBroken));
        }
        if (m_channel->reply().kind != Kind::State)
            return Result<QByteArray>::failure(QStringLiteral("Der Baustein gibt seinen Zustand nicht heraus."));
        const QByteArray& piece = m_channel->reply().body;
        all += piece;
        if (piece.size() < kMaxBody)
            return Result<QByteArray>::of(std::move(all));
        if (all.size() > 65535)
            return Result<QByteArray>::failure(QStringLiteral("Der Zustand des Bausteins ist zu lang."));
    }
}

} // namespace dravik::link
