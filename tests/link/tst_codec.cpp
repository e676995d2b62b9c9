// The frame codec against the protocol's worked examples, the published CRC and
// COBS check values, and what the receiver drops.

#include "link/Bodies.h"
#include "link/Cobs.h"
#include "link/Crc16.h"
#include "link/Frame.h"
#include "link/FrameDecoder.h"
#include "link/LittleEndian.h"

#include <QTest>

using dravik::Value;
using namespace dravik::link;

namespace {
// Spaces are only for the reader. An empty string gives an empty array, which the worked examples
// use to mean that no wire end was given.
QByteArray hex(const char* spaced) { return QByteArray::fromHex(QByteArray(spaced).replace(' ', "")); }

// The loop counts in int, so a range up to 0xFF ends; a byte-wide counter would wrap to 0 and
// never pass the limit.
QByteArray range(int from, int to)  // bytes from..to inclusive
{
    QByteArray b;
    for (int i = from; i <= to; ++i)
        b.append(static_cast<char>(i));
    return b;
}

// Appends the checksum low byte first, as the frame carries it: a PING with number 7 has CRC
// 0xAE46 and ends in 46 ae. The parameter is a copy, so the caller's bytes stay as they were.
QByteArray withCrc(QByteArray raw)
{
    const auto crc = Crc16::of(raw);
    raw.append(static_cast<char>(crc & 0xFF));
    raw.append(static_cast<char>(crc >> 8));
    return raw;
}

// Stuffing leaves no zero in the bytes, so the one appended here can only mean the end of the
// frame. No CRC is added, which lets a test send raw bytes that are too short or carry a wrong
// checksum.
QByteArray wireOf(const QByteArray& raw) { return cobs::encode(raw) + QByteArray(1, '\0'); }
} // namespace

// Qt Test runs each slot once for every row its _data partner adds, and a slot without a partner
// once. Tests build their own decoder, so drop counts start at zero and no row depends on another.
class TestCodec : public QObject {
    Q_OBJECT
private slots:
    void workedExamples_data();
    void workedExamples();
    void crcCheckValue();
    void cobsCheckValues_data();
    void cobsCheckValues();
    void cobsRejectsOverrun();
    void values_data();
    void values();
    void textTooLongIsRefused();
    void strictText_data();
    void strictText();
    void welcomeBootId_data();
    void welcomeBootId();
    void drops_data();
    void drops();
    void garbageThenFrameResynchronises();
    void emptyFramesIgnored();
    void sequenceWraps();
    void littleEndianReader_data();
    void littleEndianReader();
};

