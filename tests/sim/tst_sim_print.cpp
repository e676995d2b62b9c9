// Printing a scene at 1:1 over pages: the pages' geometry as a table, the PDF
// (its pages and paper), the scale measured on a page rendered through the same
// painting, the floor's greys where the floor has them, and the command line.

#include "ScenePdf.h"
#include "ScenePrintLayout.h"
#include "ScenePrinter.h"
#include "world/FloorMap.h"
#include "world/Scenes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace brickSim::print;

namespace {
// Tests printing from the page arithmetic up to the finished program. The layout is computed first
// and checked alone; ScenePrinter then paints its pages into images, where the scale bar and greys
// are measured pixel by pixel. writeScenePdf is judged by the bytes of its file, and the command
// line by exit code, messages and what is left on disk. Floor coordinates are metres with y
// upwards, paper coordinates millimetres with y downwards, so comparisons between them carry a
// factor of 1000 and a flip. The PDFs go to one temporary folder shared by the tests.
const QSizeF kA4At5mm(200, 287);  // A4's printable area inside 5 mm margins
const QSizeF kA3At5mm(287, 410);

// An unknown name yields a default scene instead of a failure, so callers must pass names that
// exist.
world::Scene builtIn(const QString& name)
{
    const world::SceneResult r = world::builtInScene(name);
    return r.ok() ? r.value : world::Scene{};
}

// All four edges count as inside. Points on the floor's outermost edges, or on the seam between
// pages without overlap, would otherwise belong to no page.
bool inside(const FloorPart& f, double x, double y)
{
    return x >= f.left && x <= f.right && y >= f.bottom && y <= f.top;
}

QImage pageImage(const ScenePrinter& printer, int index, double dpi)
{
    // An inch is 25.4 mm, so 100 dpi gives about 3.94 dots per mm and an A4 area of 200 x 287 mm
    // becomes 788 x 1130 pixels, rounded up so that nothing is cut off.
    const double dotsPerMm = dpi / 25.4;
    const QSizeF area = printer.layout().printable();
    QImage image(int(std::ceil(area.width() * dotsPerMm)), int(std::ceil(area.height() * dotsPerMm)), QImage::Format_RGB32);
    // The image has to carry its resolution, because a painter's device reports its dpi from these
    // values; without them it would report a default unrelated to `dpi`.
    image.setDotsPerMeterX(int(std::lround(dotsPerMm * 1000)));
    image.setDotsPerMeterY(int(std::lround(dotsPerMm * 1000)));
    // A new QImage holds undefined pixels, so the paper must be made white before anything is
    // painted or measured.
    image.fill(Qt::white);
    QPainter p(&image);
    printer.paintPage(p, image, index);
    return image;
}

// The longest run of black pixels along any row of `rows`.
int longestBlackRun(const QImage& image, int fromRow, int toRow)
{
    int best = 0;
    // The range excludes toRow and is cut to the image, so a band reaching past the last row is
    // harmless and an empty one gives 0.
    for (int y = std::max(fromRow, 0); y < std::min(toRow, image.height()); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            // Anything darker than mid-grey counts as black, which tolerates smoothed edges; one
            // lighter pixel starts the run again at 0.
            run = qGray(image.pixel(x, y)) < 128 ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}
} // namespace

class TestSimPrint : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // If this fails, Qt Test runs none of the other tests, so they can rely on the folder.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void layout_data()
    {
        QTest::addColumn<double>("width");   // the floor, m
        QTest::addColumn<double>("height");
        QTest::addColumn<QSizeF>("printable");  // mm
        QTest::addColumn<double>("overlap");    // mm
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // A4 at 5 mm: 184 x 271 mm of floor a page, 174 x 261 mm more for each further one at 10 mm overlap.
        QTest::newRow("Spur on A4") << 2.4 << 1.8 << kA4At5mm << 10.0 << 14 << 7;
        // A3 holds 271 x 394 mm of floor and each further page adds 261 x 384 mm: 1 + ceil(2129 /
        // 261) = 10 columns and 1 + ceil(1406 / 384) = 5 rows.
        QTest::newRow("Spur on A3") << 2.4 << 1.8 << kA3At5mm << 10.0 << 10 << 5;
        QTest::newRow("Frei on A4, no overlap") << 3.0 << 3.0 << kA4At5mm << 0.0 << 17 << 12;
        // More overlap means smaller steps, here 154 x 241 mm, so the same floor needs 16 x 8
        // pages instead of 14 x 7.
        QTest::newRow("Spur on A4, wide overlap") << 2.4 << 1.8 << kA4At5mm << 30.0 << 16 << 8;
        QTest::newRow("one page") << 0.18 << 0.25 << kA4At5mm << 10.0 << 1 << 1;
        QTest::newRow("exactly one page") << 0.184 << 0.271 << kA4At5mm << 10.0 << 1 << 1;
        // 184 + 174 = 358 mm fills two pages to the edge. Rounding errors in the division must not
        // add an empty third column.
        QTest::newRow("exactly two pages wide") << 0.358 << 0.271 << kA4At5mm << 10.0 << 2 << 1;
        // A tenth of a millimetre more does need another page, so a tolerance for the exact case
        // has to stay below that.
        QTest::newRow("a hair over two pages") << 0.3581 << 0.2711 << kA4At5mm << 10.0 << 3 << 2;
        QTest::newRow("landscape paper") << 2.4 << 1.8 << QSizeF(287, 200) << 10.0 << 10 << 11;
    }

