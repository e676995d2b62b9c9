// libFuzzer target: arbitrary bytes into the frame decoder, whole and byte by
// byte. Whatever comes out must be a frame that encodes back to the same frame,
// and every body the decoder passes must survive its own parser's round trip.

#include "link/Bodies.h"
#include "link/Cobs.h"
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

void checkBody(const Frame& f)
{
    switch (f.kind) {
    case Kind::Call: {
        const auto c = parseCall(f.body);
        check(c.has_value());
        check(encodeCall(*c) == f.body);
        break;
    }
    case Kind::Result: {
        const auto v = parseResult(f.body);
        check(v.has_value());
        check(encodeResult(*v) == f.body);
        break;
    }
    case Kind::Event: {
        const auto e = parseEvent(f.body);
        check(e.has_value());
        check(encodeEvent(*e) == f.body);
        break;
    }
    case Kind::Fault: check(parseFault(f.body).has_value()); break;
    case Kind::Hello: check(parseHello(f.body).has_value()); break;
    case Kind::Welcome: check(parseWelcome(f.body).has_value()); break;
    case Kind::Refused: check(parseRefused(f.body).has_value()); break;
    case Kind::StateQuery: check(parseStateQuery(f.body).has_value()); break;
    case Kind::Ping:
    case Kind::Pong: check(f.body.isEmpty()); break;
    case Kind::State: break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    FrameDecoder whole;
    const auto frames = whole.feed(input);
    FrameDecoder single;
    std::size_t n = 0;
    for (std::size_t i = 0; i < size; ++i)
        if (auto f = single.feed(data[i])) {
            check(n < frames.size() && *f == frames[n]);
            ++n;
        }
    check(n == frames.size());
    check(whole.droppedTotal() == single.droppedTotal());

    for (const Frame& f : frames) {
        check(f.body.size() <= kMaxBody);
        checkBody(f);
        FrameDecoder again;
        const auto back = again.feed(encodeFrame(f));
        check(back.size() == 1 && back[0] == f);
    }

    const QByteArray stuffed = cobs::encode(input);
    check(!stuffed.contains('\0'));
    check(cobs::decode(stuffed) == std::optional<QByteArray>(input.toByteArray()));
    return 0;
}