void TestCodec::workedExamples_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("seq");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("decoded");
    QTest::addColumn<QByteArray>("wireStart");  // the whole wire form, or its start when wireEnd is given
    QTest::addColumn<QByteArray>("wireEnd");

    // Takes the expected bytes as spaced hex: dec is the frame before stuffing, CRC included, and
    // wire is what goes on the line, closing zero included. The body comes from the real encoder,
    // so a wrong body encoding shows up here as well.
    const auto row = [](const char* name, Kind k, int seq, QByteArray body, const char* dec, const char* wire,
                        const char* wireEnd = "") {
        QTest::newRow(name) << int(k) << seq << body << hex(dec) << hex(wire) << hex(wireEnd);
    };
    // Decoded: version 01, kind 01, number 01 00, then the body: protocol version 01 00, name
    // length 06, the name, and CRC 50 e0. On the wire each code byte is the distance to the next
    // zero, so 04 stands before 01 01 01, and 0a before the last nine bytes.
    row("HELLO seq 1", Kind::Hello, 1, *encodeHello({1, "Dravik", {}}),
        "01 01 01 00 01 00 06 44 72 61 76 69 6b 50 e0", "04 01 01 01 02 01 0a 06 44 72 61 76 69 6b 50 e0 00");
    row("WELCOME seq 1", Kind::Welcome, 1, encodeWelcome({1, 1, "1.0"}),
        "01 02 01 00 01 00 01 00 03 31 2e 30 fa 30", "04 01 02 01 02 01 02 01 07 03 31 2e 30 fa 30 00");
    row("CALL OpenLink", Kind::Call, 2, *encodeCall({22, 1, {}}),
        "01 10 02 00 16 01 00 5a d5", "04 01 10 02 03 16 01 03 5a d5 00");
    row("RESULT true", Kind::Result, 2, *encodeResult(Value::flag(true)),
        "01 11 02 00 01 01 c3 2b", "04 01 11 02 05 01 01 c3 2b 00");
    row("CALL MotorsOn", Kind::Call, 3, *encodeCall({17, 1, {Value::text("02")}}),
        "01 10 03 00 11 01 01 04 02 30 32 6a 62", "04 01 10 03 0a 11 01 01 04 02 30 32 6a 62 00");
    // Arguments follow their count 03, each behind its own tag: 04 03 and three characters for the
    // text, then 02 with two bytes, low byte first, for each 16-bit number.
    row("CALL MotorsPower", Kind::Call, 4,
        *encodeCall({21, 1, {Value::text("012"), Value::int16(2), Value::int16(3)}}),
        "01 10 04 00 15 01 03 04 03 30 31 32 02 02 00 02 03 00 9d f3",
        "04 01 10 04 0b 15 01 03 04 03 30 31 32 02 02 03 02 03 03 9d f3 00");
    row("CALL BatteryLevel", Kind::Call, 5, *encodeCall({36, 3, {}}),
        "01 10 05 00 24 03 00 29 7f", "04 01 10 05 03 24 03 03 29 7f 00");
    row("RESULT 16-bit 4", Kind::Result, 5, *encodeResult(Value::int16(4)),
        "01 11 05 00 02 04 00 78 97", "04 01 11 05 03 02 04 03 78 97 00");
    // The status goes out low byte first, 09 00 02 80, and 22 is the text's length, 34 bytes. The
    // last block's code 28 (40) covers 39 bytes: 02 80 22, the text and the CRC. Only both ends of
    // the wire form are spelled out, as the middle repeats the text.
    row("FAULT seq 6", Kind::Fault, 6, encodeFault({0x80020009, "Leistung 9 liegt nicht in 0 bis 7."}),
        "01 12 06 00 09 00 02 80 22 4c 65 69 73 74 75 6e 67 20 39 20 6c 69 65 67 74 20 6e 69 63 68 74 20 69 6e 20 30 "
        "20 62 69 73 20 37 2e 79 4a",
        "04 01 12 06 02 09 28 02 80 22 4c 65", "37 2e 79 4a 00");
    // An event carries number 0, so two zeros stand side by side in the header. The second one
    // becomes a block of its own with nothing in it, the lone 01 after 03 01 20.
    row("EVENT OnDownloadDone", Kind::Event, 0, *encodeEvent({4, {Value::int16(0), Value::int16(1)}}),
        "01 20 00 00 04 02 02 00 00 02 01 00 69 94", "03 01 20 01 04 04 02 02 01 03 02 01 03 69 94 00");
    row("PING seq 7", Kind::Ping, 7, {}, "01 30 07 00 46 ae", "04 01 30 07 03 46 ae 00");
    row("PONG seq 7", Kind::Pong, 7, {}, "01 31 07 00 76 99", "04 01 31 07 03 76 99 00");
}

void TestCodec::workedExamples()
{
    QFETCH(int, kind);
    QFETCH(int, seq);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, decoded);
    QFETCH(QByteArray, wireStart);
    QFETCH(QByteArray, wireEnd);

    const Frame frame{static_cast<Kind>(kind), static_cast<std::uint16_t>(seq), body};
    // Compared as hex text, so a failure prints readable bytes.
    QCOMPARE(frameBytes(frame).toHex(' '), decoded.toHex(' '));
    const QByteArray wire = encodeFrame(frame);
    if (wireEnd.isEmpty()) {
        QCOMPARE(wire.toHex(' '), wireStart.toHex(' '));
    } else {
        QVERIFY(wire.startsWith(wireStart));
        QVERIFY(wire.endsWith(wireEnd));
        // With only the two ends compared, this still catches a zero left unstuffed in the middle.
        QCOMPARE(wire.count('\0'), 1);
    }

    // The way back: the same wire bytes must give exactly one equal frame and count no drop.
    FrameDecoder dec;
    const auto frames = dec.feed(wire);
    QCOMPARE(frames.size(), size_t(1));
    QCOMPARE(frames[0], frame);
    QCOMPARE(dec.droppedTotal(), 0u);
}

