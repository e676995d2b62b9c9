#pragma once
// One client's session with a brick over one transport: making the link (opening
// the transport, asking the launcher for a local server when nobody answers, the
// handshake with its key proof), the sequence numbers, calls and their resends,
// the answers while closed (each operation's WhenClosed column), the brick's
// events, the download's bookkeeping and the keep-alive.
//
// Single-threaded: one thread at a time drives it, and it has no thread or event
// loop of its own. Every wait is a blocking one on the transport and every
// deadline comes from the injected clock, so a test with a fake transport steps
// time instead of sleeping. The keep-alive is a function of now: poll(now) sends
// the PING that nextDeadline() names.
//
// A session that reaches another run of the brick than the last one (its WELCOME
// names a different boot id) fails the next call once with kBrickRestarted: the
// programs downloaded before are gone, and the user must be told (an EmergencyStop
// is sent all the same and leaves the message to the call after it).

#include "common/Clock.h"
#include "common/Operations.h"
#include "common/Result.h"
#include "link/LinkSettings.h"
#include "link/RequestChannel.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace dravik::link {

class ServerLauncher;
class Transport;

extern const QString kBrickRestarted;

struct ClientTiming {
    RequestTiming request;
    int keepAliveMs = 100;   // PING period while idle
    int openMs = 1100;       // making the link: open, start the server, handshake
    int serialBootMs = 2000; // serial only, on top: a board that opening the port resets boots this long
    int serverIdleExitS = 10;  // an on-demand server ends this long after its last client
    const dravik::Clock* clock = nullptr;  // what the times above are judged by (nullptr: real time); outlives the client
};

class ClientSession final {
public:
    // `transport` is null where the settings name no line (every call then answers as
    // closed); without a `launcher` nobody starts a server.
    ClientSession(LinkSettings settings, ClientTiming timing, std::unique_ptr<Transport> transport,
                  std::unique_ptr<ServerLauncher> launcher, LinkCounters& counters);
    ~ClientSession();
    Q_DISABLE_COPY_MOVE(ClientSession)

    CallResult call(const OperationInfo& op, CallKind kind, const std::vector<Value>& args);
    // The brick's STATE JSON (makes the link if needed).
    dravik::Result<QByteArray> queryState();

    // Sends the keep-alive PING if one is due at `nowMs`.
    void poll(std::int64_t nowMs);
    // When the next PING falls due; nothing while there is no session.
    std::optional<std::int64_t> nextDeadline() const;

    bool isOpen() const;
    const QString& lastError() const { return m_lastError; }  // why the link last failed; empty when it did not
    // Whether any thread may drive it (one at a time), not only the one that opened the transport.
    bool threadFree() const;
    // The most one call may take on the clock, making the link included.
    int callBoundMs() const;
    int keepAliveMs() const { return m_timing.keepAliveMs; }
    const dravik::Clock& clock() const { return m_clock; }

    void setEventHandler(std::function<void(const Event&)> handler);
    // A keep-alive under way gives up as soon as this says so (a call is waiting).
    void setAbandonCheck(std::function<bool()> check);
    // Ends the session and the transport's device.
    void close();

private:
    dravik::Result<> openTransport(std::int64_t deadline);
    dravik::Result<> handshake(std::int64_t deadline);
    dravik::Result<> keyProven(const QByteArray& key, const QByteArray& nonce, std::int64_t deadline);
    // Makes the link unless it is up; a failure is also kept as lastError().
    bool ensureSession(std::int64_t deadline);
    void dropSession();
    void keepAlive();
    CallResult sendCall(const OperationInfo& op, CallKind kind, const std::vector<Value>& args);
    CallResult closeLink();
    CallResult noBrick(const OperationInfo& info) const;
    CallResult lost(const QString& why);
    bool probePart(int dispId) const;
    QString withHint(const QString& what) const;
    RequestChannel::Outcome request(Kind kind, std::uint16_t seq, const QByteArray& body, std::int64_t deadline,
                                    bool abandonable = false);
    std::uint16_t takeSeq() { return m_seq = nextSeq(m_seq); }
    std::int64_t after(int ms) const { return m_clock.nowMs() + ms; }
    int openBoundMs() const;
    std::int64_t requestDeadline() const;

    const LinkSettings m_settings;
    const ClientTiming m_timing;
    const dravik::Clock& m_clock;
    LinkCounters& m_counters;
    std::unique_ptr<Transport> m_transport;
    std::unique_ptr<ServerLauncher> m_launcher;
    std::unique_ptr<RequestChannel> m_channel;

    QString m_lastError;
    bool m_session = false;
    bool m_linkWanted = false;  // OpenLink made the link; lost sessions are made again
    bool m_recording = false;   // a TaskBegin said true and its TaskEnd has not come: a lost session is not made again silently
    bool m_portOpen = false;    // how far the last attempt got, for the three probes
    bool m_brickAnswered = false;
    bool m_versionAccepted = false;
    QString m_bootId;           // the run of the brick last spoken to
    bool m_restarted = false;   // the brick reached now is another run: the next call says so
    std::uint16_t m_seq = 0;
    std::int64_t m_lastTrafficMs = 0;  // when the last request ended: the keep-alive counts from there
};

} // namespace dravik::link
