/*
 * Turns the structs of the link protocol into frame bodies and back. Each encoder fills a Writer
 * field by field, and most parsers read the same fields in the same order through a Reader and let
 * finish() decide whether the body counts. Errors are collected inside Writer and Reader, so field
 * code runs straight through and the verdict falls once at the end. The challenge and answer
 * bodies bypass both classes, since they are raw bytes of fixed length.
 */
#include "link/Bodies.h"

#include "link/KeyProof.h"
#include "link/LittleEndian.h"

#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace dravik::link {

using dravik::Value;
using dravik::ValueKind;

namespace {

// Builds one body. A text that does not fit only clears m_ok, so an encoder can write all its
// fields and ask result() once. m_out is built on m_b, so m_b must stay declared before it.
class Writer {
public:
    Writer() { m_b.reserve(64); }  // a call's or an answer's body in one allocation
    void u8(std::uint8_t v) { m_out.u8(v); }
    void u16(std::uint16_t v) { m_out.u16(v); }
    void u32(std::uint32_t v) { m_out.u32(v); }
    void text(const QString& s)
    {
        // The limit counts UTF-8 bytes, not characters: 128 times "ä" is 256 bytes and is refused,
        // though it is only 128 characters.
        const QByteArray utf8 = s.toUtf8();
        if (utf8.size() > kMaxText) {
            m_ok = false;
            return;
        }
        u8(static_cast<std::uint8_t>(utf8.size()));
        m_out.bytes(utf8);
    }
    void cutText(const QString& s)
    {
        const QByteArray utf8 = utf8Prefix(s, kMaxText);
        u8(static_cast<std::uint8_t>(utf8.size()));
        m_out.bytes(utf8);
    }
    void bytes(const QByteArray& raw)
    {
        if (raw.size() > kMaxText) {
            m_ok = false;
            return;
        }
        u8(static_cast<std::uint8_t>(raw.size()));
        m_out.bytes(raw);
    }
    void value(const Value& v)
    {
        // The tag is the enumerator's own number, and Reader::value() matches the literals 0 to 4,
        // so renumbering ValueKind would change the wire format.
        u8(static_cast<std::uint8_t>(v.kind()));
        switch (v.kind()) {
        case ValueKind::Empty: break;
        case ValueKind::Flag: u8(v.toFlag() ? 1 : 0); break;
        // Negative numbers travel as two's complement: -2 is written as 0xFFFE, and the reader's
        // cast to int16_t makes it -2 again.
        case ValueKind::Int16: u16(static_cast<std::uint16_t>(v.toInt())); break;
        case ValueKind::Int32: u32(static_cast<std::uint32_t>(v.toInt())); break;
        case ValueKind::Text: text(v.toText()); break;
        }
    }
    bool values(const std::vector<Value>& vs)
    {
        if (vs.size() > 255)
            return false;
        u8(static_cast<std::uint8_t>(vs.size()));
        for (const auto& v : vs)
            value(v);
        return true;
    }
    void fail() { m_ok = false; }
    std::optional<QByteArray> result() const
    {
        if (!m_ok || m_b.size() > kMaxBody)
            return std::nullopt;
        return m_b;
    }
    // Skips the checks of result(). Its callers write only fixed-width numbers and cutText(),
    // neither of which clears m_ok.
    const QByteArray& raw() const { return m_b; }

private:
    QByteArray m_b;
    LittleEndianAppender<QByteArray> m_out{m_b};
    bool m_ok = true;
};

// Takes a body apart in the order Writer built it. A failure sticks in m_in, so parsers may read
// on and leave the check to finish(); values read after a failure mean nothing and are dropped
// there.
class Reader {
public:
    explicit Reader(QByteArrayView b) : m_in(b) {}
    bool ok() const { return m_in.ok(); }
    bool atEnd() const { return m_in.atEnd(); }
    bool done() const { return ok() && atEnd(); }
    void fail() { m_in.fail(); }

