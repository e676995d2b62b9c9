// libFuzzer target: arbitrary bytes into the frame decoder, whole and byte by
// byte. Whatever comes out must be a frame that encodes back to the same frame,
// and every body the decoder passes must survive its own parser's round trip,
// byte for byte; text is taken strictly or not at all.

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
        if (c->badTextArg < 0)
            check(encodeCall(*c) == f.body);
        else
            check(c->badTextArg < int(c->args.size()) && c->args[std::size_t(c->badTextArg)] == dravik::Value::text({}));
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
    case Kind::Fault: {
        const auto x = parseFault(f.body);
        check(x.has_value() && encodeFault(*x) == f.body);
        break;
    }
    case Kind::Hello: {
        const auto h = parseHello(f.body);
        check(h.has_value());
        if (!h->badName)
            check(encodeHello(*h) == f.body);
        break;
    }
    case Kind::Welcome: {
        const auto w = parseWelcome(f.body);
        check(w.has_value() && encodeWelcome(*w) == f.body);
        break;
    }
    case Kind::Refused: {
        const auto r = parseRefused(f.body);
        check(r.has_value() && encodeRefused(*r) == f.body);
        break;
    }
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

    // The input as a bare body of each kind, too: behind a CRC the fuzzer rarely gets that far.
    for (const Kind k : {Kind::Hello, Kind::Welcome, Kind::Refused, Kind::Call, Kind::Result, Kind::Fault, Kind::Event})
        if (size <= std::size_t(kMaxBody) && bodyParses(k, input))
            checkBody(Frame{k, 0, input.toByteArray()});

    for (const Frame& f : frames) {
        check(f.body.size() <= kMaxBody);
        checkBody(f);
        FrameDecoder again;
        const auto back = again.feed(encodeFrame(f));
        check(back.size() == 1 && back[0] == f);
    }

    // The input as a text, and as a motor list in a CALL, bare and behind a byte-order mark:
    // taken byte for byte, or refused.
    if (size <= std::size_t(kMaxText - 3)) {
        for (const QByteArray& text : {input.toByteArray(), QByteArray("\xEF\xBB\xBF") + input.toByteArray()}) {
            const auto decoded = decodeStrictText(text);
            if (decoded)
                check(decoded->toUtf8() == text && !decoded->startsWith(QChar(0xFEFF)));
            const QByteArray body = QByteArray("\x11\x01\x01\x04", 4) + char(text.size()) + text;
            const auto call = parseCall(body);
            check(call.has_value() && (call->badTextArg < 0) == decoded.has_value());
            checkBody(Frame{Kind::Call, 0, body});
        }
    }

    const QByteArray stuffed = cobs::encode(input);
    check(!stuffed.contains('\0'));
    check(cobs::decode(stuffed) == std::optional<QByteArray>(input.toByteArray()));
    return 0;
}
