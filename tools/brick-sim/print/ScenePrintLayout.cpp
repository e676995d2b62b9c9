/*
 * Cuts a floor given in metres into a grid of equal pages measured in millimetres. The page counts
 * come first, from what a sheet can hold; then the floor is shared out evenly and each page gets
 * its part in scene coordinates. The remaining methods convert such a part to paper, find the
 * strips shared with neighbours and name the page. They rely on the pages being stored row by row,
 * so they expect a page of the same layout.
 */
#include "ScenePrintLayout.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace brickSim::print {

namespace {
// More would be a floor no class lays out, or a page too small to be one; either way no printer should get it.
constexpr int kMaxPages = 10000;

// How many pages of `content` mm, `overlap` mm shared between neighbours, hold `length` mm.
int pagesFor(double length, double content, double overlap)
{
    // Past this test, n pages hold n * (content - overlap) + overlap mm, which is solved for n.
    // With 184 mm of content and 10 mm shared, 1000 mm takes 990 / 174 = 5.7, so 6 pages. The
    // caller has made sure that content is larger than overlap, or the divisor could be zero.
    if (length <= content)
        return 1;
    // The tolerance keeps a floor that fits exactly from asking for a page for a rounding error.
    return static_cast<int>(std::ceil((length - overlap) / (content - overlap) - 1e-9));
}

QString tr(const char* text)
{
    return QCoreApplication::translate("ScenePrintLayout", text);
}
} // namespace

QString rowLetters(int row)
{
    QString s;
    // There is no letter for zero, hence the n - 1 in both places. Row 27 starts with n = 28: 27 %
    // 26 gives B, 27 / 26 leaves 1, which gives A, so "AB".
    for (int n = row + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

dravik::Result<ScenePrintLayout> ScenePrintLayout::make(double floorWidth, double floorHeight, QSizeF printable,
                                                         double overlap)
{
    using R = dravik::Result<ScenePrintLayout>;
    const double contentW = printable.width() - 2 * kMargin;
    const double contentH = printable.height() - 2 * kMargin;
    const QLocale german(QLocale::German);
    // Written as negated comparisons so that NaN fails them too.
    if (!(floorWidth > 0) || !(floorHeight > 0) || !std::isfinite(floorWidth) || !std::isfinite(floorHeight))
        return R::failure(tr("Die Szene hat keinen Boden, der sich drucken ließe."));
    if (!(overlap >= 0) || !(contentW > overlap) || !(contentH > overlap))
        return R::failure(tr("Die Seite ist zu klein: nach den Rändern für Schnittmarken und "
                             "Beschriftung bleibt nicht mehr Platz als die Überlappung von %1 mm.")
                              .arg(german.toString(overlap)));
    const double floorW = floorWidth * 1000, floorH = floorHeight * 1000;
    const int columns = pagesFor(floorW, contentW, overlap);
    const int rows = pagesFor(floorH, contentH, overlap);
    // Multiplied as double, because the product of two int counts could overflow before it is
    // compared.
    if (double(columns) * rows > kMaxPages)
        return R::failure(tr("Die Szene bräuchte auf dieser Seitengröße mehr als %1 Seiten.").arg(german.toString(kMaxPages)));

    ScenePrintLayout layout;
    layout.m_columns = columns;
    layout.m_rows = rows;
    layout.m_overlap = overlap;
    layout.m_printable = printable;
    layout.m_pages.reserve(std::size_t(columns) * std::size_t(rows));
    // The floor shared out evenly: every page holds about as much, none a sliver at the edge.
    const double pageW = (floorW + (columns - 1) * overlap) / columns;
    // The shared strips are counted twice, so they are added before dividing: 1000 mm on 6 pages
    // gives (1000 + 50) / 6 = 175 mm each, starting every 165 mm.
    const double pageH = (floorH + (rows - 1) * overlap) / rows;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            PrintPage page;
            page.column = c;
            page.row = r;
            const double left = c * (pageW - overlap);
            const double fromTop = r * (pageH - overlap);
            page.floor.left = left / 1000;
            // The outermost pages take the floor's own edge instead of a computed one, so rounding
            // leaves no gap there.
            page.floor.right = c + 1 < columns ? (left + pageW) / 1000 : floorWidth;
            // Rows run down from the far edge while the scene's y runs up, so distances are
            // subtracted from the floor's height.
            page.floor.top = r > 0 ? (floorH - fromTop) / 1000 : floorHeight;
            page.floor.bottom = r + 1 < rows ? (floorH - fromTop - pageH) / 1000 : 0.0;
            page.hasRight = c + 1 < columns;
            page.hasBelow = r + 1 < rows;
            layout.m_pages.push_back(page);
        }
    }
    return R::of(std::move(layout));
}

QRectF ScenePrintLayout::floorOnPaper(const PrintPage& page) const
{
    return QRectF(kMargin, kMargin, page.floor.width() * 1000, page.floor.height() * 1000);
}

QPointF ScenePrintLayout::toPaper(const PrintPage& page, double x, double y) const
{
    return QPointF(kMargin + (x - page.floor.left) * 1000, kMargin + (page.floor.top - y) * 1000);
}

std::vector<ScenePrintLayout::Strip> ScenePrintLayout::overlapStrips(const PrintPage& page) const
{
    const QRectF r = floorOnPaper(page);
    // Matches the order in which make() stores the pages: the right neighbour is one further, the
    // lower one a whole row further.
    const int index = page.row * m_columns + page.column;
    std::vector<Strip> strips;
    if (page.hasRight)
        strips.push_back({QRectF(r.right() - m_overlap, r.top(), m_overlap, r.height()), index + 1, true});
    if (page.hasBelow)
        strips.push_back({QRectF(r.left(), r.bottom() - m_overlap, r.width(), m_overlap), index + m_columns, false});
    return strips;
}

QString ScenePrintLayout::label(const PrintPage& page)
{
    return tr("Seite %1%2").arg(rowLetters(page.row)).arg(page.column + 1);
}

QString ScenePrintLayout::position(const PrintPage& page) const
{
    return tr("Spalte %1 von %2, Reihe %3 von %4").arg(page.column + 1).arg(m_columns).arg(page.row + 1).arg(m_rows);
}

} // namespace brickSim::print
