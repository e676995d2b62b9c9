// libFuzzer target: arbitrary bytes into the frame decoder, whole and byte by
// byte. Whatever comes out must be a frame that encodes back to the same frame,
// and every body the decoder passes must survive its own parser's round trip,
// byte for byte; text is taken strictly or not at all.

#include "link/Bodies.h"
#include "link/Cobs.h"
#include "link/Frame.h"
#include "link/FrameDecoder.h"

#include <cstdlib>
#include <type_traits>

using namespace dravik::link;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Parsed and encoded again, a body gives back the very same bytes, unless `taken`
// says the parsed form is not meant to (a text refused and read as empty).
template <auto Parse, auto Encode, auto Taken = nullptr>
void roundTrip(const QByteArray& body)
{
    const auto parsed = Parse(body);
    check(parsed.has_value());
    if constexpr (!std::is_null_pointer_v<decltype(Taken)>)
        if (!Taken(*parsed))
            return;
    check(Encode(*parsed) == body);
}

bool nameTaken(const Hello& h) { return !h.badName; }

bool argsTaken(const Call& c)
{
    if (c.badTextArg < 0)
        return true;
    // The bad text reads as empty, so the brick can refuse it.
    check(c.badTextArg < int(c.args.size()) && c.args[std::size_t(c.badTextArg)] == dravik::Value::text({}));
    return false;
}

void parses(const QByteArray& body) { check(parseStateQuery(body).has_value()); }
void isEmpty(const QByteArray& body) { check(body.isEmpty()); }
void anything(const QByteArray&) {}

// What every body of each kind must satisfy.
struct BodyRule {
    Kind kind;
    void (*check)(const QByteArray& body);
};
constexpr BodyRule kBodyRules[] = {
    {Kind::Hello, roundTrip<parseHello, encodeHello, nameTaken>},
    {Kind::Challenge, roundTrip<parseChallenge, encodeChallenge>},
    {Kind::Answer, roundTrip<parseAnswer, encodeAnswer>},
    {Kind::Welcome, roundTrip<parseWelcome, encodeWelcome>},
    {Kind::Refused, roundTrip<parseRefused, encodeRefused>},
    {Kind::Call, roundTrip<parseCall, encodeCall, argsTaken>},
    {Kind::Result, roundTrip<parseResult, encodeResult>},
    {Kind::Fault, roundTrip<parseFault, encodeFault>},
    {Kind::Event, roundTrip<parseEvent, encodeEvent>},
    {Kind::StateQuery, parses},
    {Kind::Ping, isEmpty},
    {Kind::Pong, isEmpty},
    {Kind::State, anything},
};

void checkBody(const Frame& f)
{
    for (const BodyRule& rule : kBodyRules)
        if (rule.kind == f.kind)
            return rule.check(f.body);
    check(false);  // a kind the decoder should not have passed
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
    if (size <= std::size_t(kMaxBody))
        for (const BodyRule& rule : kBodyRules)
            if (bodyParses(rule.kind, input))
                rule.check(input.toByteArray());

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