    void layout()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QSizeF, printable);
        QFETCH(double, overlap);
        QFETCH(int, columns);
        QFETCH(int, rows);
        const auto made = ScenePrintLayout::make(width, height, printable, overlap);
        QVERIFY2(made.ok(), qPrintable(made.description));
        const ScenePrintLayout& l = made.value;
        QCOMPARE(l.columns(), columns);
        QCOMPARE(l.rows(), rows);
        // The loop below finds neighbours by index, which needs a complete grid.
        QCOMPARE(int(l.pages().size()), columns * rows);

        const double contentW = printable.width() - 2 * ScenePrintLayout::kMargin;
        const double contentH = printable.height() - 2 * ScenePrintLayout::kMargin;
        for (const PrintPage& page : l.pages()) {
            // 1:1: a page holds no more floor than its paper, and none beyond the floor.
            QVERIFY(page.floor.width() * 1000 <= contentW + 1e-9 && page.floor.height() * 1000 <= contentH + 1e-9);
            // The last column and row must stop at the floor's edge rather than run on over floor
            // that does not exist. The small allowance covers floating-point rounding.
            QVERIFY(page.floor.left >= 0 && page.floor.bottom >= 0 && page.floor.right <= width + 1e-12 &&
                    page.floor.top <= height + 1e-12);
            const QRectF paper = l.floorOnPaper(page);
            QVERIFY(paper.right() <= printable.width() - ScenePrintLayout::kMargin + 1e-9);
            QVERIFY(paper.bottom() <= printable.height() - ScenePrintLayout::kMargin + 1e-9);
            // Neighbours share exactly the overlap.
            const auto& pages = l.pages();
            // Pages are stored row by row, so the right neighbour is one entry further and the one
            // below a whole row of columns further.
            const std::size_t i = std::size_t(page.row * columns + page.column);
            if (page.hasRight)
                QVERIFY2(std::abs((page.floor.right - pages[i + 1].floor.left) * 1000 - overlap) < 1e-6,
                         qPrintable(ScenePrintLayout::label(page)));
            if (page.hasBelow)
                QVERIFY2(std::abs((pages[i + std::size_t(columns)].floor.top - page.floor.bottom) * 1000 - overlap) < 1e-6,
                         qPrintable(ScenePrintLayout::label(page)));
            // The flags must be right at the edges, since the neighbour checks above are skipped
            // wherever a flag is false.
            QCOMPARE(page.hasRight, page.column + 1 < columns);
            QCOMPARE(page.hasBelow, page.row + 1 < rows);
        }
        // Every floor point is on some page: a 5 mm grid, the edges and the far corner included.
        const int nx = int(std::ceil(width / 0.005)), ny = int(std::ceil(height / 0.005));
        for (int ix = 0; ix <= nx; ++ix)
            for (int iy = 0; iy <= ny; ++iy) {
                const double x = std::min(ix * 0.005, width), y = std::min(iy * 0.005, height);
                const bool covered = std::any_of(l.pages().begin(), l.pages().end(),
                                                 [&](const PrintPage& p) { return inside(p.floor, x, y); });
                QVERIFY2(covered, qPrintable(QStringLiteral("(%1, %2) is on no page").arg(x).arg(y)));
            }
    }

    void layoutRefused_data()
    {
        QTest::addColumn<QSizeF>("printable");
        QTest::addColumn<double>("overlap");
        QTest::addColumn<QString>("says");
        QTest::newRow("page smaller than its margins") << QSizeF(20, 30) << 10.0 << "Die Seite ist zu klein";
        // 26 mm less two margins of 8 mm leaves 10 mm, all of it overlap, so a further page would
        // never advance.
        QTest::newRow("no more room than the overlap") << QSizeF(26, 50) << 10.0 << "Überlappung von 10 mm";
        QTest::newRow("a negative overlap") << kA4At5mm << -1.0 << "Die Seite ist zu klein";
        // 14 x 24 mm of floor a page with 1 mm overlap would take 1539 x 870 pages for the 20 x 20
        // m floor.
        QTest::newRow("too many pages") << QSizeF(30, 40) << 1.0 << "mehr als 10.000 Seiten";
    }

    void layoutRefused()
    {
        QFETCH(QSizeF, printable);
        QFETCH(double, overlap);
        QFETCH(QString, says);
        const auto made = ScenePrintLayout::make(20, 20, printable, overlap);
        QVERIFY(!made.ok());
        QVERIFY2(made.description.contains(says), qPrintable(made.description));
    }

    void labels_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("letters");
        QTest::newRow("first") << 0 << "A";
        QTest::newRow("last single") << 25 << "Z";
        // The letters count like spreadsheet columns, without a zero digit: after 26 single
        // letters come 26 x 26 = 676 pairs, so ZZ is row 26 + 676 - 1 = 701.
        QTest::newRow("first double") << 26 << "AA";
        QTest::newRow("second double") << 27 << "AB";
        QTest::newRow("last double") << 701 << "ZZ";
        QTest::newRow("first triple") << 702 << "AAA";
    }

    void labels()
    {
        QFETCH(int, row);
        QFETCH(QString, letters);
        QCOMPARE(rowLetters(row), letters);
    }

    void pageNames()
    {
        // 500 mm need 1 + ceil(316 / 174) = 3 columns and 400 mm need 1 + ceil(129 / 261) = 2
        // rows.
        const auto made = ScenePrintLayout::make(0.5, 0.4, kA4At5mm, 10);
        QVERIFY(made.ok());
        QCOMPARE(made.value.columns(), 3);
        QCOMPARE(made.value.rows(), 2);
        // With three columns, index 4 is 1 x 3 + 1: the second row and second column, both counted
        // from 0.
        const PrintPage& b2 = made.value.pages()[4];
        QCOMPARE(ScenePrintLayout::label(b2), QStringLiteral("Seite B2"));
        QCOMPARE(made.value.position(b2), QStringLiteral("Spalte 2 von 3, Reihe 2 von 2"));
        // Row A is the floor's far edge, as the window shows it on top.
        QCOMPARE(made.value.pages()[0].floor.top, 0.4);
        QCOMPARE(pageCountText(QStringLiteral("Spur"), made.value, QStringLiteral("A4")),
                 QStringLiteral("Die Szene „Spur“ braucht 6 Seiten A4 (3 × 2)."));
    }

    void pdf_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<QSizeF>("mediaBox");  // points
        QTest::addColumn<int>("pages");
        QTest::newRow("A4") << int(Paper::A4) << QSizeF(595.3, 841.9) << 14 * 7;
        QTest::newRow("A3") << int(Paper::A3) << QSizeF(841.9, 1190.6) << 10 * 5;
        // Letter less 5 mm all round and the page margins holds 189.9 x 253.4 mm of floor, which
        // at 10 mm overlap gives 14 columns and 8 rows.
        QTest::newRow("Letter") << int(Paper::Letter) << QSizeF(612, 792) << 14 * 8;
    }

    void pdf()
    {
        QFETCH(int, paper);
        QFETCH(QSizeF, mediaBox);
        QFETCH(int, pages);
        const QString path = m_dir.filePath(QStringLiteral("spur-%1.pdf").arg(QTest::currentDataTag()));
        const auto written = writeScenePdf(builtIn(QStringLiteral("Spur")), path, Paper(paper));
        QVERIFY2(written.ok(), qPrintable(written.description));
        QCOMPARE(written.value.pageCount(), pages);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Latin-1 maps every byte to one character, so the compressed streams in the file cannot
        // upset the search.
        const QString pdf = QString::fromLatin1(file.readAll());
        // The page tree's own node has the type /Pages and must not be counted as a page.
        QCOMPARE(pdf.count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b(?!s)"))), pages);
        const QRegularExpression box(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]"));
        auto it = box.globalMatch(pdf);
        int boxes = 0;
        while (it.hasNext()) {
            const auto m = it.next();
            QVERIFY2(std::abs(m.captured(1).toDouble() - mediaBox.width()) < 0.5 &&
                         std::abs(m.captured(2).toDouble() - mediaBox.height()) < 0.5,
                     qPrintable(m.captured(0)));
            ++boxes;
        }
        // PDF lets pages inherit their MediaBox from the page tree, so one box may serve them all;
        // but without any, the loop above would have checked nothing.
        QVERIFY(boxes >= 1);
    }

    // The scale bar, measured on a page painted as the printer paints it: 10 cm at any resolution.
    void scaleBar_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::newRow("100 dpi") << 100.0;
        QTest::newRow("300 dpi") << 300.0;
    }

    void scaleBar()
    {
        QFETCH(double, dpi);
        const auto made = ScenePrintLayout::make(2.4, 1.8, kA4At5mm);
        QVERIFY(made.ok());
        const ScenePrinter printer(builtIn(QStringLiteral("Spur")), made.value);
        const QImage image = pageImage(printer, 0, dpi);
        const double dotsPerMm = dpi / 25.4;
        // The bar is looked for in the margin strip just under the floor part. Searching the whole
        // page could find a longer black run in the floor itself.
        const double under = made.value.floorOnPaper(made.value.pages()[0]).bottom();
        const int run = longestBlackRun(image, int(under * dotsPerMm), int((under + ScenePrintLayout::kMargin) * dotsPerMm));
        // At 100 dpi 100 mm are 393.7 px, at 300 dpi 1181.1 px; one pixel is allowed for rounding
        // at the ends.
        QVERIFY2(std::abs(run - ScenePrinter::kScaleBar * dotsPerMm) <= 1.0,
                 qPrintable(QStringLiteral("the bar is %1 px, not %2").arg(run).arg(ScenePrinter::kScaleBar * dotsPerMm)));
    }

    // Where the floor is one brightness for a few millimetres round, the paper shows its grey:
    // every page of "Spur" and "Blatt", away from the overlap strips and the start arrow.
    void floorGreys_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::newRow("Spur") << "Spur";
        QTest::newRow("Blatt") << "Blatt";
    }

    void floorGreys()
    {
        QFETCH(QString, scene);
        const world::Scene s = builtIn(scene);
        const world::FloorMap floor(s);
        const auto made = ScenePrintLayout::make(s.width, s.height, kA4At5mm);
        QVERIFY(made.ok());
        const ScenePrinter printer(s, made.value);
        // About 2 dots per mm suffice for reading even areas and keep rendering every page quick.
        const double dpi = 50, dotsPerMm = dpi / 25.4;
        int checked = 0;
        for (int i = 0; i < made.value.pageCount(); ++i) {
            const PrintPage& page = made.value.pages()[std::size_t(i)];
            const QImage image = pageImage(printer, i, dpi);
            const auto strips = made.value.overlapStrips(page);
            // Samples lie 20 mm apart and start 5 mm inside the page's part of the floor, away
            // from its edges.
            for (double x = page.floor.left + 0.005; x < page.floor.right - 0.005; x += 0.02)
                for (double y = page.floor.bottom + 0.005; y < page.floor.top - 0.005; y += 0.02) {
                    // 1:1 from the floor part's top left corner, kMargin in from the paper's.
                    const QPointF mm(ScenePrintLayout::kMargin + (x - page.floor.left) * 1000,
                                     ScenePrintLayout::kMargin + (page.floor.top - y) * 1000);
                    // The start arrow and the overlap strips are marks painted over the floor, so
                    // their colour says nothing about its grey. The strips are widened by 1 mm to
                    // take in their borders.
                    if (std::hypot(x - s.start.x, y - s.start.y) < 0.07 ||
                        std::any_of(strips.begin(), strips.end(), [&](const auto& r) { return r.paper.adjusted(-1, -1, 1, 1).contains(mm); }))
                        continue;
                    const int b = floor.brightnessAt({x, y});
                    bool even = true;
                    // Four probes 3 mm away must match the centre. A pixel is about half a
                    // millimetre here, so beside an edge in the floor it could show the other
                    // side's grey.
                    for (auto [dx, dy] : {std::pair{0.003, 0.0}, {-0.003, 0.0}, {0.0, 0.003}, {0.0, -0.003}})
                        even = even && floor.brightnessAt({x + dx, y + dy}) == b;
                    if (!even)
                        continue;
                    const int g = qGray(image.pixel(int(mm.x() * dotsPerMm), int(mm.y() * dotsPerMm)));
                    // Brightness runs from 0 to 100 and grey from 0 to 255, so a brightness of 40
                    // should print as 102, give or take 3.
                    QVERIFY2(std::abs(g - b * 2.55) <= 3,
                             qPrintable(QStringLiteral("%1 at (%2, %3): grey %4 for brightness %5")
                                            .arg(ScenePrintLayout::label(page)).arg(x).arg(y).arg(g).arg(b)));
                    ++checked;
                }
        }
        // With every sample skipped the loops would pass without comparing anything.
        QVERIFY(checked > 100);
    }

    // The real program: a PDF without a display, or a German error and no file.
    void commandLine_data()
    {
        QTest::addColumn<QString>("target");  // under the test's folder
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::newRow("Spur on A4") << "spur.pdf" << QStringList{"--scene", "Spur"} << 0
                                    << "Die Szene „Spur“ braucht 98 Seiten A4 (14 × 7).";
        QTest::newRow("Blatt on A3") << "blatt.pdf" << QStringList{"--scene", "Blatt", "--page", "a3"} << 0
                                     << "Die Szene „Blatt“ braucht";
        QTest::newRow("a folder that is not there") << "fehlt/spur.pdf" << QStringList{"--scene", "Spur"} << 1
                                                    << "lässt sich nicht schreiben: die Datei oder der Ordner fehlt";
        QTest::newRow("a folder in the way") << "ordner" << QStringList{"--scene", "Spur"} << 1 << "dort liegt ein Ordner";
        QTest::newRow("unknown scene") << "nirgendwo.pdf" << QStringList{"--scene", "Nirgendwo"} << 1 << "Nirgendwo";
    }

    void commandLine()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, more);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        // This runs for every row, and mkpath also succeeds when the folder exists, so the row
        // with a folder in the way does not depend on the others.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("ordner")));
        const QString path = m_dir.filePath(target);
        QProcess sim;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Pointing to a folder that does not exist keeps the user's own settings out of the
        // result.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("no-config")));
        // Without either variable the program gets no X display and no platform choice from the
        // test's environment, and has to print all the same.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        sim.setProcessEnvironment(env);
        sim.start(QStringLiteral(BRICK_SIM), QStringList{"--print-pdf", path} + more);
        QVERIFY(sim.waitForFinished(30000));
        QCOMPARE(sim.exitCode(), exitCode);
        // Success reports the page count on standard output, while failures explain themselves on
        // standard error.
        const QString out = QString::fromUtf8(exitCode == 0 ? sim.readAllStandardOutput() : sim.readAllStandardError());
        QVERIFY2(out.contains(says), qPrintable(out));
        if (exitCode == 0) {
            QFile pdf(path);
            QVERIFY(pdf.open(QIODevice::ReadOnly));
            // Every PDF begins with these five bytes, so an empty or foreign file is noticed.
            QVERIFY(pdf.read(5) == "%PDF-");
        } else if (!QFileInfo(path).isDir()) {
            // A failed run must not leave a partial PDF. The folder row is exempt because the test
            // itself made what stands at that path.
            QVERIFY2(!QFileInfo::exists(path), "a file was left behind");
        }
    }
};

// This creates the application object Qt needs before text can be painted in this process;
// commandLine starts a separate one.
QTEST_MAIN(TestSimPrint)
#include "tst_sim_print.moc"
