/*
 * Draws the shapes from pictureShapes into an image in memory, in the order they come, so later
 * ones cover earlier ones, and returns the encoded PNG bytes.
 */
#include "TrailPng.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace brickSim::run {

QByteArray trailPng(const world::Scene& scene, const world::WorldSnapshot& now, double pixelsPerMetre)
{
    // Rounding up keeps the last partial pixel's strip of floor in the picture.
    const QSize size(static_cast<int>(std::ceil(scene.width * pixelsPerMetre)), static_cast<int>(std::ceil(scene.height * pixelsPerMetre)));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Image rows count downwards but the scene's y points up: at 400 pixels per metre on a
        // floor 2 m high, y = 0.5 lands in row (2 - 0.5) * 400 = 600.
        const auto at = [&](const world::Point& pt) { return QPointF(pt.x * pixelsPerMetre, (scene.height - pt.y) * pixelsPerMetre); };
        for (const Shape& s : pictureShapes(scene, now)) {
            QPolygonF poly;
            for (const world::Point& pt : s.points)
                poly << at(pt);
            if (s.kind == Shape::Kind::Filled) {
                p.setPen(Qt::NoPen);
                p.setBrush(s.colour);
                p.drawPolygon(poly);
            } else {
                p.setPen(QPen(s.colour, s.width * pixelsPerMetre, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(Qt::NoBrush);
                if (s.closed)
                    p.drawPolygon(poly);
                else
                    p.drawPolyline(poly);
            }
        }
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

} // namespace brickSim::run
