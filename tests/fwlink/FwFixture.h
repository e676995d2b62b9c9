#pragma once
// The firmware's session on the desktop: a brick of the test's own behind the
// seam, an output queue of a chosen size, time stepped by hand, and every
// frame that comes out decoded by the link's own FrameDecoder.

#include "firmware/link/BrickPort.h"
#include "firmware/link/ByteQueue.h"
#include "firmware/link/Session.h"
#include "common/Value.h"
#include "link/Frame.h"
#include "link/FrameDecoder.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace fwtest {

class QueueOut final : public fw::ByteQueue {
public:
    uint16_t room() const override { return static_cast<uint16_t>(capacity - bytes.size()); }
    void put(uint8_t b) override { bytes.append(static_cast<char>(b)); }
    QByteArray take() { QByteArray b = bytes; bytes.clear(); return b; }

    int capacity = 640;
    QByteArray bytes;
};

// Records what the session asks of it; answers calls as told.
class ScriptedBrick final : public fw::BrickPort {
public:
    void call(uint8_t dispId, uint8_t callKind, const fw::WireValue* args, uint8_t count, fw::CallReply& reply) override;
    void brakeImmediateMotors() override { ++brakes; }
    void sessionEnded() override { ++sessionsEnded; }
    void snapshot(fw::StateSnapshot& s) override { s = state; ++snapshots; }

    struct Seen {
        int dispId;
        int count;
        std::vector<dravik::Value> args;
    };
    std::vector<Seen> calls;
    int brakes = 0, sessionsEnded = 0, snapshots = 0;
    // The next answers: a value, or a fault with a text.
    bool answerOk = true;
    fw::WireValue answer = fw::WireValue::flag(true);
    uint32_t faultStatus = 0;
    QByteArray faultText;
    fw::StateSnapshot state{};
};

class SessionFixture {
public:
    SessionFixture();

    // Feeds the frame as the client would send it; returns the frames that came out.
    std::vector<dravik::link::Frame> send(dravik::link::Kind kind, quint16 seq, const QByteArray& body = {});
    std::vector<dravik::link::Frame> sendWire(const QByteArray& wire);
    std::vector<dravik::link::Frame> advance(int ms);  // time passes; what came out meanwhile
    std::vector<dravik::link::Frame> drain();
    void hello(quint16 seq = 1);  // a session, its WELCOME taken
    static QByteArray callBody(int dispId, const std::vector<dravik::Value>& args);

    QueueOut out;
    ScriptedBrick brick;
    fw::Session session;
    dravik::link::FrameDecoder decoder;
    uint32_t nowMs = 1000;
};

QByteArray hex(const char* spaced);

} // namespace fwtest