void TestCodec::crcCheckValue()
{
    QCOMPARE(Crc16::of("123456789"), std::uint16_t(0x29B1));
    // Adding byte by byte must reach the same value as the call over the whole text.
    Crc16 streamed;
    for (char c : QByteArray("123456789"))
        streamed.add(static_cast<std::uint8_t>(c));
    QCOMPARE(streamed.value(), std::uint16_t(0x29B1));
}

void TestCodec::cobsCheckValues_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("encoded");
    // Code ff means 254 bytes with no zero implied after them. The data ends right there, so no
    // further code byte may follow.
    QTest::newRow("254 bytes 01..FE: no trailing block") << range(1, 0xFE) << (QByteArray(1, '\xff') + range(1, 0xFE));
    // One byte more no longer fits the full block and gets its own: 02, then ff.
    QTest::newRow("255 bytes 01..FF") << range(1, 0xFF)
                                      << (QByteArray(1, '\xff') + range(1, 0xFE) + hex("02 ff"));
    // The leading zero costs only the code 01; the 254 bytes after it then fill a block exactly.
    QTest::newRow("255 bytes 00..FE") << range(0, 0xFE) << (hex("01 ff") + range(1, 0xFE));
    QTest::newRow("empty") << QByteArray() << hex("01");
    QTest::newRow("one zero") << hex("00") << hex("01 01");
    // The closing 01 is an empty block. Without it the final zero would be lost, since the end of
    // the data implies none.
    QTest::newRow("ends in zero") << hex("11 22 00") << hex("03 11 22 01");
}

void TestCodec::cobsCheckValues()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, encoded);
    QCOMPARE(cobs::encode(data).toHex(' '), encoded.toHex(' '));
    QCOMPARE(cobs::decode(encoded), std::optional<QByteArray>(data));

    // The receiver undoes the stuffing the same way, byte by byte.
    FrameDecoder dec;
    // The data becomes the body of a PING with number 7 and a correct CRC, so neither checksum nor
    // header can be why it is refused. The cut to kMaxBody rules out the length too.
    const QByteArray raw = withCrc(hex("01 30 07 00") + data.left(kMaxBody));
    const QByteArray frameWire = cobs::encode(raw) + QByteArray(1, '\0');
    bool sawFrame = false;
    for (char c : frameWire)
        if (auto f = dec.feed(static_cast<std::uint8_t>(c)))
            sawFrame = f->body == data.left(kMaxBody);
    // PING with a body does not parse; it must be counted as a body fault, not a stuffing fault.
    QCOMPARE(sawFrame, data.isEmpty());
    // Even for the refused rows this must stay zero: the stuffing itself was sound.
    QCOMPARE(dec.dropped(DropReason::BadCobs), 0u);
}

void TestCodec::cobsRejectsOverrun()
{
    // Code 05 promises four bytes, but only two follow.
    QCOMPARE(cobs::decode(hex("05 11 22")), std::nullopt);
    // Code 02 promises one non-zero byte; a zero inside stuffed data is refused, not taken as
    // content.
    QCOMPARE(cobs::decode(hex("02 00")), std::nullopt);
}

