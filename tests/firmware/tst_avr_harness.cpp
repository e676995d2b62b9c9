// The emulator harness against a tiny firmware of our own (board_probe.c): the serial
// line loses nothing, the pins read as the pin map says, scripted inputs reach the
// ADC and the bumper exactly, and resets keep the EEPROM.

#include "HarnessProcess.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using avrtest::HarnessProcess;
using avrtest::SerialEnd;

namespace {

const QString kProbe = QStringLiteral(BOARD_PROBE_ELF);

// The virtual brick's raw reading for a light level.
int lightRaw(int level) { return ((100 - level) * 1023 + 50) / 100; }

bool isOutput(const QJsonObject& o, int out, const char* dir, int duty)
{
    return o.value("out").toInt(-1) == out && o.value("dir").toString() == QLatin1String(dir) &&
           o.value("duty").toInt(-1) == duty;
}

} // namespace

class TestAvrHarness : public QObject {
    Q_OBJECT

private slots:
    void lineLosesNothing_data();
    void lineLosesNothing();
    void pinsFollowThePinMap_data();
    void pinsFollowThePinMap();
    void twoWriteGlitchIsNotShown();
    void inputsReadExactly_data();
    void inputsReadExactly();
    void everyLightLevelGivesTheVirtualBricksRaw();
    void inputLandsInTheScriptedUnit();
    void resetKeepsTheEeprom();
    void resetOnOpenHoldsForTheBootLoader();
    void badCommandIsReportedAndSkipped();

private:
    bool boot(HarnessProcess& h, SerialEnd& line, const QStringList& options = {QStringLiteral("--unpaced")});
    QTemporaryDir m_dir;
};

bool TestAvrHarness::boot(HarnessProcess& h, SerialEnd& line, const QStringList& options)
{
    if (!h.start(kProbe, options)) {
        qWarning() << h.error();
        return false;
    }
    // Its "hi" at boot went to nobody (the line was not open yet): a round trip shows it runs.
    // A byte that came before the probe had set up its UART is lost, as on a real board: ask again.
    if (!line.open(h.ptyPath()))
        return false;
    for (int attempt = 0; attempt < 20; ++attempt) {
        line.write("?");
        if (line.readUntil("\n", 200).startsWith("b")) {
            line.drain(20);  // the answers to earlier asks, if they came late
            return true;
        }
    }
    return false;
}

void TestAvrHarness::lineLosesNothing_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("bytes");
    QTest::newRow("paced") << QStringList{} << 3000;
    QTest::newRow("unpaced") << QStringList{QStringLiteral("--unpaced")} << 20000;
    QTest::newRow("paced twice as fast") << QStringList{QStringLiteral("--speed"), QStringLiteral("2")} << 5000;
}

void TestAvrHarness::lineLosesNothing()
{
    QFETCH(QStringList, options);
    QFETCH(int, bytes);
    HarnessProcess h;
    SerialEnd line;
    QVERIFY(boot(h, line, options));
    // Everything but the probe's command letters comes back as sent, in one burst
    // far larger than the UART's buffers: flow control must hold the rest back.
    const QByteArray letters("frkgsqeEp?");
    QByteArray data;
    auto* rng = QRandomGenerator::global();
    while (data.size() < bytes) {
        const char c = static_cast<char>(rng->bounded(256));
        if (!letters.contains(c))
            data.append(c);
    }
    line.write(data);
    QCOMPARE(line.read(bytes, 30000), data);
}

void TestAvrHarness::pinsFollowThePinMap_data()
{
    QTest::addColumn<QByteArray>("commands");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonObject>("expected");
    const auto out = [](int i, const char* dir, int duty) {
        return QJsonObject{{"out", i}, {"dir", dir}, {"duty", duty}};
    };
    QTest::newRow("forward") << QByteArray("f") << "out" << out(0, "fwd", 127);
    QTest::newRow("backward") << QByteArray("r") << "out" << out(0, "bwd", 127);
    QTest::newRow("brake after forward") << QByteArray("fk") << "out" << out(0, "brake", 255);
    QTest::newRow("buzzer 440 Hz") << QByteArray("s") << "buzzer" << QJsonObject{{"buzzer", 439.9}};
    QTest::newRow("buzzer silent again") << QByteArray("sq") << "buzzer" << QJsonObject{{"buzzer", 0.0}};
}

