/*
 * Drives the session from encoded frames in to decoded frames out, through one decoder that keeps
 * its state between calls. ScriptedBrick stands behind the session, recording the calls it gets
 * and answering with the preset result or fault. Here, time moves just in advance().
 */
#include "FwFixture.h"

#include "link/Bodies.h"

#include <QTest>

#include <cstring>

namespace fwtest {

using namespace dravik::link;

namespace {
const char kFirmwareText[] = "dravik-brick 0.1";
const char kBootId[] = "7";

dravik::Value fromWire(const fw::WireValue& v)
{
    switch (v.tag) {
    case fw::tag::Flag: return dravik::Value::flag(v.number != 0);
    case fw::tag::Int16: return dravik::Value::int16(static_cast<std::int16_t>(v.number));
    case fw::tag::Int32: return dravik::Value::int32(v.number);
    case fw::tag::Text:
        // The length is passed along, so the text needs no terminating zero.
        return dravik::Value::text(QString::fromUtf8(reinterpret_cast<const char*>(v.text), v.length));
    default: return dravik::Value();
    }
}
} // namespace

QByteArray hex(const char* spaced) { return QByteArray::fromHex(QByteArray(spaced).replace(' ', "")); }

void ScriptedBrick::call(uint8_t dispId, uint8_t, const fw::WireValue* args, uint8_t count, fw::CallReply& reply)
{
    // Keeps count as received, while args stops at kMaxArgs, so the two can differ.
    Seen s{dispId, count, {}};
    for (int i = 0; i < count && i < fw::kMaxArgs; ++i)
        s.args.push_back(fromWire(args[i]));
    calls.push_back(s);
    if (answerOk) {
        reply.result(answer);
        return;
    }
    reply.fault(faultStatus);
    std::memcpy(reply.text, faultText.constData(), static_cast<std::size_t>(faultText.size()));
    reply.length = static_cast<uint8_t>(faultText.size());
}

SessionFixture::SessionFixture() : session(brick, out, kFirmwareText, kBootId) {}

std::vector<Frame> SessionFixture::drain()
{
    return decoder.feed(out.take());
}

std::vector<Frame> SessionFixture::sendWire(const QByteArray& wire)
{
    for (char c : wire)
        session.receive(static_cast<uint8_t>(c), nowMs);
    // Polled at the same nowMs, so output the session leaves to poll() is returned without time
    // passing.
    session.poll(nowMs);
    return drain();
}

std::vector<Frame> SessionFixture::send(Kind kind, quint16 seq, const QByteArray& body)
{
    return sendWire(encodeFrame(kind, seq, body));
}

std::vector<Frame> SessionFixture::advance(int ms)
{
    for (int i = 0; i < ms; ++i) {
        // One poll per millisecond, so no deadline is jumped over: advance(400) from 1000 polls at
        // 1001 to 1400.
        ++nowMs;
        session.poll(nowMs);
    }
    return drain();
}

void SessionFixture::hello(quint16 seq)
{
    const auto frames = send(Kind::Hello, seq, *encodeHello({1, QStringLiteral("Dravik"), std::nullopt}));
    // A failed comparison leaves hello() here, so frames[0] is not read when nothing came back.
    QCOMPARE(frames.size(), std::size_t{1});
    QCOMPARE(frames[0].kind, Kind::Welcome);
}

QByteArray SessionFixture::callBody(int dispId, const std::vector<dravik::Value>& args)
{
    return *encodeCall({static_cast<std::uint8_t>(dispId), 1, args, -1});
}

} // namespace fwtest
