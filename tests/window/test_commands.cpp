// Every command of the window: the calls it makes, and where a failure ends it.

#include "WindowFixture.h"

namespace {

// Splits a list of calls written as one string. This relies on no call text containing a
// semicolon; an empty string gives an empty list.
QStringList seq(const char* calls) { return QString::fromUtf8(calls).split(QLatin1Char(';'), Qt::SkipEmptyParts); }

// Eleven tones, used for the plain sequence and again for the rows that fail at each single tone.
const char* kMelody =
    "SoundTone(880, 20);SoundTone(988, 20);SoundTone(1047, 20);SoundTone(1175, 20);SoundTone(1319, 40);"
    "SoundTone(1319, 40);SoundTone(1397, 20);SoundTone(1397, 20);SoundTone(1397, 20);SoundTone(1397, 20);"
    "SoundTone(1319, 40)";

// One program download: the label to click, the name used in test row titles, and the full list of
// calls a successful click makes.
struct Download {
    const char* label;
    const char* name;
    const char* calls;
};

// Each entry opens the link, selects a slot and begins task 0, and closes with TaskEnd and a
// sound. The last two share slot 4. Keep the order: downloadCallCounts pairs entries with numbers
// by position, and falseResultsDoNotStopTheDownload takes entry 1 for QUADRAT.
const Download kDownloads[] = {
    {"Label7", "2 x VOR",
     "OpenLink();SelectSlot(0);TaskBegin(0);"
     "MotorsForward(\"012\");LoopBegin(2, 2);MotorsOn(\"012\");WaitFor(2, 50);MotorsOff(\"012\");WaitFor(2, 50);LoopEnd();"
     "TaskEnd();SoundSystem(5)"},
    {"Label13", "QUADRAT",
     "OpenLink();SelectSlot(1);TaskBegin(0);"
     "MotorsForward(\"012\");MotorsOn(\"012\");LoopBegin(2, 4);WaitFor(2, 200);MotorsToggle(\"2\");WaitFor(2, 110);"
     "MotorsToggle(\"2\");LoopEnd();MotorsOff(\"012\");"
     "TaskEnd();SoundSystem(5)"},
    {"Label14", "BIS HINDERNIS",
     "OpenLink();SelectSlot(2);TaskBegin(0);"
     "SensorType(0, 1);SensorMode(0, 1, 0);MotorsForward(\"012\");MotorsOn(\"012\");LoopBegin(2, 5);"
     "VariableSet(1, 13, 0);WhileBegin(0, 1, 3, 2, 1);WaitFor(2, 1);VariableSet(1, 13, 0);WhileEnd();"
     "MotorsToggle(\"012\");WaitFor(2, 100);VariableSet(2, 4, 100);IfBegin(0, 2, 0, 2, 50);MotorsToggle(\"0\");"
     "IfElse();MotorsToggle(\"2\");IfEnd();WaitFor(2, 50);MotorsForward(\"012\");LoopEnd();MotorsOff(\"012\");"
     "TaskEnd();SoundSystem(5)"},
    {"Label15", "AUF BLATT",
     "OpenLink();SelectSlot(3);TaskBegin(0);"
     "Command32(2, 2);SensorType(1, 3);SensorMode(1, 4, 0);MotorsForward(\"012\");MotorsOn(\"012\");LoopBegin(2, 0);"
     "VariableSet(1, 2, 100);WhileBegin(0, 1, 0, 2, 45);VariableSet(1, 9, 1);WhileEnd();MotorsToggle(\"012\");"
     "WaitFor(2, 20);MotorsToggle(\"0\");WaitFor(2, 20);MotorsForward(\"012\");LoopEnd();MotorsOff(\"012\");"
     "TaskEnd();SoundSystem(5)"},
    {"Label11", "SPUR rechts herum",
     "OpenLink();SelectSlot(4);TaskBegin(0);"
     "SensorType(1, 3);SensorMode(1, 4, 0);Command32(2, 2);MotorsForward(\"012\");MotorsOn(\"02\");LoopBegin(2, 0);"
     "VariableSet(1, 2, 0);WhileBegin(0, 1, 1, 2, 45);VariableSet(1, 9, 1);WhileEnd();MotorsToggle(\"2\");"
     "WhileBegin(0, 1, 0, 2, 45);VariableSet(1, 9, 1);WhileEnd();MotorsToggle(\"2\");LoopEnd();MotorsOff(\"02\");"
     "TaskEnd();SoundSystem(5)"},
    {"Label18", "SPUR egal wie rum",
     "OpenLink();SelectSlot(4);TaskBegin(0);"
     "SensorType(1, 3);SensorMode(1, 4, 0);Command32(2, 2);MotorsForward(\"012\");MotorsOn(\"02\");LoopBegin(2, 0);"
     "VariableSet(1, 2, 0);WhileBegin(0, 1, 1, 2, 45);VariableSet(1, 9, 1);WhileEnd();MotorsToggle(\"0\");"
     "WaitFor(2, 20);MotorsToggle(\"02\");VariableSet(1, 2, 100);WhileBegin(0, 1, 0, 2, 45);VariableSet(1, 9, 1);"
     "WhileEnd();MotorsToggle(\"2\");LoopEnd();MotorsOff(\"02\");"
     "TaskEnd();SoundSystem(5)"},
};

// Commands whose failure tests are alike: the action, its calls, and what a held field adds after a failure.
struct Command {
    const char* name;
    // Passed to WindowFixture::perform. The prefix "press:" also makes the failure test send the
    // matching release afterwards.
    const char* action;
    // The calls of a run without failure; the failure rows cut this list after each position in
    // turn.
    const char* calls;
    bool holdsMouse;   // a left press that still holds the field: the error display releases it first
};

// RECHTS and the right cursor key drive the motors the same way but send the first two calls in
// opposite order, so each needs its own entry.
const Command kFailingCommands[] = {
    {"VOR", "press:Label1", "MotorsForward(\"02\");MotorsOn(\"02\")", true},
    {"ZURUECK", "press:Label2", "MotorsBackward(\"02\");MotorsOn(\"02\")", true},
    {"LINKS", "press:Label3", "MotorsBackward(\"0\");MotorsForward(\"2\");MotorsOn(\"02\")", true},
    {"RECHTS", "press:Label4", "MotorsBackward(\"2\");MotorsForward(\"0\");MotorsOn(\"02\")", true},
    {"key up", "keydown:Up", "MotorsForward(\"02\");MotorsOn(\"02\")", false},
    {"key right", "keydown:Right", "MotorsForward(\"0\");MotorsBackward(\"2\");MotorsOn(\"02\")", false},
    {"STOP", "click:Label17", "TaskStop(0);MotorsOff(\"012\")", false},
    {"escape", "keydown:Escape", "EmergencyStop()", false},
    {"MELODIE", "click:Label5", kMelody, false},
    {"POWER", "click:Label10", "MotorsPower(\"012\", 2, 3);SoundSystem(5)", false},
    {"BATTERIE", "click:Label8", "BatteryLevel();SoundSystem(5)", false},
};

} // namespace

