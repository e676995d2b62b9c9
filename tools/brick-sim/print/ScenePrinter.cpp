#include "ScenePrinter.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace brickSim::print {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ScenePrinter", text);
}

QColor grey(int brightness)
{
    const int v = static_cast<int>(std::lround(std::clamp(brightness, 0, 100) * 2.55));
    return QColor(v, v, v);
}

// Objects on the floor: drawn so that nobody takes them for print.
const QColor kOutline(70, 60, 50);
const QColor kWallFill(232, 226, 216);
const QColor kBoxFill(246, 236, 214);
const QColor kStart(0, 110, 50);
const QColor kHatch(0, 130, 190, 150);  // light on white and on black alike, and seen in grey

constexpr double kMarkGap = 1;     // mm between a corner and its crop mark
constexpr double kMarkLength = 5;  // mm
constexpr double kHatchStep = 4;   // mm between the overlap strip's lines

struct Box {
    double minX, minY, maxX, maxY;
    bool meets(const FloorPart& f) const { return maxX >= f.left && minX <= f.right && maxY >= f.bottom && minY <= f.top; }
};

Box boundsOf(const std::vector<world::Point>& points, double grow)
{
    Box b{1e300, 1e300, -1e300, -1e300};
    for (const world::Point& p : points) {
        b.minX = std::min(b.minX, p.x - grow);
        b.minY = std::min(b.minY, p.y - grow);
        b.maxX = std::max(b.maxX, p.x + grow);
        b.maxY = std::max(b.maxY, p.y + grow);
    }
    return b;
}

std::vector<world::Point> corners(const world::Block& b)
{
    const double ca = std::cos(b.angle), sa = std::sin(b.angle);
    std::vector<world::Point> p;
    for (auto [dx, dy] : {std::pair{-b.width / 2, -b.height / 2}, {b.width / 2, -b.height / 2}, {b.width / 2, b.height / 2},
                          {-b.width / 2, b.height / 2}})
        p.push_back({b.centre.x + dx * ca - dy * sa, b.centre.y + dx * sa + dy * ca});
    return p;
}

// The painter in millimetres (world transform) and, for text, in the device's own pixels,
// where a font's point size means what it says on paper.
class MillimetrePainter {
public:
    MillimetrePainter(QPainter& p, const QPaintDevice& device)
        : m_p(p), m_base(p.worldTransform()), m_kx(device.logicalDpiX() / 25.4), m_ky(device.logicalDpiY() / 25.4)
    {
        m_p.setWorldTransform(QTransform::fromScale(m_kx, m_ky) * m_base);
    }
    ~MillimetrePainter() { m_p.setWorldTransform(m_base); }
    MillimetrePainter(const MillimetrePainter&) = delete;
    MillimetrePainter& operator=(const MillimetrePainter&) = delete;

    // `text` in a box of `size` mm (along the text, across it) round `centre`, turned by `degrees`
    // (clockwise on paper), aligned in it as `flags` say; elided where it is too long.
    void text(QPointF centre, QSizeF size, const QString& text, const QFont& font, int flags, double degrees = 0,
              const QColor& colour = Qt::black)
    {
        m_p.save();
        m_p.setWorldTransform(m_base);
        m_p.setFont(font);
        m_p.setPen(colour);
        m_p.translate(centre.x() * m_kx, centre.y() * m_ky);
        m_p.rotate(degrees);
        const QSizeF pixels(size.width() * m_kx, size.height() * m_ky);
        const QRectF box(QPointF(-pixels.width() / 2, -pixels.height() / 2), pixels);
        m_p.drawText(box, flags, QFontMetricsF(font, m_p.device()).elidedText(text, Qt::ElideRight, box.width()));
        m_p.restore();
    }
    void text(const QRectF& mm, const QString& s, const QFont& font, int flags, const QColor& colour = Qt::black)
    {
        text(mm.center(), mm.size(), s, font, flags, 0, colour);
    }

private:
    QPainter& m_p;
    QTransform m_base;
    double m_kx, m_ky;
};

QFont font(double points, bool bold = false)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

} // namespace

ScenePrinter::ScenePrinter(world::Scene scene, ScenePrintLayout layout) : m_scene(std::move(scene)), m_layout(std::move(layout)) {}

