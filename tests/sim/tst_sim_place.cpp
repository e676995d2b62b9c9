// Where the simulator window goes beside Dravik's: the rule alone, on screens of
// several sizes and with Dravik's window in several places.

#include "WindowPlace.h"
#include "desktop/WindowFrame.h"

#include <QTest>

// Checks window placement as plain arithmetic on rectangles, with no window opened. Qt Test runs
// each _data function first and then the slot of the same name once for every row. The first two
// pairs compare placeBeside with worked rectangles, without and with a list of controls to keep
// clear. The last two feed text to the parsers of the environment values, with round trips through
// the matching format functions, and expect malformed text to yield nothing rather than a partly
// read value.
class SimPlaceTest : public QObject {
    Q_OBJECT
private slots:
    void place_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("avoid");
        QTest::addColumn<QRect>("expected");
        const QRect dravik(192, 114, 870, 640);  // Dravik's designed outer frame
        // The frame ends at x = 192 + 870 = 1062, which leaves 2560 - 1062 = 1498 px, more than
        // the 921 wanted.
        QTest::newRow("very wide: all of it beside") << QRect(0, 0, 2560, 1440) << dravik << QRect(1062, 114, 921, 655);
        QTest::newRow("wide: beside, narrower") << QRect(0, 0, 1920, 1080) << dravik << QRect(1062, 114, 858, 655);
        // Only 1600 - 1062 = 538 px remain on the right and 900 - 754 = 146 px below, both under
        // the least size of 590 x 400. The window therefore overlaps the frame, at x = 1600 - 590
        // = 1010.
        QTest::newRow("no room beside: at the right edge, at its least width")
            << QRect(0, 0, 1600, 900) << dravik << QRect(1010, 114, 590, 655);
        QTest::newRow("tall: below") << QRect(0, 0, 1280, 1600) << dravik << QRect(192, 754, 921, 655);
        // The strip on the left is 1000 px wide, so the window ends where the frame begins: 1000 -
        // 921 = 79.
        QTest::newRow("Dravik moved right: left of it")
            << QRect(0, 0, 1920, 1080) << QRect(1000, 114, 870, 640) << QRect(79, 114, 921, 655);
        QTest::newRow("Dravik at the bottom: above it")
            << QRect(0, 0, 1280, 1600) << QRect(192, 900, 870, 640) << QRect(192, 245, 921, 655);
        QTest::newRow("Dravik fills the screen: inside, at the right")
            << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600) << QRect(210, 0, 590, 600);
        QTest::newRow("below its least size: the whole area")
            << QRect(0, 0, 500, 380) << QRect(0, 0, 500, 380) << QRect(0, 0, 500, 380);
        // The frame's top, 114, lies above this area, so y is moved down to the area's own top,
        // 200.
        QTest::newRow("panel on top: inside the area") << QRect(0, 200, 1600, 700) << dravik << QRect(1010, 200, 590, 655);
        QTest::newRow("nothing to avoid: top right") << QRect(0, 0, 1280, 1024) << QRect() << QRect(359, 0, 921, 655);
        // The frame does not touch this area and has no influence: x = 1920 + 1920 - 921 = 2919.
        QTest::newRow("Dravik on another screen: top right")
            << QRect(1920, 0, 1920, 1080) << dravik << QRect(2919, 0, 921, 655);
        QTest::newRow("no area known") << QRect() << dravik << QRect(0, 0, 921, 655);
    }
    void place()
    {
        QFETCH(QRect, area);
        QFETCH(QRect, avoid);
        QFETCH(QRect, expected);
        const QRect got = brickSim::placeBeside(QSize(921, 655), QSize(590, 400), avoid, area);
        QCOMPARE(got, expected);
        // An empty rectangle contains nothing, so the row without an area has to skip this check.
        if (!area.isEmpty())
            QVERIFY(area.contains(got));
    }

    // Where no strip beside Dravik holds the least size, the window takes the free part of the
    // area that holds none of Dravik's controls, at that part's right edge; never a control.
    void placeAroundControls_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("avoid");
        QTest::addColumn<QRect>("expected");
        // Dravik's designed frame, its client area 1 px in and 20 px down.
        const QRect dravik(192, 114, 870, 640);
        // Moved onto the screen, the group box ends at x = 642 and NOT-Aus at y = 233. The
        // expected corner keeps 6 px from both, and the width is what remains: 1280 - 648 = 632.
        QTest::newRow("1280 x 1024: right of the group boxes, below NOT-Aus")
            << QRect(0, 0, 1280, 1024) << dravik << QRect(648, 239, 632, 700);
        QTest::newRow("1024 x 768: Dravik moved in, the free part shorter")
            << QRect(0, 0, 1024, 768) << QRect(154, 114, 870, 640) << QRect(610, 239, 414, 529);
        // Below NOT-Aus only 600 - 125 = 475 px are left, and the window takes them although its
        // least height is 480.
        QTest::newRow("800 x 600: Dravik fills the screen, the window below its least height")
            << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600) << QRect(456, 125, 344, 475);
        QTest::newRow("room beside: the controls change nothing")
            << QRect(0, 0, 1920, 1080) << dravik << QRect(1062, 114, 858, 700);
    }
    void placeAroundControls()
    {
        QFETCH(QRect, area);
        QFETCH(QRect, avoid);
        QFETCH(QRect, expected);
        // The designed components: NOT-Aus, the lamp, the button, the two panels, the group box.
        const QList<QRect> designed{{288, 24, 279, 75}, {728, 24, 57, 25}, {64, 288, 385, 25},
                                    {64, 328, 145, 97}, {64, 432, 145, 113}, {216, 320, 233, 225}};
        QList<QRect> controls;
        // The components are given in client coordinates; the frame's corner plus its 1 px border
        // and 20 px title turns them into screen coordinates.
        for (const QRect& c : designed)
            controls << c.translated(avoid.topLeft() + QPoint(1, 20));
        const QRect got = brickSim::placeBeside(QSize(921, 700), QSize(340, 480), avoid, area, controls);
        QCOMPARE(got, expected);
        QVERIFY(area.contains(got));
        // The expected rectangle already implies this, but here a failure names the control that
        // would be covered.
        for (const QRect& c : controls)
            QVERIFY2(!got.intersects(c), qPrintable(QStringLiteral("covers %1,%2").arg(c.x()).arg(c.y())));
    }

    // The controls' places reach brick-sim the same way; anything but a list of rectangles is ignored.
    void controlsFromEnvironment_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<QRect>>("expected");
        const QList<QRect> two{{288, 24, 279, 75}, {728, 24, 57, 25}};
        QTest::newRow("two") << dravik::formatWindowControls(two) << two;
        QTest::newRow("unset") << QByteArray() << QList<QRect>();
        // The first rectangle is well formed, yet one bad entry discards the whole list.
        QTest::newRow("one faulty among them") << QByteArray("288,24,279,75;1,2,3") << QList<QRect>();
        QTest::newRow("a trailing separator") << QByteArray("288,24,279,75;") << QList<QRect>();
        // Each entry is valid, and the last separator is cut off so that the number of entries
        // alone, 300, is the reason for refusal.
        QTest::newRow("more than a window holds") << QByteArray("1,1,1,1;").repeated(300).chopped(1) << QList<QRect>();
    }
    void controlsFromEnvironment()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<QRect>, expected);
        QCOMPARE(dravik::parseWindowControls(text), expected);
    }

    // Dravik's frame reaches brick-sim through the environment: anything but a frame is ignored.
    void frameFromEnvironment_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QRect>("expected");  // null: ignored
        QTest::newRow("a frame") << dravik::formatWindowFrame(QRect(192, 114, 870, 640)) << QRect(192, 114, 870, 640);
        QTest::newRow("left of the screen") << QByteArray("-30,0,870,640") << QRect(-30, 0, 870, 640);
        QTest::newRow("unset") << QByteArray() << QRect();
        QTest::newRow("three numbers") << QByteArray("1,2,3") << QRect();
        QTest::newRow("five numbers") << QByteArray("1,2,3,4,5") << QRect();
        QTest::newRow("not numbers") << QByteArray("a,b,c,d") << QRect();
        QTest::newRow("no width") << QByteArray("1,2,0,4") << QRect();
        QTest::newRow("negative height") << QByteArray("1,2,3,-4") << QRect();
        // The left edge is the largest int, so adding the width to it would overflow.
        QTest::newRow("beyond any screen") << QByteArray("2147483647,0,10,10") << QRect();
    }
    void frameFromEnvironment()
    {
        QFETCH(QByteArray, text);
        QFETCH(QRect, expected);
        // A refused text gives an empty optional, which is turned into the null rectangle the rows
        // expect.
        QCOMPARE(dravik::parseWindowFrame(text).value_or(QRect()), expected);
    }
};

// No application object is created; rectangles and byte arrays work without one.
QTEST_APPLESS_MAIN(SimPlaceTest)
#include "tst_sim_place.moc"
