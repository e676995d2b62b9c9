/*
 * Builds the picture in two steps: pictureShapes() turns the scene and one world snapshot into a
 * list of shapes in metres, and trailSvg() writes that list out as SVG elements. Floor, patches
 * and walls come from the scene alone, while the trail and the poses of boxes and vehicle come
 * from the snapshot. Shapes with the same id must stay next to each other in the list, because
 * each unbroken run of them becomes one group.
 */
#include "TrailPicture.h"

#include "world/Vehicle.h"

#include <QXmlStreamWriter>

#include <cmath>

namespace brickSim::run {

namespace {

// Maps 0 to 100 onto 0 to 255, so 40 gives 102. Clamped first, as QColor is invalid with a
// component outside 0 to 255.
QColor grey(int brightness)
{
    const int v = static_cast<int>(std::lround(std::clamp(brightness, 0, 100) * 2.55));
    return QColor(v, v, v);
}

// Turns each corner offset by `angle` (radians) about the centre c, then shifts it there: for w 2,
// h 1 and a quarter turn, the corner (1, 0.5) lands at (-0.5, 1). The corners run round the
// outline in order, so the polygon does not cross itself.
std::vector<world::Point> rectangle(world::Point c, double w, double h, double angle)
{
    const double ca = std::cos(angle), sa = std::sin(angle);
    std::vector<world::Point> p;
    for (auto [dx, dy] : {std::pair{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}})
        p.push_back({c.x + dx * ca - dy * sa, c.y + dx * sa + dy * ca});
    return p;
}

} // namespace

std::vector<Shape> pictureShapes(const world::Scene& scene, const world::WorldSnapshot& now)
{
    std::vector<Shape> shapes;
    shapes.push_back({Shape::Kind::Filled, "boden", rectangle({scene.width / 2, scene.height / 2}, scene.width, scene.height, 0),
                      true, 0, grey(scene.floorBrightness)});
    for (const world::Patch& p : scene.patches) {
        if (p.shape == world::Patch::Shape::Polygon)
            shapes.push_back({Shape::Kind::Filled, "flaechen", p.points, true, 0, grey(p.brightness)});
        else
            shapes.push_back({Shape::Kind::Line, "flaechen", p.points, p.closed, p.width, grey(p.brightness)});
    }
    for (const world::Block& b : scene.walls)
        shapes.push_back({Shape::Kind::Filled, "waende", rectangle(b.centre, b.width, b.height, b.angle), true, 0,
                          QColor(0x6b, 0x4a, 0x2b)});
    for (std::size_t i = 0; i < scene.boxes.size(); ++i) {
        const world::Block& b = scene.boxes[i];
        // Scene and snapshot boxes are matched by index; a box the snapshot does not hold is drawn
        // where the scene puts it.
        const world::BodyState at = i < now.boxes.size() ? now.boxes[i] : world::BodyState{b.centre, b.angle};
        shapes.push_back({Shape::Kind::Filled, "kisten", rectangle(at.centre, b.width, b.height, at.angle), true, 0,
                          QColor(0xc8, 0xa2, 0x6e)});
    }
    // A single point makes no line, so the trail is left out until it has two.
    if (now.trail.size() > 1)
        shapes.push_back({Shape::Kind::Line, "weg", now.trail, false, 0.006, QColor(0xff, 0x8c, 0x00)});
    shapes.push_back({Shape::Kind::Filled, "fahrzeug",
                      rectangle({now.vehicle.x, now.vehicle.y}, world::vehicle::kLength, world::vehicle::kWidth, now.vehicle.heading),
                      true, 0, QColor(0x2a, 0x5d, 0xb0)});
    return shapes;
}

QByteArray trailSvg(const world::Scene& scene, const world::WorldSnapshot& now)
{
    // Millimetres, y downwards as SVG has it: the floor's top edge at 0.
    const auto mm = [](double m) { return QString::number(m * 1000, 'f', 1); };
    // World y points up, so it is flipped against the scene's height: in a scene 2 m high, y 0.5
    // becomes 1500.0.
    const auto points = [&](const std::vector<world::Point>& ps) {
        QStringList s;
        for (const world::Point& p : ps)
            s << mm(p.x) + QLatin1Char(',') + mm(scene.height - p.y);
        return s.join(QLatin1Char(' '));
    };
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("svg"));
    xml.writeDefaultNamespace(QStringLiteral("http://www.w3.org/2000/svg"));
    xml.writeAttribute(QStringLiteral("width"), mm(scene.width) + QStringLiteral("mm"));
    xml.writeAttribute(QStringLiteral("height"), mm(scene.height) + QStringLiteral("mm"));
    // Same numbers as width and height, so one user unit is one millimetre; changing only one of
    // them would change the scale.
    xml.writeAttribute(QStringLiteral("viewBox"), QStringLiteral("0 0 %1 %2").arg(mm(scene.width), mm(scene.height)));
    xml.writeTextElement(QStringLiteral("title"), scene.name);
    QString group;
    for (const Shape& s : pictureShapes(scene, now)) {
        // A new id closes the open group and starts the next, so a kind of shape the scene lacks
        // leaves no empty group.
        if (group != QLatin1String(s.id)) {
            if (!group.isEmpty())
                xml.writeEndElement();
            group = QLatin1String(s.id);
            xml.writeStartElement(QStringLiteral("g"));
            xml.writeAttribute(QStringLiteral("id"), group);
        }
        // A closed line is a polygon too, which joins its last point to the first.
        xml.writeStartElement(s.kind == Shape::Kind::Line && !s.closed ? QStringLiteral("polyline") : QStringLiteral("polygon"));
        xml.writeAttribute(QStringLiteral("points"), points(s.points));
        if (s.kind == Shape::Kind::Filled) {
            xml.writeAttribute(QStringLiteral("fill"), s.colour.name());
        } else {
            // Without this SVG would fill the line's shape with black.
            xml.writeAttribute(QStringLiteral("fill"), QStringLiteral("none"));
            xml.writeAttribute(QStringLiteral("stroke"), s.colour.name());
            xml.writeAttribute(QStringLiteral("stroke-width"), mm(s.width));
            xml.writeAttribute(QStringLiteral("stroke-linejoin"), QStringLiteral("round"));
            xml.writeAttribute(QStringLiteral("stroke-linecap"), QStringLiteral("round"));
        }
        xml.writeEndElement();
    }
    // The loop closes a group only when another begins, so the last one is still open here.
    if (!group.isEmpty())
        xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace brickSim::run
