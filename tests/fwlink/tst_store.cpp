// The programs kept in EEPROM: the image the firmware writes, read back at
// boot; images that are not whole or not ours give an empty store; only bytes
// that changed are written, one at a time and never while a write is busy.

#include "CoreFixture.h"

#include "firmware/brick/StoreImage.h"

#include <QTest>

using dravik::Value;
using fwtest::CoreFixture;
namespace core = brick::core;

namespace {

// 4 KB of EEPROM, erased; a write keeps it busy for the next few polls, as 3.3 ms would.
class MemEeprom final : public fw::Eeprom {
public:
    static constexpr uint16_t kSize = 4096;
    MemEeprom() { bytes.fill(0xFF); }
    uint8_t read(uint16_t a) override { return bytes[a]; }
    bool busy() override { return busyPolls > 0 && busyPolls--; }
    void write(uint16_t a, uint8_t v) override
    {
        if (busyPolls > 0)
            ++writesWhileBusy;
        bytes[a] = v;
        ++writes;
        busyPolls = 3;
    }

    std::array<uint8_t, kSize> bytes;
    int busyPolls = 0;
    int writes = 0, writesWhileBusy = 0;
};

void syncAll(fw::EepromSync& sync, MemEeprom& e, const fw::StoreImage& image)
{
    for (int i = 0; i < 100000 && sync.dirty(); ++i)
        sync.poll(e, image);
    QVERIFY(!sync.dirty());
}

// A brick with a program in slot 3, task 2, and slot 3 selected.
void download(CoreFixture& f)
{
    f.call(48, {Value::int16(3)});
    f.call(39, {Value::int16(2)});
    f.call(17, {Value::text("0")});
    f.call(59, {Value::int16(2), Value::int16(100)});
    f.call(18, {Value::text("0")});
    f.call(6);
    QVERIFY(core::programInfo(f.state, 3, 2).present);
}

} // namespace

class TestFwStore : public QObject {
    Q_OBJECT
private slots:
    void programsSurviveAReset()
    {
        CoreFixture f;
        download(f);
        MemEeprom e;
        uint32_t boot = fw::readBootCounter(e) + 1;
        QCOMPARE(boot, 0u);  // erased: the counter starts over
        fw::StoreImage image(f.state, boot);
        fw::EepromSync sync;
        syncAll(sync, e, image);
        QCOMPARE(e.writesWhileBusy, 0);

        CoreFixture after;  // the board after its reset
        QVERIFY(fw::restoreStore(e, MemEeprom::kSize, after.state, after.ports));
        QCOMPARE(after.state.slot, uint8_t{3});
        const core::ProgramInfo p = core::programInfo(after.state, 3, 2);
        QVERIFY(p.present);
        QCOMPARE(p.steps, core::programInfo(f.state, 3, 2).steps);
        QCOMPARE(fw::readBootCounter(e), 0u);
    }

    void badImagesGiveAnEmptyStore_data()
    {
        QTest::addColumn<int>("at");     // byte to change, after a whole image was written; -1: erase all
        QTest::addColumn<int>("value");
        QTest::newRow("erased") << -1 << 0;
        QTest::newRow("another magic") << int(fw::image::kStoreAt) << int('X');
        QTest::newRow("another layout") << int(fw::image::kStoreAt + 2) << 2;
        QTest::newRow("size beyond the EEPROM") << int(fw::image::kStoreAt + 4) << 0x7F;
        QTest::newRow("a byte of the core's header") << int(fw::image::kBlobAt + 2) << 0x55;
        QTest::newRow("a byte of a program") << int(fw::image::kBlobAt + 12) << 0x55;
    }
    void badImagesGiveAnEmptyStore()
    {
        QFETCH(int, at);
        QFETCH(int, value);
        CoreFixture f;
        download(f);
        MemEeprom e;
        uint32_t boot = 5;
        fw::StoreImage image(f.state, boot);
        fw::EepromSync sync;
        syncAll(sync, e, image);
        if (at < 0)
            e.bytes.fill(0xFF);
        else
            e.bytes[static_cast<std::size_t>(at)] = static_cast<uint8_t>(value);

        CoreFixture after;
        QVERIFY(!fw::restoreStore(e, MemEeprom::kSize, after.state, after.ports));
        for (int slot = 0; slot < core::kSlotCount; ++slot)
            for (int t = 0; t < core::kTaskCount; ++t)
                QVERIFY(!core::programInfo(after.state, slot, t).present);
        QCOMPARE(after.state.slot, uint8_t{0});
    }

    void onlyChangedBytesAreWritten()
    {
        CoreFixture f;
        download(f);
        MemEeprom e;
        uint32_t boot = 1;
        fw::StoreImage image(f.state, boot);
        fw::EepromSync sync;
        syncAll(sync, e, image);
        const int full = e.writes;

        sync.markDirty();  // a call that changed nothing
        syncAll(sync, e, image);
        QCOMPARE(e.writes, full);

        f.call(48, {Value::int16(1)});  // another slot: its byte and the checksum
        sync.markDirty();
        syncAll(sync, e, image);
        QVERIFY2(e.writes - full <= 3, qPrintable(QString::number(e.writes - full)));
        QVERIFY(e.writes > full);

        ++boot;  // the next start: four bytes at most
        sync.markDirty();
        syncAll(sync, e, image);
        QCOMPARE(fw::readBootCounter(e), 2u);
        QCOMPARE(e.writesWhileBusy, 0);
    }
};

QTEST_GUILESS_MAIN(TestFwStore)
#include "tst_store.moc"