    std::uint8_t u8() { return m_in.u8(); }
    std::uint16_t u16() { return m_in.u16(); }
    std::uint32_t u32() { return m_in.u32(); }
    QByteArray raw()
    {
        const int n = u8();
        return m_in.take(n).toByteArray();
    }
    // Bad text leaves the structure intact: the caller decides what it means.
    QString text()
    {
        const QByteArray utf8 = raw();
        if (!ok())
            return {};
        auto s = decodeStrictText(utf8);
        if (!s) {
            // Only counted, not failed: the length byte was right, so the fields behind this text
            // can still be read.
            ++m_badTexts;
            return {};
        }
        return *s;
    }
    int badTexts() const { return m_badTexts; }
    Value value()
    {
        switch (u8()) {
        case 0: return Value();
        case 1: {
            const std::uint8_t b = u8();
            if (b > 1)
                fail();
            return Value::flag(b == 1);
        }
        case 2: return Value::int16(static_cast<std::int16_t>(u16()));
        case 3: return Value::int32(static_cast<std::int32_t>(u32()));
        case 4: return Value::text(text());
        default: fail(); return Value();
        }
    }
    std::vector<Value> values(int* firstBadText = nullptr)
    {
        const int n = u8();
        std::vector<Value> out;
        // Stops at the first failure, so a large count in a short body does not produce a long run
        // of meaningless values.
        for (int i = 0; i < n && ok(); ++i) {
            const int before = m_badTexts;
            out.push_back(value());
            // Compares the count before and after each value and keeps only the first hit: for a
            // number, a bad text and another bad text, the index is 1.
            if (firstBadText && *firstBadText < 0 && m_badTexts > before)
                *firstBadText = i;
        }
        return out;
    }

private:
    LittleEndianReader m_in;
    int m_badTexts = 0;
};

// Bodies whose bad text is not the parser's to report: bad text drops them.
template <typename T>
std::optional<T> finish(const Reader& r, T t, bool badTextAllowed = false)
{
    // done() also demands that nothing is left over: the result body 1, 1, 0 reads as a true flag
    // with one byte remaining and is refused.
    if (!r.done() || (r.badTexts() > 0 && !badTextAllowed))
        return std::nullopt;
    return t;
}

} // namespace

// Empty input passes the ASCII test, so it gives an empty text and not nullopt.
std::optional<QString> decodeStrictText(QByteArrayView utf8)
{
    // Plain ASCII (motor lists, most names) is strict UTF-8 as it stands, and cannot hold a BOM.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(utf8);
    // A leading BOM kept as U+FEFF, so it can be refused rather than silently dropped.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString s = dec.decode(utf8);
    // Encoding the result again catches input that the decoder accepted but that would not come
    // back byte for byte.
    if (dec.hasError() || s.startsWith(QChar(0xFEFF)) || s.toUtf8() != utf8)
        return std::nullopt;
    return s;
}

QString notStrictTextError(const QString& what)
{
    return QStringLiteral("%1 ist kein gültiger UTF-8-Text (ungültige Bytes oder ein Byte-Order-Zeichen am Anfang).")
        .arg(what);
}

QByteArray utf8Prefix(const QString& text, int maxBytes)
{
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= maxBytes)
        return utf8;
    // With 128 times "ä" and a limit of 255, byte 255 is a continuation byte, so n drops to 254,
    // where a first byte stands; 254 bytes, or 127 whole characters, remain.
    qsizetype n = maxBytes;
    // Back off continuation bytes so the cut lands before a character's first byte.
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
        --n;
    utf8.truncate(n);
    return utf8;
}

std::optional<QByteArray> encodeHello(const Hello& h)
{
    Writer w;
    w.u16(h.version);
    w.text(h.name);
    if (h.nonce)
        w.bytes(*h.nonce);
    return w.result();
}

// No lengths are written: parseChallenge() splits at kNonceBytes, so the nonce must have exactly
// that size.
QByteArray encodeChallenge(const Challenge& c) { return c.nonce + c.proof; }

QByteArray encodeAnswer(const Answer& a) { return a.proof; }

QByteArray encodeWelcome(const Welcome& wl)
{
    Writer w;
    w.u16(wl.version);
    w.u16(wl.brickModel);
    w.cutText(wl.firmware);
    // Nothing marks the field as absent; parseWelcome() knows it by the bytes left after the
    // firmware.
    if (!wl.bootId.isEmpty())
        w.cutText(wl.bootId);
    return w.raw();
}

QByteArray encodeRefused(const Refused& r)
{
    Writer w;
    w.u32(r.status);
    w.cutText(r.why);
    return w.raw();
}

std::optional<QByteArray> encodeCall(const Call& c)
{
    Writer w;
    w.u8(c.dispId);
    w.u8(c.callKind);
    if (!w.values(c.args))
        return std::nullopt;
    return w.result();
}

std::optional<QByteArray> encodeResult(const Value& v)
{
    Writer w;
    w.value(v);
    return w.result();
}

QByteArray encodeFault(const Fault& f)
{
    Writer w;
    w.u32(f.status);
    w.cutText(f.description);
    return w.raw();
}

std::optional<QByteArray> encodeEvent(const Event& e)
{
    Writer w;
    w.u8(e.eventId);
    if (!w.values(e.values))
        return std::nullopt;
    return w.result();
}

