// Start, connection check, emergency stop and close.

#include "WindowFixture.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QScrollArea>
#include <QScrollBar>

namespace {
// The calls of a complete check in order. The link is opened twice, before and after the three
// probes, and the sound confirms success.
const QStringList kCheck{"OpenLink()", "Probe79()", "Probe77()", "Probe37()", "OpenLink()", "SoundSystem(5)"};
// The calls of a check that ends at its nth call, that call included; firstCalls(2) is OpenLink()
// and Probe79().
QStringList firstCalls(int n) { return kCheck.mid(0, n); }
}

// Unlike the command tests, these start from a window whose connection was never checked. Tests
// that need the enabled areas call connect() themselves.
class ConnectionTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowFixture> f;

private slots:
    void init() { f = std::make_unique<WindowFixture>(); }
    // Destroys the window before init() builds another; otherwise the old destructor would run
    // last and clear the Form1 of the new window.
    void cleanup() { f.reset(); }

    void startState()
    {
        QCOMPARE(f->form()->windowTitle(), QStringLiteral("Dravik"));
        QCOMPARE(f->form()->frameGeometry().size(), QSize(870, 640));   // the designed size is the outer one
        QCOMPARE(f->form()->Button1->text(), QStringLiteral("Verbindung?"));
        QVERIFY(f->form()->Button1->isEnabled());
        // The three areas holding the commands stay disabled until a check succeeds.
        QVERIFY(!f->form()->Panel1->isEnabled());
        QVERIFY(!f->form()->Panel2->isEnabled());
        QVERIFY(!f->form()->GroupBox1->isEnabled());
        QCOMPARE(QApplication::focusWidget(), f->form()->Button1);
        // The fixture clears the record once the window is active, so this shows that nothing is
        // sent afterwards without user input.
        QVERIFY(f->calls().isEmpty());
        // The persisted bytes reached the control once, at activation.
        QCOMPARE(f->control()->loadCount(), 1);
        QCOMPARE(f->control()->loadedData().toHex(), QByteArray("00000100e40500009502000000000000010001000000"));
    }

    void check_data()
    {
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("buttonEnabled");
        QTest::addColumn<bool>("areasEnabled");
        QTest::addColumn<int>("errorBoxes");

        // Success is the one outcome that disables the button. Without a scripted reply the probes
        // and both OpenLink calls count as good.
        QTest::newRow("success") << QStringList{} << kCheck << "OK" << false << true << 0;
        // A false reply ends the check quietly: the caption changes to "Verbindungsfehler", the
        // button stays enabled for another try and no box appears.
        QTest::newRow("Probe79 false") << QStringList{"Probe79=false"} << firstCalls(2) << "Verbindungsfehler" << true << false << 0;
        QTest::newRow("Probe77 false") << QStringList{"Probe77=false"} << firstCalls(3) << "Verbindungsfehler" << true << false << 0;
        QTest::newRow("Probe37 false") << QStringList{"Probe37=false"} << firstCalls(4) << "Verbindungsfehler" << true << false << 0;
        // The reply to the first OpenLink is ignored; only the second one decides, as the next row
        // shows.
        QTest::newRow("only first OpenLink false") << QStringList{"OpenLink#0=false"} << kCheck << "OK" << false << true << 0;
        QTest::newRow("only second OpenLink false") << QStringList{"OpenLink#1=false"} << firstCalls(5) << "Verbindungsfehler" << true << false << 0;
        // An error leaves through the error box and skips the caption change, so "Verbindung?"
        // remains, in contrast to a false reply.
        QTest::newRow("error in first OpenLink") << QStringList{"OpenLink#0=fail:kaputt"} << firstCalls(1) << "Verbindung?" << true << false << 1;
        QTest::newRow("error in Probe79") << QStringList{"Probe79=fail:kaputt"} << firstCalls(2) << "Verbindung?" << true << false << 1;
        QTest::newRow("error in Probe77") << QStringList{"Probe77=fail:kaputt"} << firstCalls(3) << "Verbindung?" << true << false << 1;
        QTest::newRow("error in Probe37") << QStringList{"Probe37=fail:kaputt"} << firstCalls(4) << "Verbindung?" << true << false << 1;
        QTest::newRow("error in second OpenLink") << QStringList{"OpenLink#1=fail:kaputt"} << firstCalls(5) << "Verbindung?" << true << false << 1;
        // This row pins the order of the last steps. The caption and the areas are set before the
        // sound, the button is disabled after it, so a failing sound leaves the button enabled
        // beside an "OK".
        QTest::newRow("error in confirmation sound") << QStringList{"SoundSystem=fail:kaputt"} << kCheck << "OK" << true << true << 1;
    }

    void check()
    {
        QFETCH(QStringList, rules);
        QFETCH(QStringList, calls);
        QFETCH(QString, caption);
        QFETCH(bool, buttonEnabled);
        QFETCH(bool, areasEnabled);
        QFETCH(int, errorBoxes);
        f->script(rules);
        f->click(f->form()->Button1);
        // The replies are scripted before the click, and the record then holds exactly the calls
        // up to the point where the check ended.
        QCOMPARE(f->calls(), calls);
        QCOMPARE(f->form()->Button1->text(), caption);
        QCOMPARE(f->form()->Button1->isEnabled(), buttonEnabled);
        QCOMPARE(f->form()->Panel1->isEnabled(), areasEnabled);
        QCOMPARE(f->form()->Panel2->isEnabled(), areasEnabled);
        QCOMPARE(f->form()->GroupBox1->isEnabled(), areasEnabled);
        QCOMPARE(f->errors().size(), errorBoxes);
        if (errorBoxes)
            QCOMPARE(f->errors().first().message, QStringLiteral("kaputt"));
        if (!buttonEnabled)   // the disabled button hands the focus to the form itself
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f->form()));
    }

    void errorWithoutDescriptionShowsTextForCode()
    {
        // A bare "fail" carries an empty description, so the text in the box has to be made from
        // the error code. Its wording is left open.
        f->script({"Probe79=fail"});
        f->click(f->form()->Button1);
        QCOMPARE(f->errors().size(), 1);
        QVERIFY(!f->errors().first().message.isEmpty());
    }

    void spaceAndEnterRunTheCheck_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("calls");
        // Space clicks on its release, after the form's key-up handler; Enter clicks on its press.
        QTest::newRow("space") << int(Qt::Key_Space) << QStringList{"MotorsOff(\"012\")", "OpenLink()", "Probe79()"};
        QTest::newRow("enter") << int(Qt::Key_Return) << QStringList{"OpenLink()", "Probe79()", "MotorsOff(\"012\")"};
    }

    void spaceAndEnterRunTheCheck()
    {
        QFETCH(int, key);
        QFETCH(QStringList, calls);
        // The false probe ends the check after two calls, which keeps the expected lists short and
        // leaves the button enabled.
        f->script({"Probe79=false"});
        f->key(Qt::Key(key));
        QCOMPARE(f->calls(), calls);
    }

    void secondCheckAfterFailureStartsAgain()
    {
        // Only the first Probe77 is false, so the same script lets the second check succeed.
        f->script({"Probe77#0=false"});
        f->click(f->form()->Button1);
        QCOMPARE(f->form()->Button1->text(), QStringLiteral("Verbindungsfehler"));
        f->click(f->form()->Button1);
        // The failed check recorded three calls, OpenLink, Probe79 and Probe77. What follows must
        // be a whole check from its beginning, not a continuation.
        QCOMPARE(f->calls().mid(3), kCheck);
        QCOMPARE(f->form()->Button1->text(), QStringLiteral("OK"));
    }

    void hintLabelRepeatsTheCheck()
    {
        f->connect();
        // Label19 lies in one of the areas that need a successful check, so it can only repeat a
        // check, never run the first one.
        f->click(f->form()->Label19);
        QCOMPARE(f->calls(), kCheck);
        f->clearCalls();
        f->script({"Probe37=false"});
        f->click(f->form()->Label19);
        QCOMPARE(f->calls(), firstCalls(4));
        // A failed repeat changes the caption alone. The button stays disabled and the areas stay
        // enabled, as the earlier success left them.
        QCOMPARE(f->form()->Button1->text(), QStringLiteral("Verbindungsfehler"));
        QVERIFY(!f->form()->Button1->isEnabled());
        QVERIFY(f->form()->Panel1->isEnabled() && f->form()->Panel2->isEnabled() && f->form()->GroupBox1->isEnabled());
    }

    void emergencyStopBeforeAndAfterCheck()
    {
        // Label9 lies outside the disabled areas, so the stop works before any check.
        f->click(f->form()->Label9);
        QCOMPARE(f->calls(), QStringList{"EmergencyStop()"});
        // connect() also clears the first stop from the record, so the next comparison again
        // expects a single call.
        f->connect();
        f->click(f->form()->Label9);
        QCOMPARE(f->calls(), QStringList{"EmergencyStop()"});
        f->clearCalls();
        f->script({"EmergencyStop=fail:Halt"});
        f->click(f->form()->Label9);
        QCOMPARE(f->errors().size(), 1);
        QCOMPARE(f->errors().first().message, QStringLiteral("Halt"));
    }

    void clicksInDisabledAreasSendNothing_data()
    {
        QTest::addColumn<QString>("component");
        // All clickable labels except Label9, which has to work at any time. Label19 belongs here
        // too, although it starts a check once its area is enabled.
        for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label19", "Label5", "Label6", "Label8", "Label10",
                                 "Label7", "Label11", "Label12", "Label13", "Label14", "Label15", "Label17", "Label18"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void clicksInDisabledAreasSendNothing()
    {
        QFETCH(QString, component);
        auto* w = f->form()->findChild<QWidget*>(component);
        QVERIFY(w);
        f->click(w);
        // The right button is tried as well, since a disabled field must ignore it just like the
        // left one.
        f->click(w, Qt::RightButton);
        QVERIFY(f->calls().isEmpty());
        // The clicks must not take the focus from the button either.
        QCOMPARE(QApplication::focusWidget(), f->form()->Button1);
    }

    void disabledAreasLookTheSame()
    {
        TForm1* form = f->form();
        // Both loops use this order, so the pictures taken before and after the check are compared
        // area by area.
        const QList<QWidget*> areas{form->Panel1, form->Panel2, form->GroupBox1};
        QList<QImage> disabled;
        for (QWidget* a : areas)
            disabled << a->grab().toImage();
        // Connecting enables the areas between the two sets of pictures. A label greyed out while
        // disabled would make them differ.
        f->connect();
        for (int i = 0; i < areas.size(); ++i) {
            QVERIFY(areas[i]->isEnabled());
            QCOMPARE(areas[i]->grab().toImage(), disabled[i]);
        }
    }

    void closeSendsCloseLinkWithoutCheck()
    {
        // The link is closed even though no check has opened it in this window.
        QVERIFY(f->form()->close());
        QCOMPARE(f->calls(), QStringList{"CloseLink()"});
    }

    void failingCloseLinkKeepsTheWindowOpen()
    {
        // Only the first CloseLink fails, so the second close() below can succeed.
        f->script({"CloseLink#0=fail:Verbindung klemmt"});
        // close() returns false when the window refuses to close, which the failing call must
        // bring about.
        QVERIFY(!f->form()->close());
        QVERIFY(f->form()->isVisible());
        QCOMPARE(f->errors().size(), 1);
        QCOMPARE(f->errors().first().message, QStringLiteral("Verbindung klemmt"));
        QVERIFY(f->form()->close());
        // The extra parentheses keep the comma inside the braces from being read as a separator
        // between macro arguments.
        QCOMPARE(f->calls(), (QStringList{"CloseLink()", "CloseLink()"}));
    }

    void reactivationFocusesFirstControl()
    {
        f->connect();
        // A successful check disables the focused button, so the focus starts on the form, where
        // no field would receive typed text.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f->form()));
        QWidget other;
        other.show();
        other.activateWindow();
        // The form must really have lost its active state first; otherwise activating it again
        // would change nothing.
        QVERIFY(QTest::qWaitForWindowActive(&other));
        f->form()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f->form()));
        // Button1 is disabled now, so the focus goes to the first number field.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f->form()->SpinEdit1));
    }

    void layoutAsDesigned_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        // A size of 0 by 0 marks a label that takes its size from its caption; only its position
        // is compared. Positions are relative to the parent widget, so labels in different areas
        // may have similar numbers.
        QTest::newRow("Label9") << "Label9" << QRect(288, 24, 0, 0) << "NOT-Aus";
        QTest::newRow("Button1") << "Button1" << QRect(64, 288, 385, 25) << "Verbindung?";
        // An empty caption also stands for widgets that have no text of the kinds read below.
        QTest::newRow("dravik") << "dravik" << QRect(728, 24, 57, 25) << "";
        QTest::newRow("Panel1") << "Panel1" << QRect(64, 328, 145, 97) << "";
        QTest::newRow("Panel2") << "Panel2" << QRect(64, 432, 145, 113) << "";
        QTest::newRow("GroupBox1") << "GroupBox1" << QRect(216, 320, 233, 225) << "Programme:";
        QTest::newRow("Label1") << "Label1" << QRect(48, 8, 50, 13) << "VOR";
        QTest::newRow("Label2") << "Label2" << QRect(48, 56, 50, 13) << "ZURÜCK";
        QTest::newRow("Label3") << "Label3" << QRect(16, 32, 50, 13) << "LINKS";
        QTest::newRow("Label4") << "Label4" << QRect(79, 32, 50, 13) << "RECHTS";
        QTest::newRow("Label19") << "Label19" << QRect(32, 76, 0, 0) << "Oder Cursor-Tasten";
        QTest::newRow("Label5") << "Label5" << QRect(24, 84, 81, 13) << "MELODIE";
        QTest::newRow("Label6") << "Label6" << QRect(8, 52, 81, 13) << "SOUND";
        QTest::newRow("Label8") << "Label8" << QRect(8, 4, 81, 13) << "BATTERIE";
        QTest::newRow("Label10") << "Label10" << QRect(8, 28, 81, 13) << "POWER";
        // For the number fields the caption is the starting value, which other tests rely on, such
        // as the 3 that POWER sends.
        QTest::newRow("SpinEdit1") << "SpinEdit1" << QRect(96, 51, 41, 22) << "0";
        QTest::newRow("SpinEdit2") << "SpinEdit2" << QRect(96, 3, 41, 22) << "0";
        QTest::newRow("SpinEdit3") << "SpinEdit3" << QRect(96, 27, 41, 22) << "3";
        QTest::newRow("Label7") << "Label7" << QRect(8, 24, 81, 13) << "2 x VOR";
        QTest::newRow("Label11") << "Label11" << QRect(8, 120, 81, 41) << "AUF SPUR FAHREN  (rechts herum)";
        QTest::newRow("Label12") << "Label12" << QRect(96, 24, 121, 89) << "START";
        QTest::newRow("Label13") << "Label13" << QRect(8, 40, 81, 13) << "QUADRAT";
        QTest::newRow("Label14") << "Label14" << QRect(8, 56, 81, 25) << "BIS HINDERNIS FAHREN (5 x)";
        QTest::newRow("Label15") << "Label15" << QRect(8, 88, 81, 25) << "AUF BLATT FAHREN";
        QTest::newRow("Label17") << "Label17" << QRect(96, 120, 121, 89) << "STOP";
        QTest::newRow("Label18") << "Label18" << QRect(8, 168, 81, 41) << "AUF SPUR FAHREN     (egal wie rum)";
    }

    void layoutAsDesigned()
    {
        QFETCH(QString, component);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        auto* w = f->form()->findChild<QWidget*>(component);
        QVERIFY(w);
        // QRect(288, 24, 0, 0) counts as empty, so for Label9 only the point (288, 24) is checked.
        if (geometry.isEmpty())   // sizes itself to its caption
            QCOMPARE(w->pos(), geometry.topLeft());
        else
            QCOMPARE(w->geometry(), geometry);
        // Each kind of widget keeps its text under another name. One that matches none of the
        // casts leaves the string empty.
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
        else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) text = s->text();
        QCOMPARE(text, caption);
    }

    void looksAsDesigned_data()
    {
        // Colour, font colour, text placement and word wrap, as the design's tables give them.
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("fontColor");
        QTest::addColumn<int>("alignment");  // labels only; -1: not given
        QTest::addColumn<bool>("wordWrap");
        const int centred = Qt::AlignHCenter | Qt::AlignTop;
        const int middle = Qt::AlignHCenter | Qt::AlignVCenter;
        const int left = Qt::AlignLeft | Qt::AlignTop;
        // The component name serves both as row title and as first column, so each component can
        // have only one row.
        const auto row = [](const char* c, const char* color, const char* font, int align, bool wrap) {
            QTest::newRow(c) << c << color << font << align << wrap;
        };
        row("Form1", "clBtnFace", "clWindowText", -1, false);
        row("Panel1", "clBtnFace", "clWindowText", -1, false);
        row("Panel2", "clBtnFace", "clWindowText", -1, false);
        row("GroupBox1", "clBtnFace", "clWindowText", -1, false);
        // The alignment is left open here because the label is exactly as large as its caption.
        row("Label9", "clRed", "clWindow", -1, false);
        for (const char* l : {"Label1", "Label2", "Label3", "Label4"})
            row(l, "clActiveCaption", "clWindow", centred, false);
        row("Label19", "clBtnFace", "clWindowText", left, false);
        for (const char* l : {"Label5", "Label6", "Label8", "Label10"})
            row(l, "clBtnShadow", "clWindow", centred, false);
        row("Label7", "clBlack", "clWindow", centred, false);
        row("Label13", "clBlack", "clWindow", centred, false);
        // These four captions are too long for one line of their 81 pixels, hence the word wrap.
        for (const char* l : {"Label11", "Label14", "Label15", "Label18"})
            row(l, "clBlack", "clWindow", centred, true);
        row("Label12", "clLime", "clWindow", middle, false);
        row("Label17", "clRed", "clWindow", middle, false);
    }

    void looksAsDesigned()
    {
        QFETCH(QString, component);
        QFETCH(QString, color);
        QFETCH(QString, fontColor);
        QFETCH(int, alignment);
        QFETCH(bool, wordWrap);
        // The named colours as the design means them: system colours from the running palette, fixed ones as RGB.
        const QPalette app = QApplication::palette();
        const QHash<QString, QColor> named{{"clBtnFace", app.color(QPalette::Button)},
                                           {"clWindowText", app.color(QPalette::WindowText)},
                                           {"clWindow", app.color(QPalette::Base)},
                                           {"clActiveCaption", app.color(QPalette::Highlight)},
                                           {"clBtnShadow", app.color(QPalette::Dark)},
                                           {"clRed", QColor(255, 0, 0)},
                                           {"clLime", QColor(0, 255, 0)},
                                           {"clBlack", QColor(0, 0, 0)}};
        // findChild searches below the form but never returns the form itself, so "Form1" needs
        // its own branch.
        QWidget* w = component == QLatin1String("Form1") ? static_cast<QWidget*>(f->form())
                                                         : f->form()->findChild<QWidget*>(component);
        QVERIFY(w);
        // What is drawn: the background where neither caption nor frame reaches (a label's top
        // row, inside a container's frame).
        const QImage shot = w->grab().toImage();
        // For a container the spot lies 6 pixels in from the left and the bottom; in GroupBox1,
        // 225 high, that is (6, 219).
        const QPoint spot = qobject_cast<QLabel*>(w) ? QPoint(1, 0) : QPoint(6, shot.height() - 6);
        // A colour name missing from the table gives an invalid QColor, whose name() is "#000000",
        // so a misspelt name would be compared as black.
        QCOMPARE(shot.pixelColor(spot).name(), named.value(color).name());
        // The text colour must be the same in all three groups, or a label would change its look
        // when its area is enabled or its window loses activation.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            QCOMPARE(w->palette().color(group, w->foregroundRole()).name(), named.value(fontColor).name());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (alignment >= 0)
                QCOMPARE(int(label->alignment()), alignment);
            QCOMPARE(label->wordWrap(), wordWrap);
        }
    }

    void componentsAndTabOrder()
    {
        const QStringList names{"Label9", "Button1", "dravik", "Panel1", "Panel2", "GroupBox1", "Label1", "Label2",
                                "Label3", "Label4", "Label19", "Label5", "Label6", "Label8", "Label10", "SpinEdit1",
                                "SpinEdit2", "SpinEdit3", "Label7", "Label11", "Label12", "Label13", "Label14",
                                "Label15", "Label17", "Label18"};
        for (const QString& n : names)
            QVERIFY2(f->form()->findChild<QWidget*>(n), qPrintable(n));
        // The number fields are in areas that are disabled before a check, and a disabled widget
        // cannot take the focus.
        f->connect();
        // Tab walks the number fields in their order.
        f->form()->SpinEdit1->setFocus();
        // The form passes Tab on as focus movement; it is not one of the command keys.
        f->key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f->form()->SpinEdit2));
        f->key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f->form()->SpinEdit3));
    }

    void autoSizedLabelsFitTheirCaption()
    {
        for (auto* l : {f->form()->Label9, f->form()->Label19}) {
            const QFontMetrics fm(l->font());
            // The size must be exactly the width of the text and the height of the font, with no
            // margin around it.
            QCOMPARE(l->size(), QSize(fm.horizontalAdvance(l->text()), fm.height()));
        }
        QCOMPARE(f->form()->Label9->font().pixelSize(), 67);
        QCOMPARE(f->form()->Label12->font().pixelSize(), 33);
        QCOMPARE(f->form()->Label1->font().pixelSize(), 11);
        // The design's font names land on installed families, a substitute where the name is missing.
        for (auto* l : {f->form()->Label1, f->form()->Label9, f->form()->Label12}) {
            // The first check asks whether the family is installed, the second whether Qt really
            // draws with it. Together they rule out a silent replacement at drawing time.
            QVERIFY2(QFontDatabase::hasFamily(l->font().family()), qPrintable(l->font().family()));
            QCOMPARE(QFontInfo(l->font()).family().compare(l->font().family(), Qt::CaseInsensitive), 0);
        }
    }

    void scrollBarsWhenSmallerThanContent()
    {
        // Button1 at y 288 already lies below a window 200 high, so the content cannot fit.
        f->form()->resize(300, 200);
        // The scroll bars appear only once the resize has been processed, so the check is repeated
        // while events run.
        QTRY_VERIFY(f->form()->scrollArea()->horizontalScrollBar()->isVisible());
        QVERIFY(f->form()->scrollArea()->verticalScrollBar()->isVisible());
        QCOMPARE(f->form()->Button1->pos(), QPoint(64, 288));   // components keep their place
        // At the designed size everything fits again, and the vertical bar has to go.
        f->form()->resize(870, 640);
        QTRY_VERIFY(!f->form()->scrollArea()->verticalScrollBar()->isVisible());
    }
};

// Counterpart of runCommandTests for this suite; the test object lives just for this run.
int runConnectionTests(int argc, char** argv)
{
    ConnectionTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_connection.moc"
