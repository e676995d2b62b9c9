#pragma once
// Where the floor lies in the view: a region of the floor, in metres with y up,
// fitted into a widget (pixels, y down) with a margin, keeping its proportions
// and centred. The region is the whole floor, or the part around the vehicle and
// its trail (followRegion). Plain arithmetic, so dragging and drawing share one rule.

#include "world/Scene.h"

#include <QPointF>
#include <QRectF>
#include <QSize>

namespace brickSim {

class ViewMapping final {
public:
    ViewMapping() = default;
    // The whole floor.
    ViewMapping(double sceneWidth, double sceneHeight, QSize widget, int margin);
    // `shown`: the region to fit, x and y its lower left corner in metres.
    ViewMapping(const QRectF& shown, QSizeF floor, QSize widget, int margin);

    QPointF toWidget(world::Point p) const;
    world::Point toWorld(QPointF p) const;
    double pixelsPerMetre() const { return m_scale; }
    QRectF floorRect() const;  // the floor in widget pixels (beyond the widget where zoomed in)
    // A heading (radians, counter-clockwise from +x) as a screen angle in degrees
    // for QPainter::rotate (clockwise, y down).
    static double screenDegrees(double heading);

private:
    double m_scale = 1;    // pixels per metre
    QPointF m_origin;      // widget position of the floor's lower left corner
    QSizeF m_floor;
};

// The region a view that follows the vehicle shows: `current` while it still holds
// `content` (the vehicle and its trail, lower left corner and size in metres) with
// room for the vehicle round it, so the picture stands still while the vehicle
// stays inside; else a new one round the content with room to go on, at least
// `least` metres each way and within the floor. An invalid `current` starts afresh.
QRectF followRegion(const QRectF& current, const QRectF& content, QSizeF floor, double least);

} // namespace brickSim