void TestAvrHarness::pinsFollowThePinMap()
{
    QFETCH(QByteArray, commands);
    QFETCH(QString, key);
    QFETCH(QJsonObject, expected);
    HarnessProcess h;
    SerialEnd line;
    QVERIFY(boot(h, line));
    // Braked from boot, as the probe sets them.
    for (int i = 0; i < 3; ++i)
        QVERIFY(!h.waitForLine([i](const QJsonObject& o) { return isOutput(o, i, "brake", 255); }).isEmpty());
    for (char c : commands) {
        line.write(QByteArray(1, c));
        line.drain(30);  // each state long enough to be shown
    }
    line.write("?");  // a round trip: everything before it has happened
    line.readUntil("\n");
    h.stop();
    QJsonObject last;
    for (const QJsonObject& o : h.lines())
        if (o.contains(key) && (key != "out" || o.value("out") == expected.value("out")))
            last = o;
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(last.value(it.key()), it.value());
}

void TestAvrHarness::twoWriteGlitchIsNotShown()
{
    // Output 1 goes from brake to forward by two writes 5 us apart: between them the pins
    // say forward at duty 255, which no driver would follow; the timeline skips it.
    HarnessProcess h;
    SerialEnd line;
    QVERIFY(boot(h, line));
    line.write("g?");
    line.readUntil("\n");
    h.stop();
    std::vector<QJsonObject> out1;
    for (const QJsonObject& o : h.lines())
        if (o.value("out").toInt(-1) == 1)
            out1.push_back(o);
    QCOMPARE(out1.size(), std::size_t(3));
    QVERIFY(isOutput(out1[0], 1, "free", 0));
    QVERIFY(isOutput(out1[1], 1, "brake", 255));
    QVERIFY(isOutput(out1[2], 1, "fwd", 127));
}

void TestAvrHarness::inputsReadExactly_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QByteArray>("answer");  // bumper, ADC0, ADC1, ADC2
    QTest::newRow("defaults: released, battery 4500 mV, bright") << QStringList{} << QByteArray("b1 920 0 0\n");
    QTest::newRow("bumper pressed") << QStringList{"bumper pressed"} << QByteArray("b0 920 0 0\n");
    QTest::newRow("pressed and released") << QStringList{"bumper pressed", "bumper released"} << QByteArray("b1 920 0 0\n");
    QTest::newRow("light 40 on input 1") << QStringList{"light 1 40"}
                                         << QByteArray("b1 920 ") + QByteArray::number(lightRaw(40)) + " 0\n";
    QTest::newRow("dark on input 2") << QStringList{"light 2 0"} << QByteArray("b1 920 0 1023\n");
    QTest::newRow("battery low") << QStringList{"battery 3000"} << QByteArray("b1 613 0 0\n");
    QTest::newRow("raw millivolts") << QStringList{"adc 2 5000"} << QByteArray("b1 920 0 1023\n");
}

void TestAvrHarness::inputsReadExactly()
{
    QFETCH(QStringList, commands);
    QFETCH(QByteArray, answer);
    HarnessProcess h;
    SerialEnd line;
    QVERIFY(boot(h, line));
    for (const QString& c : commands)
        h.command(c);
    // Commands on stdin take effect when read: ask until the answer settles on the last one.
    QByteArray got;
    QDeadlineTimer deadline(5000);
    do {
        line.write("?");
        got = line.readUntil("\n");
    } while (got != answer && !deadline.hasExpired());
    QCOMPARE(got, answer);
}

void TestAvrHarness::everyLightLevelGivesTheVirtualBricksRaw()
{
    HarnessProcess h;
    SerialEnd line;
    QVERIFY(boot(h, line));
    for (int level = 100; level >= 0; --level) {
        h.command(QStringLiteral("light 1 %1").arg(level));
        const QByteArray want = QByteArray("b1 920 ") + QByteArray::number(lightRaw(level)) + " 0\n";
        QByteArray got;
        QDeadlineTimer deadline(3000);
        do {
            line.write("?");
            got = line.readUntil("\n");
        } while (got != want && !deadline.hasExpired());
        QVERIFY2(got == want, qPrintable(QStringLiteral("level %1: %2").arg(level).arg(QString::fromLatin1(got))));
    }
}

