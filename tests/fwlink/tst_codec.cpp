// The firmware's framing against the link's own: what the firmware stuffs
// decodes with link::FrameDecoder byte for byte as link::encodeFrame makes it,
// what the link encodes the firmware's receiver takes, and what either drops.

#include "FwFixture.h"

#include "firmware/link/Cobs.h"
#include "firmware/link/Crc16.h"
#include "firmware/link/Wire.h"
#include "link/Bodies.h"
#include "link/Cobs.h"
#include "link/Crc16.h"
#include "link/Frame.h"

#include <QTest>

using namespace dravik::link;
using fwtest::hex;

namespace {

// Checks two independent implementations of one wire format against each other, in both
// directions. Going out, the firmware's stuffing must equal the link's encoding and decode to the
// same frame; coming in, the link's frames are fed byte by byte to the firmware's receiver.
// Damaged frames must each raise the one counter that fits and leave the receiver ready for the
// next frame. The sequence arithmetic and the UTF-8 check are held to the link's versions as well.
QByteArray run(char fill, int n, bool zeroAtEnd = false)
{
    QByteArray b(n, fill);
    if (zeroAtEnd)
        b.append('\0');
    return b;
}

// The capacity leaves ample room for the largest frame, 506 bytes before stuffing, so a refusal is
// not expected here. If one comes, the empty result fails the comparison with the link's bytes.
QByteArray stuffedByFirmware(const QByteArray& raw)
{
    fwtest::QueueOut q;
    q.capacity = 1024;
    const bool sent = fw::sendStuffed(q, reinterpret_cast<const uint8_t*>(raw.constData()),
                                      static_cast<uint16_t>(raw.size()));
    return sent ? q.bytes : QByteArray();
}

// Appends the CRC low byte first. It gives deliberately bad frames a correct checksum, so that the
// receiver gets as far as the version, kind or length it is meant to reject.
QByteArray withCrc(QByteArray raw)
{
    const auto crc = Crc16::of(raw);
    raw.append(static_cast<char>(crc & 0xFF));
    raw.append(static_cast<char>(crc >> 8));
    return raw;
}

} // namespace

class TestFwCodec : public QObject {
    Q_OBJECT
private slots:
    // 0x29B1 is the published check value of CRC-16/CCITT-FALSE for these nine digits, so this
    // ties the firmware to the standard and not merely to the link's code.
    void crcCheckValue()
    {
        QCOMPARE(fw::Crc16::of(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x29B1);
    }

    void stuffingMatchesTheLink_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("zeros only") << QByteArray(5, '\0');
        QTest::newRow("ends in a zero") << hex("01 02 00");
        // Frame = 4 non-zero header bytes + body + 2 CRC (non-zero for these bodies): runs of 254
        // at the very end, one past it, and one ended by a zero.
        QTest::newRow("one block of 254 at the end") << run('\x55', 248);
        // 4 + 249 + 2 = 255 bytes without a zero: a full COBS block of 254, then a second block
        // for the last byte.
        QTest::newRow("254 and one more") << run('\x55', 249);
        // 4 + 250 = 254 non-zero bytes and then a zero. A full block implies no zero after it, so
        // this one must be encoded on its own; losing it would shorten the body by a byte.
        QTest::newRow("254 then a zero") << run('\x55', 250, true);
        QTest::newRow("largest body") << run('\x7f', 500);
        QTest::newRow("largest body, zeros") << QByteArray(500, '\0');
    }
    void stuffingMatchesTheLink()
    {
        QFETCH(QByteArray, body);
        // Both bytes of 0x1234 are non-zero. A number below 256 would put a zero into the header
        // and break up the run lengths the rows are built on.
        const Frame f{Kind::State, 0x1234, body};
        const QByteArray wire = stuffedByFirmware(frameBytes(f));
        QCOMPARE(wire.toHex(' '), encodeFrame(f).toHex(' '));  // canonical, like the link's
        FrameDecoder d;
        const auto frames = d.feed(wire);
        QCOMPARE(frames.size(), std::size_t{1});
        QCOMPARE(frames[0], f);
        // stuffedSize is an upper bound that may exceed the real length; the sender can rely on it
        // to know the room before it writes.
        QVERIFY(wire.size() <= fw::stuffedSize(static_cast<uint16_t>(frameBytes(f).size())));
    }

    void stuffingRefusesWhatDoesNotFit()
    {
        fwtest::QueueOut q;
        const QByteArray raw = frameBytes({Kind::Pong, 3, {}});
        // One byte less than the bound. The room must be checked before the first byte is put, as
        // a partial frame would run into whatever is sent next.
        q.capacity = fw::stuffedSize(static_cast<uint16_t>(raw.size())) - 1;
        QVERIFY(!fw::sendStuffed(q, reinterpret_cast<const uint8_t*>(raw.constData()), static_cast<uint16_t>(raw.size())));
        QVERIFY(q.bytes.isEmpty());  // nothing half sent
    }

