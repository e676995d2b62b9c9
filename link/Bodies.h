#pragma once
// The bodies of the frame kinds and the tagged value codec. Every parse is
// strict: a missing byte, a trailing byte, a flag other than 0 or 1 or an
// unknown tag makes the whole body unparsable, and so does text that is not
// strict UTF-8 (decodeStrictText), except in a CALL's arguments and a HELLO's
// name: those bodies parse and say which text is bad, so the brick can refuse
// them with InvalidArg instead of leaving the peer to guess.

#include "common/Value.h"
#include "link/Frame.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

namespace dravik::link {

constexpr int kMaxText = 255;  // texts carry a u8 length
constexpr int kMaxKey = kMaxText;  // the longest shared key the settings take

struct Hello {
    std::uint16_t version = kProtocolVersion;
    QString name;
    std::optional<QByteArray> nonce;  // the client's challenge for the brick's key proof (TCP)
    bool badName = false;           // the name is not strict UTF-8 (name is then empty)
};
struct Challenge {
    QByteArray nonce;  // the brick's, for the client's proof
    QByteArray proof;  // brickProof over the HELLO's nonce and this one
};
struct Answer {
    QByteArray proof;  // clientProof
};
struct Welcome {
    std::uint16_t version = kProtocolVersion;
    std::uint16_t brickModel = 1;
    QString firmware{};
    QString bootId{};  // names this run of the brick; empty from a brick that does not say
};
struct Refused {
    std::uint32_t status = 0;
    QString why;
};
struct Call {
    std::uint8_t dispId = 0;
    std::uint8_t callKind = 1;
    std::vector<dravik::Value> args;
    int badTextArg = -1;  // the first argument (from 0) that is not strict UTF-8; it reads as empty text
};
struct Fault {
    std::uint32_t status = 0;
    QString description;
};
struct Event {
    std::uint8_t eventId = 0;
    std::vector<dravik::Value> values;
};

// Encoders return nothing when a text or the body would not fit; descriptions
// (REFUSED, FAULT, WELCOME) are cut at a character boundary instead.
std::optional<QByteArray> encodeHello(const Hello& h);
QByteArray encodeChallenge(const Challenge& c);
QByteArray encodeAnswer(const Answer& a);
QByteArray encodeWelcome(const Welcome& w);
QByteArray encodeRefused(const Refused& r);
std::optional<QByteArray> encodeCall(const Call& c);
std::optional<QByteArray> encodeResult(const dravik::Value& v);
QByteArray encodeFault(const Fault& f);
std::optional<QByteArray> encodeEvent(const Event& e);
QByteArray encodeStateQuery(std::uint16_t offset);

std::optional<Hello> parseHello(QByteArrayView body);
std::optional<Challenge> parseChallenge(QByteArrayView body);
std::optional<Answer> parseAnswer(QByteArrayView body);
std::optional<Welcome> parseWelcome(QByteArrayView body);
std::optional<Refused> parseRefused(QByteArrayView body);
std::optional<Call> parseCall(QByteArrayView body);
std::optional<dravik::Value> parseResult(QByteArrayView body);
std::optional<Fault> parseFault(QByteArrayView body);
std::optional<Event> parseEvent(QByteArrayView body);
std::optional<std::uint16_t> parseStateQuery(QByteArrayView body);  // the offset

// Whether a body of that kind parses; the decoder drops frames for which it does not.
bool bodyParses(Kind kind, QByteArrayView body);

// The value codec on its own (tags 0..4), for tests and tools.
std::optional<QByteArray> encodeValue(const dravik::Value& v);
std::optional<dravik::Value> decodeValue(QByteArrayView bytes);

// Strict UTF-8: the text, or nothing for bytes that are not UTF-8 (overlong
// forms and surrogates included) or that begin with a byte-order mark. A text
// taken encodes back to the very same bytes.
std::optional<QString> decodeStrictText(QByteArrayView utf8);
// The words for text that decodeStrictText refuses; `what` names it ("Der Name", a file).
QString notStrictTextError(const QString& what);

// A text cut to at most maxBytes of UTF-8 without splitting a character.
QByteArray utf8Prefix(const QString& text, int maxBytes);

} // namespace dravik::link
