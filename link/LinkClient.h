#pragma once
// The control's way to a brick elsewhere: every operation travels as a CALL
// over a local socket, a serial line or TCP, and comes back as its result or
// the brick's fault.
//
// Made of three parts: the session with the brick (ClientSession: handshake,
// numbers, resends, answers while closed, events, the download's bookkeeping,
// the keep-alive), the server launcher it asks for a local brick server
// (ServerLauncher), and the hand-over between the caller's thread and the
// session (SessionThread: its worker thread and the two modes).
//
// Threads: calls come synchronously from the GUI thread; see SessionThread for
// who drives the link. Events from the brick reach the sink on whichever thread
// drives the link when they arrive.
//
// Bound: on an open link a call ends within 6 x 150 ms; a call that must first
// make the link (start the brick server, handshake) ends within about 2 s; on a
// serial line, whose board may be booting after the reset the opening gave it, 2 s later.
//
// Closed link: each operation answers as its WhenClosed column says; a brick that
// restarted fails the next call once with kBrickRestarted (see ClientSession).

#include "common/Link.h"
#include "link/ClientSession.h"
#include "link/LinkSettings.h"
#include "link/RequestChannel.h"

#include <QString>
#include <memory>

namespace dravik::link {

class SessionThread;

class LinkClient final : public dravik::Link {
public:
    // An empty `serverProgram` starts no server.
    LinkClient(LinkSettings settings, QString serverProgram, ClientTiming timing = {});
    ~LinkClient() override;
    Q_DISABLE_COPY_MOVE(LinkClient)

    using BrickCalls::call;
    CallResult call(const OperationInfo& op, CallKind kind, const std::vector<Value>& args) override;
    void setEventSink(EventSink sink) override;
    bool isOpen() const override { return sessionOpen(); }
    QString lastError() const override;  // why the link last failed; empty when it did not
    // The brick's STATE JSON (opens the link if needed); empty when it cannot be had.
    QByteArray queryState();

    bool sessionOpen() const;
    const LinkCounters& counters() const { return m_counters; }

private:
    LinkCounters m_counters;  // before the session, which counts into it
    std::unique_ptr<SessionThread> m_thread;
};

} // namespace dravik::link