void TestCodec::values_data()
{
    // The first byte is the tag: 00 empty, 01 flag, 02 and 03 the 16- and 32-bit numbers, 04 text.
    // Numbers are two's complement, low byte first, so -2 in 32 bits is fe ff ff ff.
    QTest::addColumn<Value>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << Value() << hex("00");
    QTest::newRow("flag false") << Value::flag(false) << hex("01 00");
    QTest::newRow("flag true") << Value::flag(true) << hex("01 01");
    QTest::newRow("int16 -1") << Value::int16(-1) << hex("02 ff ff");
    QTest::newRow("int16 max") << Value::int16(32767) << hex("02 ff 7f");
    QTest::newRow("int32 negative") << Value::int32(-2) << hex("03 fe ff ff ff");
    QTest::newRow("text one digit") << Value::text("0") << hex("04 01 30");
    // The length counts UTF-8 bytes, not characters: six characters, but 07, because the umlaut
    // takes two bytes.
    QTest::newRow("text umlaut") << Value::text(QString::fromUtf8("Zurück")) << hex("04 07 5a 75 72 c3 bc 63 6b");
    // An empty text keeps its tag and a zero length, so it stays distinct from the empty value,
    // which is the single byte 00.
    QTest::newRow("text empty") << Value::text("") << hex("04 00");
}

void TestCodec::values()
{
    QFETCH(Value, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(encodeValue(value), std::optional<QByteArray>(bytes));
    const auto back = decodeValue(bytes);
    QVERIFY(back.has_value());
    QVERIFY2(*back == value, qPrintable(back->debugString()));
}

void TestCodec::textTooLongIsRefused()
{
    // A text argument is never cut: a shortened motor list would be another command.
    QCOMPARE(encodeCall({17, 1, {Value::text(QString(256, QLatin1Char('0')))}}), std::nullopt);
    // A description is cut at a character boundary instead, and still parses.
    const QString longWhy = QString(200, QChar(0x00FC));  // 400 bytes of UTF-8
    const auto fault = parseFault(encodeFault({0x80020009, longWhy}));
    QVERIFY(fault.has_value());
    // The length is one byte, so at most 255 bytes fit. At two bytes a character that is 127
    // characters, 254 bytes; the 255th byte would be half a character.
    QCOMPARE(fault->description, QString(127, QChar(0x00FC)));
}

void TestCodec::strictText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("taken");
    QTest::newRow("ASCII") << QByteArray("012") << true;
    QTest::newRow("two-, three-, four-byte forms") << hex("c3 bc e2 82 ac f0 9f 98 80") << true;
    QTest::newRow("U+FEFF inside, not leading") << hex("30 ef bb bf") << true;
    // A noncharacter is still well-formed UTF-8 and survives the round trip, so it is taken.
    QTest::newRow("noncharacter U+FFFF") << hex("ef bf bf") << true;
    QTest::newRow("empty") << QByteArray() << true;
    // A decoder that swallowed the mark would give "0", which encodes to one byte instead of these
    // four.
    QTest::newRow("leading byte-order mark") << hex("ef bb bf 30") << false;
    QTest::newRow("byte-order mark alone") << hex("ef bb bf") << false;
    QTest::newRow("lone continuation byte") << hex("80") << false;
    QTest::newRow("cut-off sequence") << hex("30 e2 82") << false;
    // The two bytes would decode to U+0000, whose only valid form is the single byte 00. The next
    // row does the same with 2f.
    QTest::newRow("overlong NUL") << hex("c0 80") << false;
    QTest::newRow("overlong slash") << hex("e0 80 af") << false;
    // These bytes would give U+D800, which is no character on its own.
    QTest::newRow("surrogate half") << hex("ed a0 80") << false;
    // One past the end: the bytes would give U+110000.
    QTest::newRow("beyond U+10FFFF") << hex("f4 90 80 80") << false;
    QTest::newRow("FF byte") << hex("ff") << false;
}

