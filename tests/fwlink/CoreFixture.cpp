/*
 * Feeds encoded frames byte by byte into the session over the brick core and decodes what comes
 * out. Calls and state queries share one running seq, starting at 2 because the constructor's
 * HELLO takes 1. Here, time moves just in advance().
 */
#include "CoreFixture.h"

#include "link/Bodies.h"

#include <QTest>

namespace fwtest {

using namespace dravik::link;

CoreFixture::CoreFixture() : brick(state, ports), session(brick, out, "dravik-brick 0.1", "1")
{
    brick::core::init(state, 1);
    for (char c : encodeFrame(Kind::Hello, 1, *encodeHello({1, QStringLiteral("Dravik"), std::nullopt})))
        session.receive(static_cast<uint8_t>(c), nowMs);
    decoder.feed(out.take());
}

std::vector<Frame> CoreFixture::call(int dispId, const std::vector<dravik::Value>& args)
{
    for (char c : encodeFrame(Kind::Call, seq++, SessionFixture::callBody(dispId, args)))
        session.receive(static_cast<uint8_t>(c), nowMs);
    brick.passEvents(session, nowMs);
    return decoder.feed(out.take());
}

QByteArray CoreFixture::stateJson()
{
    QByteArray text;
    for (;;) {
        for (char c : encodeFrame(Kind::StateQuery, seq++, encodeStateQuery(static_cast<quint16>(text.size()))))
            session.receive(static_cast<uint8_t>(c), nowMs);
        const auto frames = decoder.feed(out.take());
        if (frames.size() != 1 || frames[0].kind != Kind::State)
            return {};
        text += frames[0].body;
        // A full body may have more behind it, so a text of exactly kMaxBody bytes takes another
        // query before the loop ends.
        if (frames[0].body.size() < kMaxBody)
            return text;
    }
}

std::vector<Frame> CoreFixture::advance(int ms)
{
    for (int i = 0; i < ms; ++i) {
        ++nowMs;
        // Steps the core at multiples of 10: advance(25) from 1000 does so at 1010 and 1020.
        if (nowMs % 10 == 0)
            brick::core::step(state, ports);
        session.poll(nowMs);
        brick.passEvents(session, nowMs);
    }
    return decoder.feed(out.take());
}

} // namespace fwtest