void TestAvrHarness::inputLandsInTheScriptedUnit()
{
    // The probe's clock is its own unit counter; "unit+30" after the anchor (its first
    // drive) must be read in exactly the anchor's unit + 30, from a script file as from stdin.
    const QString script = m_dir.filePath(QStringLiteral("unit.script"));
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("# the bumper, in the probe's units\nat unit+30 bumper pressed\n");
    f.close();
    HarnessProcess h;
    SerialEnd line;
    QVERIFY(boot(h, line, {"--unpaced", "--unit-symbol", "probe_units", "--script", script}));
    line.drain(50);
    line.write("f");
    const QJsonObject anchor = h.waitForLine([](const QJsonObject& o) { return o.value("event") == "anchor"; });
    QVERIFY(!anchor.isEmpty());
    const int anchorUnit = anchor.value("u").toInt();
    QVERIFY(anchorUnit > 0);
    QByteArray got;
    QDeadlineTimer deadline(5000);
    do {
        line.write("p");
        got = line.readUntil("\n");
    } while (got.startsWith("p65535") && !deadline.hasExpired());
    QCOMPARE(got.mid(1, got.indexOf(' ') - 1).toInt(), anchorUnit + 30);
}

void TestAvrHarness::resetKeepsTheEeprom()
{
    const QString eeprom = m_dir.filePath(QStringLiteral("board.eeprom"));
    QFile::remove(eeprom);
    {
        HarnessProcess h;
        SerialEnd line;
        QVERIFY(boot(h, line, {"--unpaced", "--eeprom", eeprom}));
        line.write("eeE");  // erased 0xFF, counted up twice
        QCOMPARE(line.readUntil("\n"), QByteArray("e1\n"));
        h.command(QStringLiteral("reset"));
        QCOMPARE(line.readUntil("hi\n"), QByteArray("hi\n"));
        QVERIFY(!h.waitForLine([](const QJsonObject& o) { return o.value("event") == "reset"; }).isEmpty());
        line.write("eE");
        QCOMPARE(line.readUntil("\n"), QByteArray("e2\n"));
    }
    // A new harness on the same file: the same board.
    HarnessProcess h;
    SerialEnd line;
    QVERIFY(boot(h, line, {"--unpaced", "--eeprom", eeprom}));
    line.write("E");
    QCOMPARE(line.readUntil("\n"), QByteArray("e2\n"));
}

void TestAvrHarness::resetOnOpenHoldsForTheBootLoader()
{
    HarnessProcess h;
    QVERIFY(h.start(kProbe, {"--unpaced", "--reset-on-open", "--boot-delay", "500"}));
    SerialEnd line;
    QVERIFY(line.open(h.ptyPath()));
    line.write("xyz!");  // the boot loader takes these
    QCOMPARE(line.readUntil("hi\n", 10000), QByteArray("hi\n"));
    line.write("xyz!");
    QCOMPARE(line.read(4), QByteArray("xyz!"));
    h.stop();
    // The opening reset the board; its pins come back (braked) only after the boot loader's half second.
    const auto& all = h.lines();
    const auto reset = std::find_if(all.begin(), all.end(), [](const QJsonObject& o) { return o.value("event") == "reset-on-open"; });
    QVERIFY(reset != all.end());
    const auto braked = std::find_if(reset, all.end(), [](const QJsonObject& o) { return isOutput(o, 0, "brake", 255); });
    QVERIFY(braked != all.end());
    const qint64 held = braked->value("t").toInteger() - reset->value("t").toInteger();
    QVERIFY2(held >= 500000 && held < 501000, qPrintable(QString::number(held)));
}

void TestAvrHarness::badCommandIsReportedAndSkipped()
{
    HarnessProcess h;
    SerialEnd line;
    QVERIFY(boot(h, line));
    h.command(QStringLiteral("light 7 40"));
    h.command(QStringLiteral("at soon bumper pressed"));
    h.command(QStringLiteral("bumper pressed"));
    QByteArray got;
    QDeadlineTimer deadline(5000);
    do {
        line.write("?");
        got = line.readUntil("\n");
    } while (got != "b0 920 0 0\n" && !deadline.hasExpired());
    QCOMPARE(got, QByteArray("b0 920 0 0\n"));
    h.stop();
    const QByteArray errors = h.errors();
    QVERIFY2(errors.contains("bad command: light 7 40") && errors.contains("bad time in: at soon"), errors.constData());
}

QTEST_GUILESS_MAIN(TestAvrHarness)
#include "tst_avr_harness.moc"