// Each test row gets its own connected window, so scripted replies, field values and recorded
// calls cannot leak from one row into the next.
class CommandTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowFixture> f;

private slots:
    void init()
    {
        // The command labels sit in areas that stay disabled until a connection check succeeds,
        // hence the connect() before every row. It also clears the calls of the check.
        f = std::make_unique<WindowFixture>();
        f->connect();
    }
    // The old window must be gone before init() builds the next. Assigning over a living fixture
    // would construct the new one first, and the old destructor would then set Form1 to null and
    // replace the new presenter.
    void cleanup() { f.reset(); }

    void sequences_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("press VOR") << QStringList{"press:Label1"} << seq("MotorsForward(\"02\");MotorsOn(\"02\")");
        QTest::newRow("press ZURUECK") << QStringList{"press:Label2"} << seq("MotorsBackward(\"02\");MotorsOn(\"02\")");
        QTest::newRow("press LINKS") << QStringList{"press:Label3"}
                                     << seq("MotorsBackward(\"0\");MotorsForward(\"2\");MotorsOn(\"02\")");
        QTest::newRow("press RECHTS") << QStringList{"press:Label4"}
                                      << seq("MotorsBackward(\"2\");MotorsForward(\"0\");MotorsOn(\"02\")");
        const QList<std::pair<const char*, const char*>> fields{
            {"Label1", "MotorsForward(\"02\");MotorsOn(\"02\")"},
            {"Label2", "MotorsBackward(\"02\");MotorsOn(\"02\")"},
            {"Label3", "MotorsBackward(\"0\");MotorsForward(\"2\");MotorsOn(\"02\")"},
            {"Label4", "MotorsBackward(\"2\");MotorsForward(\"0\");MotorsOn(\"02\")"}};
        // Releasing a field stops only motors "02", the pair its press switched on, while
        // releasing a key stops all three, "012".
        for (const auto& [l, pressCalls] : fields)
            QTest::addRow("release %s", l) << QStringList{QStringLiteral("press:") + l, QStringLiteral("release:") + l}
                                           << seq(pressCalls) + QStringList{"MotorsOff(\"02\")"};
        QTest::newRow("key up") << QStringList{"keydown:Up"} << seq("MotorsForward(\"02\");MotorsOn(\"02\")");
        QTest::newRow("key down") << QStringList{"keydown:Down"} << seq("MotorsBackward(\"02\");MotorsOn(\"02\")");
        QTest::newRow("key left") << QStringList{"keydown:Left"}
                                  << seq("MotorsBackward(\"0\");MotorsForward(\"2\");MotorsOn(\"02\")");
        QTest::newRow("key right") << QStringList{"keydown:Right"}
                                   << seq("MotorsForward(\"0\");MotorsBackward(\"2\");MotorsOn(\"02\")");
        // Pressing a key without a command sends nothing, yet its release still stops the motors,
        // as the rows for keyup:A and keyup:Shift show.
        QTest::newRow("other key") << QStringList{"keydown:A"} << QStringList{};
        QTest::newRow("key escape") << QStringList{"keydown:Escape"} << seq("EmergencyStop()");
        QTest::newRow("escape pressed and released") << QStringList{"key:Escape"} << seq("EmergencyStop();MotorsOff(\"012\")");
        QTest::newRow("release of a cursor key") << QStringList{"keyup:Up"} << seq("MotorsOff(\"012\")");
        QTest::newRow("release of another key") << QStringList{"keyup:A"} << seq("MotorsOff(\"012\")");
        QTest::newRow("release of shift") << QStringList{"keyup:Shift"} << seq("MotorsOff(\"012\")");
        QTest::newRow("MELODIE") << QStringList{"click:Label5"} << seq(kMelody);
        QTest::newRow("SOUND") << QStringList{"click:Label6"} << seq("SoundSystem(0)");
        QTest::newRow("BATTERIE") << QStringList{"click:Label8"} << seq("BatteryLevel();SoundSystem(5)");
        // The 3 is the value SpinEdit3 starts with, just as the 0 in the SOUND row is the starting
        // value of SpinEdit1.
        QTest::newRow("POWER") << QStringList{"click:Label10"} << seq("MotorsPower(\"012\", 2, 3);SoundSystem(5)");
        QTest::newRow("START") << QStringList{"click:Label12"} << seq("TaskStart(0)");
        QTest::newRow("STOP") << QStringList{"click:Label17"} << seq("TaskStop(0);MotorsOff(\"012\")");
        for (const Download& d : kDownloads)
            QTest::addRow("download %s", d.name) << QStringList{QStringLiteral("click:") + d.label} << seq(d.calls);
    }

    void sequences()
    {
        QFETCH(QStringList, actions);
        QFETCH(QStringList, calls);
        // The calls of all actions of a row run together in one record, so a press and its release
        // are compared as one list.
        for (const QString& a : actions)
            f->perform(a);
        QCOMPARE(f->calls(), calls);
        QVERIFY(f->errors().isEmpty());
    }

    void downloadCallCounts()
    {
        // Checks the table itself, since a lost semicolon would merge two calls into one. "2 x
        // VOR" has 3 opening calls, 7 statements and 2 closing calls, which makes 12.
        const int expected[] = {12, 14, 27, 22, 22, 25};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(seq(kDownloads[i].calls).size(), expected[i]);
    }

    void falseTaskBeginEndsTheDownload_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("calls");
        // The first three calls are OpenLink, SelectSlot and TaskBegin. Neither a statement nor
        // TaskEnd nor the closing sound may follow a refused TaskBegin.
        for (const Download& d : kDownloads)
            QTest::addRow("%s", d.name) << QString::fromLatin1(d.label) << seq(d.calls).mid(0, 3);
    }

    void falseTaskBeginEndsTheDownload()
    {
        QFETCH(QString, label);
        QFETCH(QStringList, calls);
        // The false OpenLink and SelectSlot must not end the download earlier, or fewer than three
        // calls would be recorded. A false reply is also no error, so no box appears.
        f->script({"TaskBegin=false", "OpenLink=false", "SelectSlot=false", "TaskEnd=-3"});
        f->perform(QStringLiteral("click:") + label);
        QCOMPARE(f->calls(), calls);
        QVERIFY(f->errors().isEmpty());
    }

    void falseResultsDoNotStopTheDownload()
    {
        // Only TaskBegin decides; a false OpenLink or SelectSlot, a false statement or any TaskEnd number does not.
        f->script({"OpenLink=false", "SelectSlot=false", "MotorsToggle=false", "TaskEnd=-7"});
        // QUADRAT calls MotorsToggle twice, so the false statement reply is met in the middle of
        // the program, and all 14 calls still have to come.
        f->perform(QStringLiteral("click:Label13"));
        QCOMPARE(f->calls(), seq(kDownloads[1].calls));
    }

    void failureEndsTheCommand_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("failAt");
        QTest::addColumn<QStringList>("calls");
        // One row for each position at which a call can fail. The failing call is itself recorded,
        // so a failure at position k leaves k + 1 calls; "2 x VOR" failing at 2 ends with
        // TaskBegin(0).
        for (const Download& d : kDownloads) {
            const QStringList all = seq(d.calls);
            for (int k = 0; k < all.size(); ++k)
                QTest::addRow("%s fails at %d %s", d.name, k, qPrintable(all[k]))
                    << QStringLiteral("click:") + d.label << k << all.mid(0, k + 1);
        }
        for (const Command& c : kFailingCommands) {
            const QStringList all = seq(c.calls);
            for (int k = 0; k < all.size(); ++k) {
                QStringList expected = all.mid(0, k + 1);
                // LINKS failing at 1 leaves MotorsBackward("0") and MotorsForward("2"), and then
                // MotorsOff("02") from the release of the held field.
                if (c.holdsMouse)
                    expected << QStringLiteral("MotorsOff(\"02\")");
                QTest::addRow("%s fails at %d %s", c.name, k, qPrintable(all[k])) << QString::fromLatin1(c.action) << k
                                                                                 << expected;
            }
        }
    }

    void failureEndsTheCommand()
    {
        QFETCH(QString, action);
        QFETCH(int, failAt);
        QFETCH(QStringList, calls);
        // The position counts calls of any name from 0. It matches the row's list because
        // connect() has emptied the record. The number in the message ties the box to this very
        // failure.
        f->control()->failAtCall(failAt, QStringLiteral("Fehler %1").arg(failAt));
        f->perform(action);
        QCOMPARE(f->calls(), calls);
        QCOMPARE(f->errors().size(), 1);
        QCOMPARE(f->errors().first().message, QStringLiteral("Fehler %1").arg(failAt));
        // A held field was released before the box appeared.
        QCOMPARE(f->errors().first().callsBefore, calls.size());
        // The later real release of a held field sends nothing more.
        if (action.startsWith(QLatin1String("press:"))) {
            // Dropping the six characters of "press:" turns "press:Label1" into "release:Label1".
            f->perform(QStringLiteral("release:") + action.mid(6));
            QCOMPARE(f->calls(), calls);
        }
        // The window stays usable.
        f->clearCalls();
        // START makes a single call, the first after the clearing. It must succeed even in rows
        // with failAt 0, so the planned failure may strike only once.
        f->perform(QStringLiteral("click:Label12"));
        QCOMPARE(f->calls(), QStringList{"TaskStart(0)"});
    }

    void failingBatteryLeavesTheField()
    {
        // The 4 differs from the starting value 0, so a field that was reset or overwritten would
        // show. The closing sound is not sent after the failure either.
        f->form()->SpinEdit2->setValue(4);
        f->script({"BatteryLevel=fail:leer"});
        f->perform(QStringLiteral("click:Label8"));
        QCOMPARE(f->calls(), QStringList{"BatteryLevel()"});
        QCOMPARE(f->form()->SpinEdit2->text(), QStringLiteral("4"));
    }

    void failingSoundAfterBatteryKeepsTheReading()
    {
        // The reading is put in the field before the sound is requested, so the failing sound
        // comes too late to lose the 2.
        f->script({"BatteryLevel=2", "SoundSystem=fail:stumm"});
        f->perform(QStringLiteral("click:Label8"));
        QCOMPARE(f->form()->SpinEdit2->text(), QStringLiteral("2"));
        QCOMPARE(f->errors().size(), 1);
    }

    void batteryReading_data()
    {
        QTest::addColumn<int>("reading");
        QTest::addColumn<QString>("shown");
        // The field shows readings within 0 to 5 and moves others to the nearer end: 7 becomes 5
        // and -1 becomes 0. -32768 is the lowest number a scripted int16 reply can carry.
        QTest::newRow("3") << 3 << "3";
        QTest::newRow("7") << 7 << "5";
        QTest::newRow("5000") << 5000 << "5";
        QTest::newRow("-1") << -1 << "0";
        QTest::newRow("-32768") << -32768 << "0";
    }

    void batteryReading()
    {
        QFETCH(int, reading);
        QFETCH(QString, shown);
        f->form()->SpinEdit2->setText(QStringLiteral("abc"));   // replaced whatever the user typed
        f->script({QStringLiteral("BatteryLevel=%1").arg(reading)});
        f->perform(QStringLiteral("click:Label8"));
        QCOMPARE(f->form()->SpinEdit2->text(), shown);
        // The sound follows the reading even when the value had to be limited.
        QCOMPARE(f->calls(), seq("BatteryLevel();SoundSystem(5)"));
    }

    void fieldValuesAsRead_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("call");
        // A command takes the number as typed and does not limit it to the field's range, because
        // the focus has not left the field yet.
        QTest::newRow("sound 9 out of range") << "SpinEdit1" << "9" << "Label6" << "SoundSystem(9)";
        // Text that spells no integer counts as 0.
        QTest::newRow("sound empty") << "SpinEdit1" << "" << "Label6" << "SoundSystem(0)";
        QTest::newRow("sound abc") << "SpinEdit1" << "abc" << "Label6" << "SoundSystem(0)";
        QTest::newRow("power -1") << "SpinEdit3" << "-1" << "Label10" << "MotorsPower(\"012\", 2, -1)";
        // The argument keeps the low 16 bits as a signed number: 70000 - 65536 = 4464, and -70000
        // + 65536 = -4464.
        QTest::newRow("power 70000 low 16 bits") << "SpinEdit3" << "70000" << "Label10" << "MotorsPower(\"012\", 2, 4464)";
        QTest::newRow("power -70000 low 16 bits") << "SpinEdit3" << "-70000" << "Label10" << "MotorsPower(\"012\", 2, -4464)";
        // This number does not fit an int, so the conversion fails and gives 0, not its low 16
        // bits.
        QTest::newRow("power beyond int") << "SpinEdit3" << "99999999999" << "Label10" << "MotorsPower(\"012\", 2, 0)";
        QTest::newRow("power with spaces") << "SpinEdit3" << " 6 " << "Label10" << "MotorsPower(\"012\", 2, 6)";
    }

    void fieldValuesAsRead()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, label);
        QFETCH(QString, call);
        auto* spin = f->form()->findChild<toolkit::TSpinEdit*>(field);
        // The text is entered by click and key events as a user would do it, so the field has the
        // focus while the command reads it.
        f->click(spin);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(spin));
        spin->selectAll();
        f->key(Qt::Key_Delete);
        f->type(text);
        QCOMPARE(spin->text(), text);
        // Every key released while typing has recorded a MotorsOff, which would otherwise stand
        // before the command's call.
        f->clearCalls();
        f->perform(QStringLiteral("click:") + label);
        // Only the first call is compared, since POWER adds a sound. value(0) gives an empty
        // string when nothing was called, so the test fails cleanly without reading past the end.
        QCOMPARE(f->calls().value(0), call);
        QCOMPARE(spin->text(), text);   // reading never changes the text
    }

    void typedValueIsClampedWhenTheFocusLeaves()
    {
        auto* spin = f->form()->SpinEdit1;
        f->click(spin);
        // With the old text selected, the typed 9 replaces it instead of being added to it.
        spin->selectAll();
        f->clearCalls();
        f->type(QStringLiteral("9"));
        QCOMPARE(f->calls(), QStringList{"MotorsOff(\"012\")"});   // every key release stops the motors
        f->clearCalls();
        f->perform(QStringLiteral("click:Label6"));
        QCOMPARE(f->calls(), QStringList{"SoundSystem(9)"});
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(spin));   // label clicks take no focus
        f->key(Qt::Key_Tab);
        // Tab moves the focus away, and only then is the 9 brought down to the field's upper limit
        // of 5.
        QCOMPARE(spin->text(), QStringLiteral("5"));
        // Text that spells no integer is left as it is.
        f->click(spin);
        spin->setText(QStringLiteral("abc"));
        f->key(Qt::Key_Tab);
        QCOMPARE(spin->text(), QStringLiteral("abc"));
    }
};

// Returns the number of failed tests, which main adds to its total.
int runCommandTests(int argc, char** argv)
{
    CommandTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_commands.moc"
