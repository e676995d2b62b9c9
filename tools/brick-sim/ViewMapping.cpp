#include "ViewMapping.h"

#include <algorithm>
#include <numbers>

namespace brickSim {

ViewMapping::ViewMapping(double sceneWidth, double sceneHeight, QSize widget, int margin)
    : m_sceneHeight(sceneHeight), m_sceneWidth(sceneWidth)
{
    const double w = std::max(1, widget.width() - 2 * margin);
    const double h = std::max(1, widget.height() - 2 * margin);
    if (sceneWidth <= 0 || sceneHeight <= 0)
        return;
    m_scale = std::min(w / sceneWidth, h / sceneHeight);
    const double left = (widget.width() - sceneWidth * m_scale) / 2;
    const double top = (widget.height() - sceneHeight * m_scale) / 2;
    m_origin = QPointF(left, top + sceneHeight * m_scale);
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
    return {toWidget({0, m_sceneHeight}), toWidget({m_sceneWidth, 0})};
}

double ViewMapping::screenDegrees(double heading)
{
    return -heading * 180.0 / std::numbers::pi;
}

} // namespace brickSim
