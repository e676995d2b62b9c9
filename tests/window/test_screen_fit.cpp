// Where the window goes on screens of other sizes and with panels: the rule alone.

#include "toolkit/ScreenFit.h"

#include <QTest>

class ScreenFitTest : public QObject {
    Q_OBJECT
private slots:
    // The wanted window reaches from (192, 114) to x = 1062 and y = 754. An area 1024 wide moves
    // it left to 1024 - 870 = 154; one 700 high moves it up to 700 - 640 = 60.
    void fit_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("fits: kept") << QRect(0, 0, 1280, 1024) << QRect(192, 114, 870, 640);
        QTest::newRow("exactly to the edge: kept") << QRect(0, 0, 1062, 754) << QRect(192, 114, 870, 640);
        QTest::newRow("too narrow: moved left") << QRect(0, 0, 1024, 768) << QRect(154, 114, 870, 640);
        QTest::newRow("too low: moved up") << QRect(0, 0, 1280, 700) << QRect(192, 60, 870, 640);
        QTest::newRow("smaller: moved and sized down") << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600);
        QTest::newRow("panel on top: below it") << QRect(0, 130, 1280, 894) << QRect(192, 130, 870, 640);
        QTest::newRow("panel on the left, small: inside") << QRect(64, 0, 736, 600) << QRect(64, 0, 736, 600);
        QTest::newRow("second screen to the right") << QRect(1920, 0, 1920, 1080) << QRect(1920, 114, 870, 640);
        // A default QRect is null and stands for an unknown area, so the wanted place must come
        // back unchanged.
        QTest::newRow("no area known: kept") << QRect() << QRect(192, 114, 870, 640);
    }
    void fit()
    {
        QFETCH(QRect, area);
        QFETCH(QRect, expected);
        QCOMPARE(toolkit::fitIntoArea(QRect(192, 114, 870, 640), area), expected);
    }
};

// No application object is needed, since fitIntoArea works on plain rectangles.
QTEST_APPLESS_MAIN(ScreenFitTest)
#include "test_screen_fit.moc"