void ScenePrinter::paintPage(QPainter& p, const QPaintDevice& device, int index) const
{
    const PrintPage& page = m_layout.pages().at(std::size_t(index));
    const QRectF floor = m_layout.floorOnPaper(page);
    const auto at = [&](const world::Point& pt) { return m_layout.toPaper(page, pt.x, pt.y); };
    const auto polygon = [&](const std::vector<world::Point>& points) {
        QPolygonF poly;
        for (const world::Point& pt : points)
            poly << at(pt);
        return poly;
    };

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    MillimetrePainter paper(p, device);

    // The floor, clipped to this page's part of it; what lies elsewhere is not painted at all.
    p.save();
    p.setClipRect(floor);
    p.fillRect(floor, grey(m_scene.floorBrightness));
    for (const world::Patch& patch : m_scene.patches) {
        const bool band = patch.shape == world::Patch::Shape::Band;
        if (patch.points.empty() || !boundsOf(patch.points, band ? patch.width / 2 : 0).meets(page.floor))
            continue;
        QPainterPath path;
        path.addPolygon(polygon(patch.points));
        if (!band) {
            path.closeSubpath();
            p.fillPath(path, grey(patch.brightness));
            continue;
        }
        // A band is every point within half its width of its centre line: round ends and joints.
        if (patch.closed)
            path.closeSubpath();
        p.strokePath(path, QPen(grey(patch.brightness), patch.width * 1000, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    const auto block = [&](const world::Block& b, const QColor& fill, const QString& name) {
        const std::vector<world::Point> c = corners(b);
        if (!boundsOf(c, 0).meets(page.floor))
            return;
        p.setPen(QPen(kOutline, 0.4, b.movable ? Qt::DashLine : Qt::SolidLine));
        p.setBrush(fill);
        p.drawPolygon(polygon(c));
        if (b.width >= 0.03 && b.height >= 0.015) {
            paper.text(at(b.centre), QSizeF(b.width * 1000, b.height * 1000), name, font(7), Qt::AlignCenter,
                       -qRadiansToDegrees(b.angle));
        }
    };
    for (const world::Block& wall : m_scene.walls)
        block(wall, kWallFill, tr("Wand"));
    for (const world::Block& box : m_scene.boxes)
        block(box, kBoxFill, tr("Kiste"));

    // The start: an arrow from where the vehicle's centre stands, the way it faces.
    const QPointF start = at({m_scene.start.x, m_scene.start.y});
    const QPointF dir(std::cos(m_scene.start.heading), -std::sin(m_scene.start.heading));  // paper's y is down
    const QPointF normal(-dir.y(), dir.x());
    const QPointF tip = start + 40 * dir;
    p.setPen(QPen(kStart, 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(start, 2.0, 2.0);
    p.drawLine(start + 2 * dir, tip);
    p.setBrush(kStart);
    p.drawPolygon(QPolygonF{tip + 2 * dir, tip - 4 * dir + 2.5 * normal, tip - 4 * dir - 2.5 * normal});
    paper.text(start + 22 * dir - 5 * normal, QSizeF(20, 6), tr("Start"), font(9, true), Qt::AlignCenter, 0, kStart);

    // Where a neighbour's sheet goes over this one: hatched, its edge dashed, the neighbour named.
    for (const ScenePrintLayout::Strip& strip : m_layout.overlapStrips(page)) {
        const QRectF& r = strip.paper;
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        p.setPen(QPen(kHatch, 0.25));
        for (double d = -r.height(); d < r.width(); d += kHatchStep)
            p.drawLine(QPointF(r.left() + d, r.bottom()), QPointF(r.left() + d + r.height(), r.top()));
        p.setPen(QPen(kHatch, 0.3, Qt::DashLine));
        p.drawLine(r.topLeft(), strip.upright ? r.bottomLeft() : r.topRight());
        p.restore();
        const QSizeF along = strip.upright ? r.size().transposed() : r.size();
        paper.text(r.center(), along, tr("darüber %1").arg(ScenePrintLayout::label(m_layout.pages()[std::size_t(strip.neighbour)])),
                   font(6), Qt::AlignCenter, strip.upright ? 90 : 0, kHatch.darker(150));
    }
    p.restore();  // the floor's clip

    // Crop marks: at each corner of the floor's part, pointing away from it along both edges.
    p.setPen(QPen(Qt::black, 0.2));
    for (const QPointF& corner : {floor.topLeft(), floor.topRight(), floor.bottomLeft(), floor.bottomRight()}) {
        const double sx = corner.x() == floor.left() ? -1 : 1;
        const double sy = corner.y() == floor.top() ? -1 : 1;
        p.drawLine(corner + QPointF(sx * kMarkGap, 0), corner + QPointF(sx * (kMarkGap + kMarkLength), 0));
        p.drawLine(corner + QPointF(0, sy * kMarkGap), corner + QPointF(0, sy * (kMarkGap + kMarkLength)));
    }

    // Between the crop marks: the label above the floor, the scale bar under it.
    const double inset = 2;
    const double width = floor.width() - 2 * inset;
    paper.text(QRectF(floor.left() + inset, 1.5, width, floor.top() - 2),
               ScenePrintLayout::label(page) + QStringLiteral(" \u00b7 ") + m_layout.position(page) +
                   QStringLiteral(" \u00b7 ") + tr("Szene „%1“").arg(m_scene.name),
               font(9, true), Qt::AlignLeft | Qt::AlignVCenter);
    const double row = floor.bottom() + 1.5;
    const double barLeft = floor.left() + inset + 11;
    paper.text(QRectF(floor.left() + inset, row, 10, 5.5), tr("10 cm"), font(7), Qt::AlignRight | Qt::AlignVCenter);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRect(QRectF(barLeft, row + 1.75, kScaleBar, 2));
    p.setPen(QPen(Qt::black, 0.3));
    for (double x : {barLeft + 0.15, barLeft + kScaleBar / 2, barLeft + kScaleBar - 0.15})
        p.drawLine(QPointF(x, row + 0.5), QPointF(x, row + 1.75));
    const double hintLeft = barLeft + kScaleBar + 3;
    if (floor.right() - inset - hintLeft > 10)
        paper.text(QRectF(hintLeft, row, floor.right() - inset - hintLeft, 5.5),
                   tr("1:1 – ohne Anpassen an die Seite drucken"), font(7),
                   Qt::AlignLeft | Qt::AlignVCenter);
    p.restore();
}

bool ScenePrinter::print(QPagedPaintDevice& device, QString* error, int first, int last) const
{
    const int count = m_layout.pageCount();
    first = std::max(first, 0);
    last = last < 0 ? count - 1 : std::min(last, count - 1);
    QPainter p;
    if (!p.begin(&device)) {
        *error = tr("Der Drucker oder die Datei ließ sich nicht öffnen.");
        return false;
    }
    for (int i = first; i <= last; ++i) {
        if (i > first && !device.newPage()) {
            *error = tr("Der Drucker nahm Seite %1 nicht an.").arg(i + 1);
            p.end();
            return false;
        }
        paintPage(p, device, i);
    }
    if (!p.end()) {
        *error = tr("Der Druck ließ sich nicht abschließen.");
        return false;
    }
    return true;
}

} // namespace brickSim::print
