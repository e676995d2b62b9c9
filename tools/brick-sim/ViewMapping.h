#pragma once
// Where the floor lies in the view: the scene's rectangle, in metres with y up,
// fitted into a widget (pixels, y down) with a margin, keeping its proportions
// and centred. Plain arithmetic, so dragging and drawing share one rule.

#include "world/Scene.h"

#include <QPointF>
#include <QRectF>
#include <QSize>

namespace brickSim {

class ViewMapping final {
public:
    ViewMapping() = default;
    ViewMapping(double sceneWidth, double sceneHeight, QSize widget, int margin);

    QPointF toWidget(world::Point p) const;
    world::Point toWorld(QPointF p) const;
    double pixelsPerMetre() const { return m_scale; }
    QRectF floorRect() const;  // the floor in widget pixels
    // A heading (radians, counter-clockwise from +x) as a screen angle in degrees
    // for QPainter::rotate (clockwise, y down).
    static double screenDegrees(double heading);

private:
    double m_scale = 1;    // pixels per metre
    QPointF m_origin;      // widget position of the floor's lower left corner
    double m_sceneHeight = 0;
    double m_sceneWidth = 0;
};

} // namespace brickSim