void TestCodec::strictText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, taken);
    const auto text = decodeStrictText(bytes);
    QCOMPARE(text.has_value(), taken);
    if (taken)
        QCOMPARE(text->toUtf8(), bytes);  // byte for byte

    // As a CALL argument: the body parses, and says which argument is bad.
    const QByteArray body = hex("11 01 02 04 01 30 04") + QByteArray(1, char(bytes.size())) + bytes;
    // The body is a call of 17, kind 1, with two texts: a good "0" first, then the bytes under
    // test behind their tag and length.
    const auto call = parseCall(body);
    QVERIFY(call.has_value());
    // Indexes count from 0, so the second argument is 1; -1 means that no text is bad.
    QCOMPARE(call->badTextArg, taken ? -1 : 1);
    // Only a taken text can be compared this way, since a refused one reads as empty and its bytes
    // are gone.
    if (taken)
        QCOMPARE(encodeCall(*call), std::optional<QByteArray>(body));
    // As a HELLO name likewise; as a RESULT the body is dropped.
    const auto hello = parseHello(hex("01 00") + QByteArray(1, char(bytes.size())) + bytes);
    QVERIFY(hello.has_value());
    QCOMPARE(hello->badName, !taken);
    // A lone value has no place to report a bad text, so the whole decoding fails.
    QCOMPARE(decodeValue(hex("04") + QByteArray(1, char(bytes.size())) + bytes).has_value(), taken);
}

void TestCodec::welcomeBootId_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("bootId");
    // Protocol version 1, brick model 1, then length 3 and the text. The boot id is an optional
    // tail with its own length byte.
    const QByteArray plain = hex("01 00 01 00 03") + "1.0";
    QTest::newRow("none: the plain protocol") << plain << true << "";
    QTest::newRow("a boot id") << plain + hex("02") + "ab" << true << "ab";
    // Never written by the encoder, so it could not come back byte for byte.
    QTest::newRow("an empty one") << plain + hex("00") << false << "";
    // Length 5 with two bytes there: refused, not shortened to "ab".
    QTest::newRow("cut off") << plain + hex("05") + "ab" << false << "";
}

void TestCodec::welcomeBootId()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, taken);
    QFETCH(QString, bootId);
    const auto welcome = parseWelcome(body);
    QCOMPARE(welcome.has_value(), taken);
    if (taken) {
        QCOMPARE(welcome->bootId, bootId);
        // Without a boot id nothing may be written for it, not even a zero length, or the plain
        // row would come back one byte longer.
        QCOMPARE(encodeWelcome(*welcome), body);
    }
}

