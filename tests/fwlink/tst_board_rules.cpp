// The board's number tables: PWM duty by power, light level and battery level
// from the ADC, and the buzzer timer's divisor for a tone.

#include "firmware/brick/BoardRules.h"

#include <QTest>

// Pins the board's pure conversion functions to worked numbers, without any hardware. Each slot
// with a matching _data slot runs once per row, and QFETCH takes the columns by name and type, so
// a changed column has to change in both. The battery and tone checks go through a conversion and
// back, so they cover its rounding as well as its formula.
class TestFwBoardRules : public QObject {
    Q_OBJECT
private slots:
    void drive_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("power");
        QTest::addColumn<int>("ocr");
        QTest::addColumn<bool>("in1");
        QTest::addColumn<bool>("in2");
        QTest::newRow("forward, power 0") << true << true << 0 << 31 << true << false;
        QTest::newRow("forward, power 3") << true << true << 3 << 127 << true << false;
        QTest::newRow("backward, power 7") << true << false << 7 << 255 << false << true;
        // Off is a brake and not a coast: both direction inputs are high and the duty is full, so
        // the power of 2 and the direction in this row must have no effect.
        QTest::newRow("off brakes, whatever the power") << false << true << 2 << 255 << true << true;
    }
    void drive()
    {
        QFETCH(bool, on);
        QFETCH(bool, forward);
        QFETCH(int, power);
        QFETCH(int, ocr);
        QFETCH(bool, in1);
        QFETCH(bool, in2);
        const fw::Drive d = fw::driveOf(on, forward, static_cast<uint8_t>(power));
        QCOMPARE(int(d.ocr), ocr);
        QCOMPARE(d.in1, in1);
        QCOMPARE(d.in2, in2);
    }

    // The eight powers split the 8-bit duty evenly: power 0 gives 31 and still drives, power 7
    // gives 255, the largest value the byte holds.
    void dutyIs32PerStep()
    {
        for (int p = 0; p <= 7; ++p)
            QCOMPARE(int(fw::dutyOf(static_cast<uint8_t>(p))), 32 * (p + 1) - 1);
    }

    void lightLevel_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("level");
        QTest::newRow("no light at all") << 1023 << 0;
        QTest::newRow("brightest") << 0 << 100;
        // The scale is inverted, since a high reading means dark. 512 gives (1023 - 512) * 100 /
        // 1023 = 49.95, so only rounding reaches 50; truncation would give 49.
        QTest::newRow("half") << 512 << 50;
        QTest::newRow("rounds to the nearest") << 10 << 99;
    }
    void lightLevel()
    {
        QFETCH(int, raw);
        QFETCH(int, level);
        QCOMPARE(int(fw::lightLevelOf(static_cast<uint16_t>(raw))), level);
    }

    void batteryLevel_data()
    {
        QTest::addColumn<int>("pinMv");  // at the ADC pin, half the pack
        QTest::addColumn<int>("level");
        QTest::newRow("fresh pack, 9.0 V") << 4500 << 5;
        QTest::newRow("just 8.4 V") << 4205 << 5;
        QTest::newRow("just under 8.4 V") << 4190 << 4;
        // Rows sit 5 mV above a limit because the reading truncates in steps of about 4.9 mV. 3605
        // mV reads as 737, which is about 3602 mV at the pin and 7.2 V of pack; exactly 3600 mV
        // would read as 736 and fall below.
        QTest::newRow("7.2 V") << 3605 << 3;
        QTest::newRow("6.0 V") << 3005 << 1;
        QTest::newRow("under 6.0 V") << 2990 << 0;
        QTest::newRow("no pack") << 0 << 0;
    }
    void batteryLevel()
    {
        QFETCH(int, pinMv);
        QFETCH(int, level);
        const auto raw = static_cast<uint16_t>(pinMv * 1023 / 5000);  // as the ADC truncates
        QCOMPARE(int(fw::batteryLevelOf(fw::batteryMvOf(raw))), level);
    }

    void toneTimer_data()
    {
        QTest::addColumn<int>("hz");
        QTest::newRow("lowest tone") << 20;
        QTest::newRow("below the /1 range") << 122;
        // Undivided, 123 Hz needs a count of 16000000 / 246 = 65040, which fits 16 bits; 122 Hz
        // would need 65573 and so needs the divisor 8.
        QTest::newRow("first of the /1 range") << 123;
        QTest::newRow("A") << 440;
        QTest::newRow("highest tone") << 20000;
    }
    void toneTimer()
    {
        QFETCH(int, hz);
        const fw::ToneTimer t = fw::toneTimerOf(static_cast<uint16_t>(hz), 16000000);
        QVERIFY(t.clockSelect == 1 || t.clockSelect == 2);
        const double prescaler = t.clockSelect == 1 ? 1 : 8;
        const double f = 16e6 / (2 * prescaler * (t.ocr + 1.0));
        QVERIFY2(std::abs(f - hz) / hz < 0.002, qPrintable(QString::number(f)));
        // A frequency of 0 must select no clock.
        QCOMPARE(fw::toneTimerOf(0, 16000000).clockSelect, uint8_t{0});
    }
};

QTEST_GUILESS_MAIN(TestFwBoardRules)
#include "tst_board_rules.moc"
