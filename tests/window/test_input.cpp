// Keys, focus and the mouse as the toolkit delivers them, and the error display itself.

#include "WindowFixture.h"

#include "toolkit/Application.h"
#include "toolkit/TLabel.h"

#include <QAccessible>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QMessageBox>
#include <QTimer>

// Sends keyboard, mouse, wheel and accessibility input to the form and checks the effect against
// the ordered list of motor and task commands that the fixture records. A typical test connects,
// feeds events, and compares the whole list, so a missing, extra or reordered command fails it.
// Tests that leave out connect() cover the state right after start. Commands can be scripted to
// fail, which shows how errors interact with held keys and fields. Clearing the list between steps
// narrows a comparison to the step that follows.
class InputTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowFixture> f;

private slots:
    // QtTest runs init and cleanup around each test function and each data row, so a row starts
    // with its own window and cannot inherit held keys, scripts or recorded calls from the row
    // before.
    void init() { f = std::make_unique<WindowFixture>(); }
    void cleanup() { f.reset(); }

    // connect() is left out on purpose: this is the state after start, where the press is used up
    // by focus navigation and reaches no motor command. The release is not used up and switches
    // off "012", the full set.
    void cursorKeyRightAfterStartOnlyStops()
    {
        // The focus is on "Verbindung?": the press moves the focus, the release still stops.
        f->keyPress(Qt::Key_Up);
        QVERIFY(f->calls().isEmpty());
        f->keyRelease(Qt::Key_Up);
        QCOMPARE(f->calls(), QStringList{"MotorsOff(\"012\")"});
        // With Alt held, the key is not taken for focus navigation.
        f->clearCalls();
        // The calls were cleared just before, so the two commands expected here come from this
        // press alone. No release is sent, which is why no MotorsOff follows.
        f->keyPress(Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(f->calls(), (QStringList{"MotorsForward(\"02\")", "MotorsOn(\"02\")"}));
    }

    // key() is a press and a release. The release adds the same MotorsOff("012") that any other
    // key release gives, so the emergency stop is followed by a normal stop.
    void escapeStopsBeforeTheCheckToo()
    {
        // As "NOT-Aus" does; Tab never reaches it from "Verbindung?", so the keyboard needs its own way.
        f->key(Qt::Key_Escape);
        QCOMPARE(f->calls(), (QStringList{"EmergencyStop()", "MotorsOff(\"012\")"}));
    }

    // The modifiers are stored as int and turned back into flags in the test. All rows share one
    // expected list: Shift and Control must change nothing about driving.
    void cursorKeysDriveAfterCheck_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::newRow("plain") << 0;
        QTest::newRow("shift") << int(Qt::ShiftModifier);
        QTest::newRow("control") << int(Qt::ControlModifier);
    }

    void cursorKeysDriveAfterCheck()
    {
        QFETCH(int, modifiers);
        f->connect();
        f->keyPress(Qt::Key_Up, Qt::KeyboardModifiers(modifiers));
        f->keyRelease(Qt::Key_Up, Qt::KeyboardModifiers(modifiers));
        // Driving addresses motors "02", while the key release switches off "012". The mouse
        // release in the tests further down uses "02", so the two stop paths can be told apart in
        // the recorded calls.
        QCOMPARE(f->calls(), (QStringList{"MotorsForward(\"02\")", "MotorsOn(\"02\")", "MotorsOff(\"012\")"}));
    }

    // A held key drives again on each repeated press, but the repeated releases in between must
    // not stop. One real press plus three repeats give four command pairs, so nine calls with the
    // final stop.
    void autoRepeatRunsEveryPress()
    {
        f->connect();
        f->keyPress(Qt::Key_Up);
        for (int i = 0; i < 3; ++i) {
            // Arguments after the window are press = false and, last, repeat = true: this is the
            // release half of an auto-repeat pair. If it were handled like a real release, a
            // MotorsOff("012") would appear between the pairs.
            QTest::simulateEvent(f->form()->windowHandle(), false, Qt::Key_Up, {}, QString(), true);
            f->keyPress(Qt::Key_Up, {}, true);
        }
        // This release lacks the repeat flag, so it counts as the key really going up and gives
        // the single stop at the end.
        f->keyRelease(Qt::Key_Up);
        QStringList expected;
        for (int i = 0; i < 4; ++i)
            expected << "MotorsForward(\"02\")" << "MotorsOn(\"02\")";
        expected << "MotorsOff(\"012\")";
        QCOMPARE(f->calls(), expected);
    }

    // With a number field focused, a cursor key does two things: it drives and it steps the field.
    // The rows at 7 and 0 sit on the limits of the field, where the value stays but the drive
    // command must still go out.
    void focusedNumberFieldStepsAfterTheKeyHandler_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("up from 3") << 3 << int(Qt::Key_Up) << "4";
        QTest::newRow("up at 7") << 7 << int(Qt::Key_Up) << "7";
        QTest::newRow("down from 3") << 3 << int(Qt::Key_Down) << "2";
        QTest::newRow("down at 0") << 0 << int(Qt::Key_Down) << "0";
    }

    void focusedNumberFieldStepsAfterTheKeyHandler()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(QString, shown);
        f->connect();
        auto* spin = f->form()->SpinEdit3;
        // The start value is set before the click, and the calls are cleared after it, so the
        // comparison sees nothing from connecting or from focusing the field.
        spin->setValue(start);
        f->click(spin);
        f->clearCalls();
        f->keyPress(Qt::Key(key));
        // The direction depends on the key alone. In "up at 7" the text stays "7", yet
        // MotorsForward is still expected.
        const QString dir = key == Qt::Key_Up ? "MotorsForward(\"02\")" : "MotorsBackward(\"02\")";
        QCOMPARE(f->calls(), (QStringList{dir, "MotorsOn(\"02\")"}));
        QCOMPARE(spin->text(), shown);
    }

    // The field starts at 3 within 0 to 7, so a step in either direction would show: one notch up
    // would give 4, one down 2, and ten notches would run into 7.
    void wheelLeavesNumberFieldsAlone()
    {
        // Arrows and cursor keys step a field; turning the wheel over it, to scroll the window, must not.
        f->connect();
        auto* spin = f->form()->SpinEdit3;
        // The first pass leaves the field as it is, the second clicks it first. Both are needed
        // because a spin box may treat the wheel differently once it has the focus.
        for (bool focused : {false, true}) {
            if (focused)
                f->click(spin);
            // Wheel angles come in eighths of a degree, with 120 for one notch of a common mouse.
            // 1200 stands for a fast turn of ten notches in one event.
            for (int delta : {120, -120, 1200}) {
                const QPointF c = QRectF(spin->rect()).center();
                QWheelEvent wheel(c, spin->mapToGlobal(c), QPoint(), QPoint(0, delta), Qt::NoButton, {}, Qt::NoScrollPhase,
                                  false);
                // The event goes straight to the field, not through the window, so the result does
                // not depend on which widget lies under the pointer.
                QCoreApplication::sendEvent(spin, &wheel);
                QCOMPARE(spin->text(), QStringLiteral("3"));
            }
        }
    }

    // The handler runs before the field sees the key, and an error in it ends the key's
    // processing. Without the failure the same key takes the field from 3 to 4, as the row "up
    // from 3" shows.
    void failingKeyHandlerKeepsTheFieldStill()
    {
        f->connect();
        auto* spin = f->form()->SpinEdit3;
        f->click(spin);
        f->script({"MotorsForward=fail:blockiert"});
        f->keyPress(Qt::Key_Up);
        QCOMPARE(f->errors().size(), 1);
        QCOMPARE(spin->text(), QStringLiteral("3"));
    }

    // Negative coordinates lie outside the window. The field pressed with the left button keeps
    // the mouse until the button goes up, so its release handler still runs there and the motors
    // stop.
    void leftPressReleasedOutsideTheWindowStillStops()
    {
        f->connect();
        f->press(f->form()->Label3);
        f->releaseAt(QPoint(-40, -40));
        QCOMPARE(f->calls(), (QStringList{"MotorsBackward(\"0\")", "MotorsForward(\"2\")", "MotorsOn(\"02\")",
                                          "MotorsOff(\"02\")"}));
    }

    void otherButtonsHoldNothing_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("right") << int(Qt::RightButton);
        QTest::newRow("middle") << int(Qt::MiddleButton);
    }

    // Right and middle presses start the motors like the left button, but the field does not keep
    // the mouse. What a release does therefore depends on where the pointer is at that moment, not
    // on the field pressed.
    void otherButtonsHoldNothing()
    {
        QFETCH(int, button);
        const auto b = Qt::MouseButton(button);
        f->connect();
        // Pressed like the left button...
        f->press(f->form()->Label1, b);
        QCOMPARE(f->calls(), (QStringList{"MotorsForward(\"02\")", "MotorsOn(\"02\")"}));
        // ...released outside the fields: nothing.
        f->clearCalls();
        f->releaseAt(f->at(f->form()->Label19), b);
        QVERIFY(f->calls().isEmpty());
        // Released over another direction field: that field's release.
        f->press(f->form()->Label1, b);
        f->clearCalls();
        f->release(f->form()->Label4, b);
        QCOMPARE(f->calls(), QStringList{"MotorsOff(\"02\")"});
        // Nothing held: an error while pressed releases nothing.
        f->clearCalls();
        // The contrast is a left press, where a failing MotorsOn also releases the held field and
        // adds a MotorsOff. Here the list must end with the failed MotorsOn, and one error is
        // shown.
        f->script({"MotorsOn=fail:aus"});
        f->press(f->form()->Label2, b);
        QCOMPARE(f->calls(), (QStringList{"MotorsBackward(\"02\")", "MotorsOn(\"02\")"}));
        QCOMPARE(f->errors().size(), 1);
    }

    void pressWhileAnotherButtonIsDown_data()
    {
        // One button holds "VOR" down; a second one is pressed and released elsewhere, then the first released there.
        // Held by the right button, the second press goes where the pointer is; held by the left, "VOR" keeps the mouse.
        QTest::addColumn<int>("first");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("calls");
        const int right = Qt::RightButton, left = Qt::LeftButton;
        const QStringList vor{"MotorsForward(\"02\")", "MotorsOn(\"02\")"};
        const QStringList off{"MotorsOff(\"02\")"};
        QTest::newRow("right holds, NOT-Aus still stops") << right << "Label9" << vor + QStringList{"EmergencyStop()"};
        QTest::newRow("right holds, STOP") << right << "Label17" << vor + QStringList{"TaskStop(0)", "MotorsOff(\"012\")"};
        // Traced: right press on "VOR" gives the first two calls, left press on "RECHTS" the next
        // three, left release there one stop, and the right release over the same field another.
        QTest::newRow("right holds, RECHTS")
            << right << "Label4"
            << vor + QStringList{"MotorsBackward(\"2\")", "MotorsForward(\"0\")", "MotorsOn(\"02\")"} + off + off;
        QTest::newRow("right holds, no label there") << right << "Panel1" << vor;
        QTest::newRow("right holds, VOR itself") << right << "Label1" << vor + vor + off + off;
        QTest::newRow("left holds, RECHTS") << left << "Label4" << vor + vor + off + off;
        // Both presses reach "VOR", hence two pairs. The right release over "NOT-Aus" meets no
        // direction field and sends nothing, so the one stop comes from the left release, which
        // goes to "VOR". EmergencyStop must not appear.
        QTest::newRow("left holds, NOT-Aus") << left << "Label9" << vor + vor + off;
    }

    void pressWhileAnotherButtonIsDown()
    {
        QFETCH(int, first);
        QFETCH(QString, target);
        QFETCH(QStringList, calls);
        const auto held = Qt::MouseButton(first);
        // The second button is the left one unless the left is already holding, so the two are
        // always different.
        const auto second = held == Qt::LeftButton ? Qt::RightButton : Qt::LeftButton;
        f->connect();
        auto* w = f->form()->findChild<QWidget*>(target);
        QVERIFY(w);
        // The panel also carries other controls, so a point near its corner is given to meet the
        // panel itself. For the other targets the fixture's default point will do.
        const QPoint p = target == QLatin1String("Panel1") ? f->at(w, QPoint(2, 2)) : f->at(w);
        f->press(f->form()->Label1, held);
        // These events go to the window handle and not to the target widget. The receiver is then
        // chosen by Qt's own routing, including a mouse grab, which is exactly what the rows
        // compare.
        QTest::mousePress(f->form()->windowHandle(), second, {}, p);
        QTest::mouseRelease(f->form()->windowHandle(), second, {}, p);
        f->releaseAt(p, held);
        QCOMPARE(f->calls(), calls);
        QVERIFY(f->errors().isEmpty());
    }

    void sideButtonsDoNothing_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("back") << int(Qt::BackButton);
        QTest::newRow("forward") << int(Qt::ForwardButton);
    }

    // The sequence covers a release off the fields, a press and release on one field, and a double
    // click, since a double click arrives as its own event type and could slip past a check made
    // for presses only.
    void sideButtonsDoNothing()
    {
        // Only the left, right and middle buttons drive; a side button must not start motors it never stops.
        QFETCH(int, button);
        const auto b = Qt::MouseButton(button);
        f->connect();
        f->press(f->form()->Label1, b);
        f->releaseAt(f->at(f->form()->Label19), b);
        f->press(f->form()->Label4, b);
        f->release(f->form()->Label4, b);
        QTest::mouseDClick(f->form()->windowHandle(), b, {}, f->at(f->form()->Label2));
        QVERIFY(f->calls().isEmpty());
    }

    // The second press of a double click arrives as a double-click event. It must run the press
    // handler as well, so "ZURUECK" gives its three calls twice, six in all.
    void doubleClicks()
    {
        f->connect();
        f->doubleClick(f->form()->Label2);
        QStringList twice;
        for (int i = 0; i < 2; ++i)
            twice << "MotorsBackward(\"02\")" << "MotorsOn(\"02\")" << "MotorsOff(\"02\")";
        QCOMPARE(f->calls(), twice);
        f->clearCalls();
        f->doubleClick(f->form()->Label5);
        // Only the number of calls is checked here. It is odd, so the two clicks do not contribute
        // equally many calls.
        QCOMPARE(f->calls().size(), 11);
    }

    // Once another window is active, the key's release no longer arrives here. The loss of focus
    // has to stand in for it, or the motors would run on.
    void keyHeldWhenTheWindowLosesTheFocusStops()
    {
        f->connect();
        f->keyPress(Qt::Key_Up);
        f->clearCalls();
        QWidget other;
        other.show();
        other.activateWindow();
        // Activation is asynchronous. Without this wait the calls would be compared before the
        // focus change had been delivered.
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(f->calls(), QStringList{"MotorsOff(\"012\")"});
        // A key pressed and released before sends nothing more when the focus goes.
        f->form()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f->form()));
        f->key(Qt::Key_A);
        f->clearCalls();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(f->calls().isEmpty());
    }

    // In the first row the key goes down as "!" and comes up as "1", both with scan code 10.
    // Matching by key code would leave "!" held for ever; matching by scan code leaves nothing
    // held. The last row never releases code 10, so that key must still count as down.
    void heldKeysFollowThePhysicalKey_data()
    {
        // Each step: "+" press or "-" release, the key's code as it arrives then, its scan code (X keycode).
        // A key's code changes with the modifiers held at the time: "1" with Shift is "!".
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("stillHeld");
        QTest::newRow("shift first, released first") << QStringList{"+Shift 50", "+! 10", "-Shift 50", "-1 10"} << false;
        QTest::newRow("shift first, released last") << QStringList{"+Shift 50", "+! 10", "-! 10", "-Shift 50"} << false;
        QTest::newRow("shift last") << QStringList{"+1 10", "+Shift 50", "-! 10", "-Shift 50"} << false;
        QTest::newRow("altgr") << QStringList{"+AltGr 108", "+@ 24", "-AltGr 108", "-Q 24"} << false;
        QTest::newRow("text changes while held") << QStringList{"+A 38", "+Shift 50", "-A 38", "-Shift 50"} << false;
        QTest::newRow("one of two still down") << QStringList{"+Shift 50", "+! 10", "-Shift 50"} << true;
    }

    void heldKeysFollowThePhysicalKey()
    {
        // A key whose release the window missed would stop the vehicle later, with no key down.
        QFETCH(QStringList, steps);
        QFETCH(bool, stillHeld);
        static const QHash<QString, Qt::Key> codes{{"Shift", Qt::Key_Shift}, {"AltGr", Qt::Key_AltGr},
                                                   {"!", Qt::Key_Exclam},    {"1", Qt::Key_1},
                                                   {"@", Qt::Key_At},        {"Q", Qt::Key_Q},
                                                   {"A", Qt::Key_A}};
        f->connect();
        for (const QString& step : steps) {
            const bool press = step.startsWith(QLatin1Char('+'));
            // The step "-1 10" splits into the name "1" and the scan code 10. The sign is cut off
            // first, then the blank separates the two parts.
            const QString name = step.mid(1).section(QLatin1Char(' '), 0, 0);
            const quint32 scan = step.section(QLatin1Char(' '), 1).toUInt();
            // The event is built by hand because the scan code has to be in it. One-character
            // names double as the typed text; Shift and AltGr carry none.
            QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, codes.value(name), {}, scan, 0, 0,
                        name.size() == 1 ? name : QString());
            QCoreApplication::sendEvent(f->form()->windowHandle(), &e);
        }
        // Drops what the presses and releases themselves caused, so that the comparison below sees
        // just the reaction to the focus loss.
        f->clearCalls();
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(f->calls(), stillHeld ? QStringList{"MotorsOff(\"012\")"} : QStringList{});
    }

    void rightOrMiddleReleaseOverAFieldAfterAPressElsewhere_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("pressedOn");  // a spot that is no label
        QTest::newRow("right, on the driving area") << int(Qt::RightButton) << "Panel1";
        QTest::newRow("middle, on the driving area") << int(Qt::MiddleButton) << "Panel1";
        QTest::newRow("right, on the window") << int(Qt::RightButton) << "Form1";
    }

    void rightOrMiddleReleaseOverAFieldAfterAPressElsewhere()
    {
        // These buttons hold nothing: their release runs Label1MouseUp wherever the press began.
        QFETCH(int, button);
        QFETCH(QString, pressedOn);
        f->connect();
        // findChild looks at descendants only and would not find the form itself, so "Form1" needs
        // its own branch.
        QWidget* w = pressedOn == QLatin1String("Form1") ? static_cast<QWidget*>(f->form())
                                                         : f->form()->findChild<QWidget*>(pressedOn);
        const QPoint spot = f->at(w, QPoint(4, 50));
        // Guards the premise: if a layout change put a label at this spot, the press would land on
        // that label and the test would prove something else.
        QVERIFY(!qobject_cast<toolkit::TLabel*>(f->form()->childAt(spot)));
        QTest::mousePress(f->form()->windowHandle(), Qt::MouseButton(button), {}, spot);
        QVERIFY(f->calls().isEmpty());
        f->releaseAt(f->at(f->form()->Label4), Qt::MouseButton(button));
        QCOMPARE(f->calls(), QStringList{"MotorsOff(\"02\")"});
        // Released off the fields again: nothing.
        f->clearCalls();
        QTest::mousePress(f->form()->windowHandle(), Qt::MouseButton(button), {}, spot);
        f->releaseAt(spot, Qt::MouseButton(button));
        QVERIFY(f->calls().isEmpty());
    }

    // Nine starts and four targets give 36 rows. A start without an entry in pressCalls yields an
    // empty list, so its rows expect one stop. "Label3 to Label1" expects its three press commands
    // and then that stop.
    void rightPressReleasedOverADirectionField_data()
    {
        // From any component, a right press released over a direction field runs that field's release;
        // a direction field pressed first runs its own press too.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("calls");
        const QHash<QString, QStringList> pressCalls{
            {"Label1", {"MotorsForward(\"02\")", "MotorsOn(\"02\")"}},
            {"Label3", {"MotorsBackward(\"0\")", "MotorsForward(\"2\")", "MotorsOn(\"02\")"}}};
        for (const char* start : {"SpinEdit1", "SpinEdit2", "SpinEdit3", "Label1", "Label3", "Label9", "Label5",
                                  "Button1", "GroupBox1"})
            for (const char* target : {"Label1", "Label2", "Label3", "Label4"})
                QTest::addRow("%s to %s", start, target)
                    << start << target << pressCalls.value(start) + QStringList{"MotorsOff(\"02\")"};
    }

    void rightPressReleasedOverADirectionField()
    {
        QFETCH(QString, start);
        QFETCH(QString, target);
        QFETCH(QStringList, calls);
        f->connect();
        QWidget* from = f->form()->findChild<QWidget*>(start);
        QWidget* to = f->form()->findChild<QWidget*>(target);
        QVERIFY(from && to);
        // A menu that opened would take the release; close it, should one come.
        int menus = 0;
        // An open menu takes over the mouse, so the release would go to it and not to the field.
        // Counting menus makes such a row fail with a clear cause, and closing them keeps the test
        // from hanging.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                ++menus;
                popup->close();
            }
        });
        poll.start(10);
        // The short waits after the press and after the release run the event loop, which gives
        // the poll timer a chance to notice a menu.
        QTest::mousePress(f->form()->windowHandle(), Qt::RightButton, {}, f->at(from, QPoint(4, 4)));
        QTest::qWait(10);
        f->releaseAt(f->at(to), Qt::RightButton);
        QTest::qWait(10);
        QCOMPARE(menus, 0);
        QCOMPARE(f->calls(), calls);
    }

    // Opening the menu on the release is what lets a right press on a number field end over a
    // direction field, as the test above requires.
    void numberFieldMenuOpensOnTheRelease()
    {
        f->connect();
        QWidget* spin = f->form()->SpinEdit3;
        QStringList entries;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                for (QAction* a : popup->actions())
                    if (!a->isSeparator())
                        entries << a->text().section(QLatin1Char('\t'), 0, 0);   // without the shortcut
                popup->close();
            }
        });
        poll.start(10);
        QTest::mousePress(f->form()->windowHandle(), Qt::RightButton, {}, f->at(spin, QPoint(6, 6)));
        // With a 10 ms poll this wait leaves time for several checks. A menu opened by the press
        // would have filled entries by then.
        QTest::qWait(30);
        QVERIFY(entries.isEmpty());
        // The release is queued because the menu may run its own event loop until it closes. Sent
        // from the event loop, it lets the poll timer read the entries and close the menu
        // meanwhile.
        QTimer::singleShot(0, [&] { f->releaseAt(f->at(spin, QPoint(8, 8)), Qt::RightButton); });
        QTRY_VERIFY(!entries.isEmpty());
        QVERIFY(f->calls().isEmpty());
        // In German, as the rest of the window.
        QVERIFY2(entries.contains(QStringLiteral("&Rückgängig")), qPrintable(entries.join(QLatin1Char('|'))));
    }

    void qtsOwnDialogsSpeakGerman()
    {
        QFileDialog dialog(f->form());
        // A native dialog would have no Qt labels or buttons to search. The dialog is inspected
        // without being shown.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QStringList texts;
        for (const QLabel* l : dialog.findChildren<QLabel*>())
            texts << l->text();
        for (const QPushButton* b : dialog.findChildren<QPushButton*>())
            texts << b->text();
        for (const QString& german : {QStringLiteral("Suchen in:"), QStringLiteral("Datei&name:"), QStringLiteral("&Öffnen"),
                                      QStringLiteral("Abbrechen")})
            QVERIFY2(texts.contains(german), qPrintable(texts.join(QLatin1Char('|'))));
    }

    void keyReleasesReachTheFocusedControl_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("a letter") << int(Qt::Key_A);
        QTest::newRow("a cursor key") << int(Qt::Key_Up);
        QTest::newRow("a key without a code of its own") << int(Qt::Key_Adiaeresis);
    }

    // The form handles a key release, yet the focused control must still receive it once and with
    // its original key code. No press comes first, so the stop does not depend on one.
    void keyReleasesReachTheFocusedControl()
    {
        QFETCH(int, key);
        f->connect();
        f->click(f->form()->SpinEdit1);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        // The filter notes the releases and returns false, so it watches the events without
        // holding them back from the control.
        struct Releases : QObject {
            QList<int> seen;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::KeyRelease)
                    seen << static_cast<QKeyEvent*>(e)->key();
                return false;
            }
        } releases;
        focused->installEventFilter(&releases);
        f->clearCalls();
        f->keyRelease(Qt::Key(key));
        QCOMPARE(f->calls(), QStringList{"MotorsOff(\"012\")"});
        QCOMPARE(releases.seen, QList<int>{key});
    }

    void ownErrorBoxReleasesTheKeyOnlyAfterTheHandler()
    {
        // A held key counts as released when another window takes the focus. When the program's
        // own error box takes it, that FormKeyUp would run inside the failing FormKeyDown (and
        // could stack a second box there): it comes once the box has closed and the handler ended.
        f->connect();
        // A real box is needed, since the focus moving to it is what raises the question. It runs
        // its own event loop inside keyPress, so the timer below must close it or the call would
        // not return.
        toolkit::Application::instance()->setErrorPresenter(toolkit::Application::messageBoxPresenter());
        QStringList whileShown;
        int boxes = 0;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                if (!box->isActiveWindow())
                    return;  // not yet: the focus has not moved to it
                ++boxes;
                // Taken while the box is open: the two commands of the press must be there and the
                // stop must not be there yet.
                whileShown = f->calls();
                box->accept();
            }
        });
        poll.start();
        f->script({"MotorsOn=fail:blockiert"});
        f->keyPress(Qt::Key_Up);
        poll.stop();
        QCOMPARE(boxes, 1);
        QCOMPARE(whileShown, (QStringList{"MotorsForward(\"02\")", "MotorsOn(\"02\")"}));
        // The key's release went to the box: the vehicle must not drive on.
        QTRY_COMPARE(f->calls(), whileShown + QStringList{"MotorsOff(\"012\")"});
        // The extra wait catches a second, late stop. Two calls from the press and one stop make
        // three.
        QTest::qWait(50);
        QCOMPARE(f->calls().size(), 3);
    }

    // The key and the mouse field are independent. The key's release stops "012" although the
    // field is still held, and the field's own release still sends its stop for "02" afterwards.
    void keyWhileFieldHeldStopsAllMotors()
    {
        f->connect();
        f->press(f->form()->Label1);
        f->key(Qt::Key_A);
        f->release(f->form()->Label1);
        QCOMPARE(f->calls(), (QStringList{"MotorsForward(\"02\")", "MotorsOn(\"02\")", "MotorsOff(\"012\")",
                                          "MotorsOff(\"02\")"}));
    }

    // The press fails with "erster", which releases the held field, and that release fails with
    // "zweiter". The release runs before the first error is displayed, so the messages appear in
    // reverse order of their causes.
    void failingReleaseShowsBothErrors()
    {
        f->connect();
        f->script({"MotorsOn=fail:erster", "MotorsOff=fail:zweiter"});
        f->press(f->form()->Label1);
        QCOMPARE(f->errors().size(), 2);
        QCOMPARE(f->errors()[0].message, QStringLiteral("zweiter"));
        QCOMPARE(f->errors()[1].message, QStringLiteral("erster"));
    }

    void errorFromAnotherCommandReleasesTheHeldField()
    {
        f->connect();
        f->press(f->form()->Label1);
        f->clearCalls();
        // "#0" limits the failure to the first MotorsOff, the one from the key. The second, from
        // releasing the field, succeeds, so a single error remains.
        f->script({"MotorsOff#0=fail:Taste"});   // the key release fails while the field is held
        f->key(Qt::Key_A);
        QCOMPARE(f->calls(), (QStringList{"MotorsOff(\"012\")", "MotorsOff(\"02\")"}));
        QCOMPARE(f->errors().size(), 1);
        // Both stops had been recorded when the error was presented. The field is released before
        // the display, so the motors do not wait for someone to confirm the message.
        QCOMPARE(f->errors()[0].callsBefore, 2);
    }

    void realErrorBox()
    {
        // The program's own error display: a modal box with the stop icon, one OK button and the program's title.
        QString title, text;
        // The values are copied out while the box is open, because it may be gone once it has been
        // accepted. The checks follow after the click returns.
        QWidget* owner = nullptr;
        QPoint offCentre;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        toolkit::Application::instance()->setErrorPresenter(toolkit::Application::messageBoxPresenter());
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                if (!box->isVisible())
                    return;
                owner = box->parentWidget();
                offCentre = box->frameGeometry().center() - f->form()->frameGeometry().center();
                title = box->windowTitle();
                text = box->text();
                buttons = box->standardButtons();
                icon = box->icon();
                box->accept();
            }
        });
        poll.start();
        // There is no connect() here: the emergency stop must work, and report its failure, before
        // the connection check too.
        f->script({"EmergencyStop=fail:Kein Baustein"});
        f->click(f->form()->Label9);
        poll.stop();
        QCOMPARE(text, QStringLiteral("Kein Baustein"));
        QCOMPARE(title, QCoreApplication::applicationName());
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // It belongs to the window, centred on it (offscreen, positions may be a few pixels off).
        QCOMPARE(owner, f->form());
        // The length is the sum of both distances: an offset of 3 and -4 gives 7 and passes, 5 and
        // 4 gives 9 and fails.
        QVERIFY2(offCentre.manhattanLength() <= 8, qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
        // The loop goes on: the window still answers.
        f->clearCalls();
        // The command must succeed this time. The poll timer has been stopped, so nothing would
        // close another box.
        f->script({"EmergencyStop=true"});
        f->click(f->form()->Label9);
        QCOMPARE(f->calls(), QStringList{"EmergencyStop()"});
    }

    void accessibleRolesRangesAndActions_data()
    {
        // What a screen reader is told of each kind of component.
        QTest::addColumn<QString>("component");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("range");   // minimum, maximum, step; empty: no value
        QTest::addColumn<QStringList>("actions");
        const QString press = QAccessibleActionInterface::pressAction();
        // The direction fields offer a second action because they act while held: a press starts
        // the motors and a separate release stops them. Qt has no predefined release action, so
        // the name is a plain string.
        const QStringList held{press, QStringLiteral("Release")};
        QTest::newRow("the window") << "Form1" << int(QAccessible::Window) << "Dravik" << QList<int>{} << QStringList{};
        QTest::newRow("a panel") << "Panel1" << int(QAccessible::Pane) << "" << QList<int>{} << QStringList{};
        QTest::newRow("the other panel") << "Panel2" << int(QAccessible::Pane) << "" << QList<int>{} << QStringList{};
        QTest::newRow("VOR") << "Label1" << int(QAccessible::Button) << "VOR" << QList<int>{} << held;
        QTest::newRow("ZURUECK") << "Label2" << int(QAccessible::Button) << "ZURÜCK" << QList<int>{} << held;
        QTest::newRow("LINKS") << "Label3" << int(QAccessible::Button) << "LINKS" << QList<int>{} << held;
        QTest::newRow("RECHTS") << "Label4" << int(QAccessible::Button) << "RECHTS" << QList<int>{} << held;
        QTest::newRow("NOT-Aus") << "Label9" << int(QAccessible::Button) << "NOT-Aus" << QList<int>{}
                                 << QStringList{press};
        QTest::newRow("SOUND field") << "SpinEdit1" << int(QAccessible::SpinBox) << "SOUND" << QList<int>{0, 5, 1}
                                     << QStringList{};
        QTest::newRow("BATTERIE field") << "SpinEdit2" << int(QAccessible::SpinBox) << "BATTERIE"
                                        << QList<int>{0, 5, 1} << QStringList{};
        QTest::newRow("POWER field") << "SpinEdit3" << int(QAccessible::SpinBox) << "POWER" << QList<int>{0, 7, 1}
                                     << QStringList{};
    }

    void accessibleRolesRangesAndActions()
    {
        QFETCH(QString, component);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QList<int>, range);
        QFETCH(QStringList, actions);
        QObject* o = component == QLatin1String("Form1") ? f->form() : f->form()->findChild<QObject*>(component);
        QVERIFY(o);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
        QVERIFY(iface);
        QCOMPARE(int(iface->role()), role);
        // An empty name in a row means that the name is not checked, not that it must be empty. An
        // empty range likewise skips the value checks.
        if (!name.isEmpty())
            QCOMPARE(iface->text(QAccessible::Name), name);
        if (!range.isEmpty()) {
            QAccessibleValueInterface* value = iface->valueInterface();
            QVERIFY(value);
            QCOMPARE(value->minimumValue().toInt(), range[0]);
            QCOMPARE(value->maximumValue().toInt(), range[1]);
            QCOMPARE(value->minimumStepSize().toInt(), range[2]);
        }
        QAccessibleActionInterface* act = iface->actionInterface();
        // A component without an action interface counts as one with no actions, so the window,
        // the panels and the number fields can share this comparison.
        QCOMPARE(act ? act->actionNames() : QStringList{}, actions);
    }

    // Performing the press action does not release by itself, unlike a click. The motors stay on
    // until the release action is called, just as with a held mouse button.
    void directionFieldsActWhileHeldThroughAccessibility()
    {
        f->connect();
        QAccessibleActionInterface* vor = QAccessible::queryAccessibleInterface(f->form()->Label1)->actionInterface();
        vor->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(f->calls(), (QStringList{"MotorsForward(\"02\")", "MotorsOn(\"02\")"}));
        vor->doAction(QStringLiteral("Release"));
        QCOMPARE(f->calls(), (QStringList{"MotorsForward(\"02\")", "MotorsOn(\"02\")", "MotorsOff(\"02\")"}));
        // A release with no press before still stops.
        f->clearCalls();
        QAccessible::queryAccessibleInterface(f->form()->Label4)->actionInterface()->doAction(QStringLiteral("Release"));
        QCOMPARE(f->calls(), QStringList{"MotorsOff(\"02\")"});
    }

    void accessibleNamesAndRoles()
    {
        struct Row { QWidget* w; QAccessible::Role role; QString name; };
        const QList<Row> rows{{f->form()->Label9, QAccessible::Button, "NOT-Aus"},
                              {f->form()->Label1, QAccessible::Button, "VOR"},
                              {f->form()->Label19, QAccessible::Button, "Oder Cursor-Tasten"},
                              {f->form()->Button1, QAccessible::Button, "Verbindung?"}};
        for (const Row& r : rows) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(r.w);
            QVERIFY(iface);
            QCOMPARE(iface->role(), r.role);
            QCOMPARE(iface->text(QAccessible::Name), r.name);
        }
        QAccessibleInterface* vor = QAccessible::queryAccessibleInterface(f->form()->Label1);
        // Before connect() "VOR" is disabled, yet it must keep its role, name and screen position,
        // so that a screen reader can still find it.
        QVERIFY(vor->state().disabled);
        QVERIFY(!vor->rect().isEmpty());
        QAccessibleInterface* power = QAccessible::queryAccessibleInterface(f->form()->SpinEdit3);
        QCOMPARE(power->text(QAccessible::Name), QStringLiteral("POWER"));
        QCOMPARE(power->text(QAccessible::Value), QStringLiteral("3"));
        // The emergency stop can be pressed through the accessibility service.
        QAccessibleInterface* stop = QAccessible::queryAccessibleInterface(f->form()->Label9);
        // Like the mouse and Escape, this path works without connect().
        stop->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(f->calls(), QStringList{"EmergencyStop()"});
    }
};

// Runs all tests of the class. The result is the number of failures, so 0 means that everything
// passed.
int runInputTests(int argc, char** argv)
{
    InputTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_input.moc"
