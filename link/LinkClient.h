#pragma once
// The control's way to a brick elsewhere: every operation travels as a CALL
// over a local socket, a serial line or TCP, and comes back as its result or
// the brick's fault.
//
// Threads: calls come synchronously from the GUI thread. This object owns a
// worker thread (it starts in the constructor and ends in the destructor).
// Over the local socket, which any thread may drive, the caller does its call
// itself under a lock on the link (transport, decoder, session): one round
// trip, no hand-over; the worker only sends the keep-alive PINGs while the
// link is idle, under the same lock, and gives way to a call that waits for
// it. Over a serial line or TCP, whose Qt devices belong to one thread, all
// link I/O runs on the worker: a call hands its request over through a
// mutex-guarded slot and waits for the answer. Events from the brick reach the
// sink on whichever thread drives the link when they arrive.
//
// Bound: on an open link a call ends within 6 x 150 ms; a call that must first
// make the link (start the brick server, handshake) ends within about 2 s; on a
// serial line, whose board may be booting after the reset the opening gave it, 2 s later.
//
// Closed link: each operation answers as its WhenClosed column says. A session
// that reaches another run of the brick than the last one (its WELCOME names a
// different boot id) fails the next call once with kBrickRestarted: the programs
// downloaded before are gone, and the user must be told (an EmergencyStop is sent
// all the same and leaves the message to the call after it).

#include "common/Link.h"
#include "link/LinkSettings.h"
#include "link/RequestChannel.h"

#include <QString>
#include <memory>

namespace dravik::link {

extern const QString kBrickRestarted;

struct ClientTiming {
    RequestTiming request;
    int keepAliveMs = 100;   // PING period while idle
    int openMs = 1100;       // making the link: open, start the server, handshake
    int serialBootMs = 2000; // serial only, on top: a board that opening the port resets boots this long
    int serverIdleExitS = 10;  // an on-demand server ends this long after its last client
    const dravik::Clock* clock = nullptr;  // what the times above are judged by (nullptr: real time); outlives the client
};

class LinkClient final : public dravik::Link {
public:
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
    const LinkCounters& counters() const;

private:
    class Worker;
    std::unique_ptr<Worker> m_worker;
};

} // namespace dravik::link
