/*
 * Maps each patch's points to widget pixels, builds one path per patch and fills it for a polygon
 * or strokes it for a band.
 */
#include "FloorPaint.h"

#include "SceneColours.h"

#include <QPainterPath>

namespace brickSim::look {

void paintPatches(QPainter& p, const ViewMapping& m, const std::vector<world::Patch>& patches)
{
    const double s = m.pixelsPerMetre();
    for (const world::Patch& patch : patches) {
        // front() below needs at least one point.
        if (patch.points.empty())
            continue;
        QPainterPath path(m.toWidget(patch.points.front()));
        for (std::size_t i = 1; i < patch.points.size(); ++i)
            path.lineTo(m.toWidget(patch.points[i]));
        const QColor grey = floorGrey(patch.brightness);
        if (patch.shape == world::Patch::Shape::Polygon) {
            path.closeSubpath();
            p.fillPath(path, grey);
        } else {
            if (patch.closed)
                path.closeSubpath();
            // The pen's width is in pixels: 0.02 m at 500 pixels per metre gives a stroke of 10.
            p.strokePath(path, QPen(grey, patch.width * s, Qt::SolidLine, patch.closed ? Qt::FlatCap : Qt::RoundCap,
                                    Qt::RoundJoin));
        }
    }
}

} // namespace brickSim::look