void TestCodec::drops_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("reason");

    // Wraps the bytes with a correct CRC and correct stuffing, so only the version, kind or body
    // rule is left to refuse them.
    const auto frame = [](const char* h) { return wireOf(withCrc(hex(h))); };
    QTest::newRow("block cut short by the end") << hex("05 01 02 00") << int(DropReason::BadCobs);
    // Four header bytes and half a CRC; the smallest frame, one without a body, has six bytes.
    QTest::newRow("five bytes") << wireOf(hex("01 30 07 00 46")) << int(DropReason::TooShort);
    QTest::newRow("one byte") << hex("02 01 00") << int(DropReason::TooShort);
    // One byte over kMaxFrame. The bytes carry no valid CRC either, yet the length must be the
    // reason counted.
    QTest::newRow("507 bytes") << wireOf(QByteArray(kMaxFrame + 1, '\x01')) << int(DropReason::TooLong);
    // Raw wire bytes, not stuffed ones: every 01 is an empty block. However long the run, it must
    // count as one drop.
    QTest::newRow("far too long") << (QByteArray(5000, '\x01') + QByteArray(1, '\0')) << int(DropReason::TooLong);
    // The HELLO of the worked examples with its last byte e0 changed to e1.
    QByteArray badCrc = hex("01 01 01 00 01 00 06 44 72 61 76 69 6b 50 e1");
    QTest::newRow("CRC off by one") << wireOf(badCrc) << int(DropReason::BadCrc);
    QTest::newRow("version 2") << frame("02 30 07 00") << int(DropReason::BadVersion);
    QTest::newRow("version 0") << frame("00 30 07 00") << int(DropReason::BadVersion);
    QTest::newRow("kind 0x7f") << frame("01 7f 07 00") << int(DropReason::BadKind);
    QTest::newRow("kind 0x00") << frame("01 00 07 00") << int(DropReason::BadKind);
    QTest::newRow("PING with a body") << frame("01 30 07 00 00") << int(DropReason::BadBody);
    QTest::newRow("CALL missing its count") << frame("01 10 02 00 16 01") << int(DropReason::BadBody);
    // The count says two, but only the text "0" follows.
    QTest::newRow("CALL count beyond values") << frame("01 10 02 00 11 01 02 04 01 30") << int(DropReason::BadBody);
    QTest::newRow("CALL kind of call 0") << frame("01 10 02 00 16 00 00") << int(DropReason::BadBody);
    QTest::newRow("RESULT flag 2") << frame("01 11 02 00 01 02") << int(DropReason::BadBody);
    QTest::newRow("RESULT unknown tag") << frame("01 11 02 00 05") << int(DropReason::BadBody);
    QTest::newRow("RESULT trailing byte") << frame("01 11 02 00 01 01 00") << int(DropReason::BadBody);
    // c3 opens a two-byte character, and 28 cannot continue it.
    QTest::newRow("RESULT text not UTF-8") << frame("01 11 02 00 04 02 c3 28") << int(DropReason::BadBody);
    QTest::newRow("RESULT text with a byte-order mark") << frame("01 11 02 00 04 04 ef bb bf 30") << int(DropReason::BadBody);
    QTest::newRow("FAULT description not UTF-8") << frame("01 12 06 00 09 00 02 80 01 ff") << int(DropReason::BadBody);
    QTest::newRow("RESULT text longer than body") << frame("01 11 02 00 04 09 30") << int(DropReason::BadBody);
    QTest::newRow("EVENT id 0") << frame("01 20 00 00 00 00") << int(DropReason::BadBody);
    QTest::newRow("EVENT id 10") << frame("01 20 00 00 0a 00") << int(DropReason::BadBody);
    QTest::newRow("WELCOME short") << frame("01 02 01 00 01 00") << int(DropReason::BadBody);
    QTest::newRow("HELLO name cut") << frame("01 01 01 00 01 00 06 44") << int(DropReason::BadBody);
    QTest::newRow("FAULT status cut") << frame("01 12 06 00 09 00") << int(DropReason::BadBody);
    QTest::newRow("STATE_QUERY odd offset") << frame("01 40 06 00 01") << int(DropReason::BadBody);
}

void TestCodec::drops()
{
    QFETCH(QByteArray, wire);
    QFETCH(int, reason);
    FrameDecoder dec;
    const QByteArray ping = encodeFrame(Kind::Ping, 9);
    // Each bad wire ends in a zero, so the PING behind it starts on a clean boundary.
    const auto frames = dec.feed(wire + ping);
    QCOMPARE(dec.dropped(static_cast<DropReason>(reason)), 1u);
    // Together with the line above: counted once, and under no second reason.
    QCOMPARE(dec.droppedTotal(), 1u);
    // Nothing else is lost: the next frame comes through.
    QCOMPARE(frames.size(), size_t(1));
    QCOMPARE(frames[0].kind, Kind::Ping);
    QCOMPARE(frames[0].seq, std::uint16_t(9));
}

void TestCodec::garbageThenFrameResynchronises()
{
    FrameDecoder dec;
    QByteArray garbage;
    // The remainder is 0 to 254, so adding 1 gives 1 to 255. The first byte, for example, is 11 +
    // 1 = 12.
    for (int i = 0; i < 3000; ++i)
        garbage.append(static_cast<char>((i * 37 + 11) % 255 + 1));  // no 0x00
    const QByteArray hello = encodeFrame(Kind::Hello, 1, *encodeHello({1, "Dravik", {}}));
    // Garbage joined to the frame's start swallows it; the first 0x00 resynchronises.
    auto frames = dec.feed(garbage + hello + hello);
    // The garbage and the first HELLO run on to that HELLO's closing zero and are dropped as one
    // frame. The second HELLO then comes through.
    QCOMPARE(frames.size(), size_t(1));
    QCOMPARE(frames[0].kind, Kind::Hello);
    QCOMPARE(dec.droppedTotal(), 1u);
    // A sender can put a zero in front to end whatever is pending. Here nothing is pending, and
    // the frame still arrives.
    frames = dec.feed(QByteArray(1, '\0') + hello);
    QCOMPARE(frames.size(), size_t(1));
}

