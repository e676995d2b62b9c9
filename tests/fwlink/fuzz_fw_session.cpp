// libFuzzer target: the firmware's session with the real brick core behind it,
// fed frames made from the input (CRC right, so they get past the receiver) or
// the input's bytes as they are, with time passing in between. Everything the
// firmware sends must decode with the link's own decoder and parse by its kind.

#include "firmware/brick/CoreBrick.h"
#include "firmware/link/ByteQueue.h"
#include "firmware/link/Session.h"
#include "link/Bodies.h"
#include "link/Frame.h"
#include "link/FrameDecoder.h"

#include <cstdlib>

using namespace dravik::link;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

class Out final : public fw::ByteQueue {
public:
    uint16_t room() const override { return static_cast<uint16_t>(640 - bytes.size()); }
    void put(uint8_t b) override { bytes.append(static_cast<char>(b)); }
    QByteArray bytes;
};

class Ports final : public brick::core::Ports {
public:
    int light(uint8_t input) override { return input * 40; }
    bool contact(uint8_t input) override { return input == 0; }
    void motorChanged(uint8_t, const brick::core::MotorState&) override {}
    void soundStart(const brick::core::Tone*, uint8_t) override {}
    void soundStop() override {}
};

bool bodyParses(const Frame& f)
{
    switch (f.kind) {
    case Kind::Welcome: return parseWelcome(f.body).has_value();
    case Kind::Refused: return parseRefused(f.body).has_value();
    case Kind::Result: return parseResult(f.body).has_value();
    case Kind::Fault: return parseFault(f.body).has_value();
    case Kind::Event: return parseEvent(f.body).has_value();
    case Kind::Pong: return f.body.isEmpty();
    case Kind::State: return f.body.size() <= kMaxBody;
    default: return false;  // the brick sends nothing else
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static brick::core::State state;
    static Ports ports;
    brick::core::init(state, 1);
    fw::CoreBrick brick(state, ports);
    Out out;
    fw::Session session(brick, out, "dravik-brick 0.1", "1");
    FrameDecoder decoder;
    uint32_t now = 0;

    const auto drain = [&] {
        brick.passEvents(session, now);
        for (const Frame& f : decoder.feed(out.bytes))
            check(bodyParses(f));
        check(decoder.droppedTotal() == 0);
        out.bytes.clear();
    };
    const auto feed = [&](const QByteArray& wire) {
        for (char c : wire)
            session.receive(static_cast<uint8_t>(c), now);
        drain();
    };

    // Records: kind, seq, time to pass (ms), body length, body. A record with kind 0 is raw bytes.
    size_t i = 0;
    while (i + 4 <= size) {
        const uint8_t kindByte = data[i];
        const uint16_t seq = static_cast<uint16_t>(data[i + 1] % 8);  // few numbers: duplicates and repeats happen
        const uint8_t wait = data[i + 2];
        const size_t n = data[i + 3] <= size - i - 4 ? data[i + 3] : size - i - 4;
        const QByteArray body(reinterpret_cast<const char*>(data + i + 4), static_cast<qsizetype>(n));
        i += 4 + n;
        static const Kind kinds[] = {Kind::Hello, Kind::Call, Kind::Ping, Kind::StateQuery, Kind::Call, Kind::Result};
        if (kindByte == 0)
            feed(body);
        else
            feed(encodeFrame(kinds[kindByte % 6], seq, body));
        for (int ms = 0; ms < wait * 8; ++ms) {
            ++now;
            if (now % 10 == 0)
                brick::core::step(state, ports);
            session.poll(now);
            drain();
        }
    }
    return 0;
}