QByteArray encodeStateQuery(std::uint16_t offset)
{
    // The start of the state is asked for with an empty body, which parseStateQuery() reads back
    // as offset 0.
    if (offset == 0)
        return {};
    Writer w;
    w.u16(offset);
    return w.raw();
}

std::optional<Hello> parseHello(QByteArrayView body)
{
    Reader r(body);
    Hello h;
    h.version = r.u16();
    h.name = r.text();
    h.badName = r.badTexts() > 0;
    // The nonce is optional and last, so any byte left after the name means that one was sent. The
    // ok() check keeps a broken name from being followed by a pointless read.
    if (r.ok() && !r.atEnd())
        h.nonce = r.raw();
    return finish(r, std::move(h), true);
}

std::optional<Challenge> parseChallenge(QByteArrayView body)
{
    if (body.size() != kNonceBytes + kProofBytes)
        return std::nullopt;
    return Challenge{body.first(kNonceBytes).toByteArray(), body.sliced(kNonceBytes).toByteArray()};
}

std::optional<Answer> parseAnswer(QByteArrayView body)
{
    if (body.size() != kProofBytes)
        return std::nullopt;
    return Answer{body.toByteArray()};
}

std::optional<Welcome> parseWelcome(QByteArrayView body)
{
    Reader r(body);
    Welcome w;
    w.version = r.u16();
    w.brickModel = r.u16();
    w.firmware = r.text();
    if (r.ok() && !r.atEnd()) {
        w.bootId = r.text();
        // The encoder leaves an empty boot id out: one that is there must name something.
        if (w.bootId.isEmpty())
            return std::nullopt;
    }
    return finish(r, std::move(w));
}

std::optional<Refused> parseRefused(QByteArrayView body)
{
    Reader r(body);
    Refused f;
    f.status = r.u32();
    f.why = r.text();
    return finish(r, std::move(f));
}

std::optional<Call> parseCall(QByteArrayView body)
{
    Reader r(body);
    Call c;
    c.dispId = r.u8();
    c.callKind = r.u8();
    // Bad text does not drop the call: badTextArg records where it is, and finish() is told to let
    // it pass.
    c.args = r.values(&c.badTextArg);
    if (c.callKind < 1 || c.callKind > 3)
        return std::nullopt;
    return finish(r, std::move(c), true);
}

std::optional<Value> parseResult(QByteArrayView body)
{
    Reader r(body);
    Value v = r.value();
    return finish(r, std::move(v));
}

std::optional<Fault> parseFault(QByteArrayView body)
{
    Reader r(body);
    Fault f;
    f.status = r.u32();
    f.description = r.text();
    return finish(r, std::move(f));
}

std::optional<Event> parseEvent(QByteArrayView body)
{
    Reader r(body);
    Event e;
    e.eventId = r.u8();
    // Called without an index, unlike in parseCall(): finish() drops an event with bad text whole,
    // so its position is of no use.
    e.values = r.values();
    if (e.eventId < 1 || e.eventId > 9)
        return std::nullopt;
    return finish(r, std::move(e));
}

std::optional<std::uint16_t> parseStateQuery(QByteArrayView body)
{
    if (body.isEmpty())
        return std::uint16_t{0};
    Reader r(body);
    const std::uint16_t offset = r.u16();
    return finish(r, offset);
}

bool bodyParses(Kind kind, QByteArrayView body)
{
    // Without a default, compilers can warn when a new Kind has no case here; a number outside the
    // enumeration falls through to false.
    switch (kind) {
    case Kind::Hello: return parseHello(body).has_value();
    case Kind::Challenge: return parseChallenge(body).has_value();
    case Kind::Answer: return parseAnswer(body).has_value();
    case Kind::Welcome: return parseWelcome(body).has_value();
    case Kind::Refused: return parseRefused(body).has_value();
    case Kind::Call: return parseCall(body).has_value();
    case Kind::Result: return parseResult(body).has_value();
    case Kind::Fault: return parseFault(body).has_value();
    case Kind::Event: return parseEvent(body).has_value();
    case Kind::Ping:
    case Kind::Pong: return body.isEmpty();
    case Kind::StateQuery: return parseStateQuery(body).has_value();
    // A piece of the state may end inside a character; the whole is checked when joined.
    case Kind::State: return true;
    }
    return false;
}

// The same bytes as a RESULT body: the text "ab" becomes tag 4, length 2 and the two letters.
std::optional<QByteArray> encodeValue(const Value& v)
{
    return encodeResult(v);
}

std::optional<Value> decodeValue(QByteArrayView bytes)
{
    return parseResult(bytes);
}

} // namespace dravik::link