void TestCodec::emptyFramesIgnored()
{
    FrameDecoder dec;
    // Zeros with nothing between them are neither frames nor faults, so extra ones before and
    // after a frame leave the drop count at zero.
    const auto frames = dec.feed(hex("00 00 00") + encodeFrame(Kind::Pong, 3) + hex("00 00"));
    QCOMPARE(frames.size(), size_t(1));
    QCOMPARE(dec.droppedTotal(), 0u);
}

void TestCodec::sequenceWraps()
{
    QCOMPARE(nextSeq(1), std::uint16_t(2));
    // The wrap goes to 1, not 0; the EVENT of the worked examples carries 0.
    QCOMPARE(nextSeq(65535), std::uint16_t(1));
    QCOMPARE(seqDistance(65535, 1), 1);
    QCOMPARE(seqDistance(5, 5), 0);
    // Distance is counted forwards on a ring of 65535 numbers, so one step back is 65535 - 1 =
    // 65534.
    QCOMPARE(seqDistance(6, 5), 65534);
}

// What every parser relies on: low byte first, and a cursor that ran out stays out,
// so a body cut short never reads as a shorter valid one.
void TestCodec::littleEndianReader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reads");  // u8, u16, u32, or tN for N bytes taken
    QTest::addColumn<QList<quint32>>("values");
    QTest::addColumn<bool>("ok");
    QTest::newRow("u16 low byte first") << hex("34 12") << "u16" << QList<quint32>{0x1234} << true;
    QTest::newRow("u32 low byte first") << hex("78 56 34 12") << "u32" << QList<quint32>{0x12345678} << true;
    QTest::newRow("mixed") << hex("ff 01 00 02 00 00 80") << "u8,u16,u32" << QList<quint32>{0xff, 1, 0x80000002} << true;
    // The one byte left must not come back as a half-read 1; the result is 0 and ok() turns false.
    QTest::newRow("u16 with one byte left") << hex("01") << "u16" << QList<quint32>{0} << false;
    // The failed u32 leaves three bytes unread, yet the following u8 gives 0, not 01.
    QTest::newRow("out stays out") << hex("01 02 03") << "u32,u8" << QList<quint32>{0, 0} << false;
    QTest::newRow("take more than is left") << hex("01 02") << "t3,u8" << QList<quint32>{0, 0} << false;
    QTest::newRow("take all") << hex("01 02") << "t2" << QList<quint32>{2} << true;
}

void TestCodec::littleEndianReader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reads);
    QFETCH(QList<quint32>, values);
    QFETCH(bool, ok);
    LittleEndianReader r(bytes);
    QList<quint32> got;
    // Runs the row's reads in order on one reader, so a later read shows what an earlier failure
    // left behind. For tN the number recorded is how many bytes came back: 0 when fewer than N
    // were left.
    for (const QString& what : reads.split(',')) {
        if (what == "u8")
            got.append(r.u8());
        else if (what == "u16")
            got.append(r.u16());
        else if (what == "u32")
            got.append(r.u32());
        else
            got.append(static_cast<quint32>(r.take(what.mid(1).toInt()).size()));
    }
    QCOMPARE(got, values);
    QCOMPARE(r.ok(), ok);
    // Rows that succeed are written to use up all their bytes. After a failed read, nothing is
    // claimed about the position.
    if (ok)
        QVERIFY(r.atEnd());
}

// These tests need no event loop, so no application object is created.
QTEST_APPLESS_MAIN(TestCodec)

#include "tst_codec.moc"
