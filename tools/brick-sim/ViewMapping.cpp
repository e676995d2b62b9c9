#include "ViewMapping.h"

#include <algorithm>
#include <numbers>

namespace brickSim {

namespace {
constexpr double kReach = 0.15;   // m round the content: the vehicle's body round its centre
constexpr double kRoom = 0.25;    // of the content's size, added on each side when the region moves

// One axis of followRegion's new region: [start, start + length) round the content's, within the floor.
void fitAxis(double& start, double& length, double least, double floor)
{
    const double centre = start + length / 2;
    length = std::min(std::max(length, least), floor);
    start = std::clamp(centre - length / 2, 0.0, floor - length);
}
} // namespace

ViewMapping::ViewMapping(double sceneWidth, double sceneHeight, QSize widget, int margin)
    : ViewMapping(QRectF(0, 0, sceneWidth, sceneHeight), QSizeF(sceneWidth, sceneHeight), widget, margin)
{
}

ViewMapping::ViewMapping(const QRectF& shown, QSizeF floor, QSize widget, int margin) : m_floor(floor)
{
    const double w = std::max(1, widget.width() - 2 * margin);
    const double h = std::max(1, widget.height() - 2 * margin);
    if (shown.width() <= 0 || shown.height() <= 0)
        return;
    m_scale = std::min(w / shown.width(), h / shown.height());
    const QPointF centre = shown.center();
    m_origin = QPointF(widget.width() / 2.0 - centre.x() * m_scale, widget.height() / 2.0 + centre.y() * m_scale);
}

QPointF ViewMapping::toWidget(world::Point p) const
{
    return {m_origin.x() + p.x * m_scale, m_origin.y() - p.y * m_scale};
}

world::Point ViewMapping::toWorld(QPointF p) const
{
    return {(p.x() - m_origin.x()) / m_scale, (m_origin.y() - p.y()) / m_scale};
}

QRectF ViewMapping::floorRect() const
{
    return {toWidget({0, m_floor.height()}), toWidget({m_floor.width(), 0})};
}

double ViewMapping::screenDegrees(double heading)
{
    return -heading * 180.0 / std::numbers::pi;
}

QRectF followRegion(const QRectF& current, const QRectF& content, QSizeF floor, double least)
{
    // Beyond the floor there is nothing to show: a vehicle at its edge must not move the region on every look.
    const QRectF needed =
        content.adjusted(-kReach, -kReach, kReach, kReach).intersected(QRectF(QPointF(0, 0), floor));
    if (current.isValid() && current.contains(needed))
        return current;
    const double dx = kRoom * content.width(), dy = kRoom * content.height();
    QRectF region = needed.adjusted(-dx, -dy, dx, dy);
    double x = region.x(), w = region.width(), y = region.y(), h = region.height();
    fitAxis(x, w, least, floor.width());
    fitAxis(y, h, least, floor.height());
    return QRectF(x, y, w, h);
}

} // namespace brickSim
