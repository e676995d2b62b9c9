#pragma once
// A scene's floor at scale 1:1 cut into pages: which part of the floor each
// page holds, and where it lies on the paper. Pure geometry, no printer.
//
// On each page the floor's part sits at the top left of the printable area,
// kMargin in from its edges: room for the crop marks at its corners, and between
// them for the page's label above the floor and the scale bar under it. The floor
// is shared out evenly over the pages. Neighbouring pages share a strip
// of `overlap` millimetres of floor: the sheet to the right (or below) is cut
// along its floor's edge and glued over that strip. Rows are lettered from the
// floor's far edge (the top of the picture), columns numbered from the left:
// "Seite B2" is the second row's second page.

#include "common/Result.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

namespace brickSim::print {

// A part of the floor, in metres, y up as in the scene.
struct FloorPart {
    double left = 0, bottom = 0, right = 0, top = 0;
    double width() const { return right - left; }
    double height() const { return top - bottom; }
};

struct PrintPage {
    int column = 0;  // from 0, left to right
    int row = 0;     // from 0, from the floor's far edge down
    FloorPart floor;
    bool hasRight = false;  // a neighbour to the right, whose sheet goes over this one's overlap strip
    bool hasBelow = false;
};

class ScenePrintLayout final {
public:
    static constexpr double kMargin = 8;           // mm round the floor
    static constexpr double kDefaultOverlap = 10;  // mm, for gluing

    // `floorWidth` x `floorHeight` metres onto pages whose printable area is `printable` mm.
    // Fails, saying why in German, where the page leaves no more floor than the overlap.
    static dravik::Result<ScenePrintLayout> make(double floorWidth, double floorHeight, QSizeF printable,
                                                 double overlap = kDefaultOverlap);

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int pageCount() const { return m_columns * m_rows; }
    double overlap() const { return m_overlap; }  // mm
    QSizeF printable() const { return m_printable; }
    const std::vector<PrintPage>& pages() const { return m_pages; }  // row by row: A1, A2, ..., B1, ...

    // On paper, mm from the printable area's top left: the page's floor part, and a floor point.
    QRectF floorOnPaper(const PrintPage& page) const;
    QPointF toPaper(const PrintPage& page, double x, double y) const;
    // The strips of floor this page shares with its right and lower neighbours, on paper.
    struct Strip {
        QRectF paper;
        int neighbour = 0;     // the index of the page whose sheet goes over it
        bool upright = false;  // along the page's right edge (else along its lower one)
    };
    std::vector<Strip> overlapStrips(const PrintPage& page) const;

    static QString label(const PrintPage& page);     // "Seite B2"
    QString position(const PrintPage& page) const;   // "Spalte 2 von 3, Reihe 2 von 2"

private:
    int m_columns = 0, m_rows = 0;
    double m_overlap = 0;
    QSizeF m_printable;
    std::vector<PrintPage> m_pages;
};

QString rowLetters(int row);  // 0: "A", 25: "Z", 26: "AA"

} // namespace brickSim::print