    void receiverTakesTheLinksFrames_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("HELLO of the protocol's example") << hex("01 00 06 44 72 61 76 69 6b");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a run of 254 at the end") << run('\x01', 248);
        QTest::newRow("largest body") << run('\x02', 500);
    }
    void receiverTakesTheLinksFrames()
    {
        QFETCH(QByteArray, body);
        fw::FrameReceiver rx;
        const QByteArray wire = encodeFrame(Kind::Hello, 1, body);
        int whole = 0;
        // feed returns true at the byte that completes a good frame, so the sum counts frames.
        // That byte is the last one here, and kind, seq and body can still be read after the loop.
        for (char c : wire)
            whole += rx.feed(static_cast<uint8_t>(c));
        QCOMPARE(whole, 1);
        QCOMPARE(rx.kind(), std::uint8_t{0x01});
        QCOMPARE(rx.seq(), std::uint16_t{1});
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(rx.body()), rx.bodySize()), body);
    }

    void receiverDrops_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("reason");
        const QByteArray good = encodeFrame(Kind::Ping, 5);
        QByteArray badCrc = good;
        // The wire begins 04 01 30 05, so this turns the low byte of the number from 05 into 04.
        // The byte stays non-zero and the COBS blocks stay whole, which leaves the CRC as the only
        // thing wrong.
        badCrc[3] = static_cast<char>(badCrc[3] ^ 0x01);
        QTest::newRow("wrong CRC") << badCrc << "badCrc";
        QTest::newRow("too short") << QByteArray(cobs::encode(hex("01 30 05")) + '\0') << "tooShort";
        QTest::newRow("too long") << QByteArray(cobs::encode(withCrc(hex("01 41 00 00") + QByteArray(501, 'x'))) + '\0')
                                  << "tooLong";
        // The code byte 05 promises four data bytes, but the delimiter comes after two.
        QTest::newRow("block cut short") << hex("05 01 30 00") << "badCobs";
        QTest::newRow("version 2") << QByteArray(cobs::encode(withCrc(hex("02 30 05 00"))) + '\0') << "badVersion";
        QTest::newRow("unknown kind") << QByteArray(cobs::encode(withCrc(hex("01 33 05 00"))) + '\0') << "badKind";
    }
    void receiverDrops()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QString, reason);
        fw::FrameReceiver rx;
        // The bad frame, an empty one, and a good one: only the last comes out.
        const QByteArray all = wire + QByteArray(1, '\0') + encodeFrame(Kind::Ping, 6);
        // A bad frame must not swallow the one behind it, and the lone delimiter between them must
        // count as nothing. The map below therefore expects 1 for the named reason and 0 for the
        // other five.
        int whole = 0;
        for (char c : all)
            whole += rx.feed(static_cast<uint8_t>(c));
        QCOMPARE(whole, 1);
        QCOMPARE(rx.seq(), std::uint16_t{6});
        const fw::ReceiveCounters& c = rx.counters();
        const QMap<QString, int> counts{{"badCrc", c.badCrc}, {"tooShort", c.tooShort}, {"tooLong", c.tooLong},
                                        {"badCobs", c.badCobs}, {"badVersion", c.badVersion}, {"badKind", c.badKind}};
        for (auto it = counts.begin(); it != counts.end(); ++it)
            QCOMPARE(it.value(), it.key() == reason ? 1 : 0);
    }

    // Numbers run 1 to 65535 and then 1 again: the distance counts in that cycle.
    void seqDistanceCountsInTheCycle_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("distance");
        QTest::newRow("same") << 7 << 7 << 0;
        QTest::newRow("ahead") << 1 << 5 << 4;
        // The cycle has 65535 numbers and not 65536: from 5 back to 1 is -4, and -4 + 65535 =
        // 65531. Plain 16-bit subtraction would give 65532.
        QTest::newRow("behind") << 5 << 1 << 65531;
        QTest::newRow("over the wrap") << 65535 << 1 << 1;
        QTest::newRow("back over the wrap") << 1 << 65535 << 65534;
        QTest::newRow("0 and 65535 are one") << 0 << 65535 << 0;
        QTest::newRow("65535 and 0 are one") << 65535 << 0 << 0;
        QTest::newRow("from the top") << 65534 << 0 << 1;
    }
    void seqDistanceCountsInTheCycle()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, distance);
        QCOMPARE(int(fw::seqDistance(std::uint16_t(from), std::uint16_t(to))), distance);
        const std::uint16_t next = nextSeq(std::uint16_t(from));
        QCOMPARE(int(fw::seqDistance(std::uint16_t(from), next)), 1);  // the link's next number is one ahead
    }

    void strictUtf8LikeTheLink_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("ascii") << QByteArray("012");
        QTest::newRow("umlauts") << QByteArray("Grüße");
        QTest::newRow("four bytes") << hex("f0 9f 98 80");
        QTest::newRow("highest code point") << hex("f4 8f bf bf");
        QTest::newRow("beyond U+10FFFF") << hex("f4 90 80 80");
        QTest::newRow("overlong two") << hex("c0 80");
        QTest::newRow("overlong three") << hex("e0 80 80");
        QTest::newRow("overlong four") << hex("f0 80 80 80");
        QTest::newRow("surrogate") << hex("ed a0 80");
        QTest::newRow("cut short") << hex("c3");
        QTest::newRow("lone continuation") << hex("80");
        QTest::newRow("byte-order mark first") << hex("ef bb bf 41");
        QTest::newRow("byte-order mark later") << hex("41 ef bb bf");
        QTest::newRow("F5") << hex("f5 80 80 80");
    }
    void strictUtf8LikeTheLink()
    {
        QFETCH(QByteArray, text);
        // The rows carry no verdict of their own. What is tested is that both sides agree, since a
        // text accepted by one and refused by the other would break a call between them.
        QCOMPARE(fw::isStrictUtf8(reinterpret_cast<const uint8_t*>(text.constData()), static_cast<uint16_t>(text.size())),
                 decodeStrictText(text).has_value());
    }
};

QTEST_GUILESS_MAIN(TestFwCodec)
#include "tst_codec.moc"
