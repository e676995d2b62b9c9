/*
 * Puts the file's text together by hand from byte strings, which fixes the order of the keys and
 * the layout. writeScene writes the head, then the lists and the vehicle, leaving out what the
 * reader fills in by default. Ranges are not checked here, so a scene the reader would refuse is
 * still written.
 */
#include "world/SceneWriter.h"

#include "world/SceneFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>
#include <numbers>

namespace world {

namespace {

QByteArray number(double d)
{
    return QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
}

// Qt does the quoting and escaping. A QJsonDocument holds only a list or an object at its top,
// hence the list of one: ["a"] becomes "a".
QByteArray text(const QString& s)
{
    const QByteArray array = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);  // the string without the list round it
}

QByteArray key(const char* name)
{
    return '"' + QByteArray(name) + "\": ";
}

QByteArray block(const Block& b, bool box)
{
    QByteArray out = "{" + key("x") + number(b.centre.x) + ", " + key("y") + number(b.centre.y) + ", " +
                     key("width") + number(b.width) + ", " + key("height") + number(b.height);
    // Negative zero equals 0, so the sign is tested too; left out, it would come back as the
    // reader's plain 0.
    if (b.angle != 0 || std::signbit(b.angle))
        out += ", " + key("angle") + number(sceneDegrees(b.angle));
    if (box && b.movable)
        out += ", " + key("movable") + "true";
    return out + "}";
}

QByteArray patch(const Patch& p)
{
    const bool band = p.shape == Patch::Shape::Band;
    QByteArray out = "    {\n      " + key(band ? "band" : "polygon") + "[";
    for (std::size_t i = 0; i < p.points.size(); ++i)
        out += (i ? ",\n        [" : "\n        [") + number(p.points[i].x) + ", " + number(p.points[i].y) + "]";
    out += "\n      ],\n      ";
    // Only for a band: the reader refuses these keys on a polygon.
    if (band)
        out += key("width") + number(p.width) + ", " + key("closed") + (p.closed ? "true" : "false") + ", ";
    return out + key("brightness") + QByteArray::number(p.brightness) + "\n    }";
}

// Starts with a comma, so something must already stand before it in the object. JSON allows no
// comma after the last item, hence the test on i + 1. `indent` is empty for patches, which bring
// their own.
template <typename T, typename F>
QByteArray list(const char* name, const std::vector<T>& items, F&& write, const char* indent)
{
    QByteArray out = ",\n  " + key(name) + "[\n";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += indent + write(items[i]) + (i + 1 < items.size() ? ",\n" : "\n");
    return out + "  ]";
}

} // namespace

double sceneDegrees(double radians)
{
    const double degrees = radians * 180 / std::numbers::pi;
    // A value typed in degrees comes back as typed: the fewest decimals that read back exactly.
    for (int decimals = 0; decimals <= 12; ++decimals) {
        // Half a turn gives 180 with no decimals. For 22.5 degrees the first try is 23, which
        // reads back as another angle; one decimal then matches.
        const double scale = std::pow(10.0, decimals);
        const double rounded = std::round(degrees * scale) / scale;
        if (sceneRadians(rounded) == radians)
            return rounded;
    }
    // Twelve decimals were not enough: tries the computed value itself, then up to seven
    // neighbouring doubles on either side, nearest first.
    double below = degrees, above = degrees;
    for (int i = 0; i < 8; ++i) {
        if (sceneRadians(below) == radians)
            return below;
        if (sceneRadians(above) == radians)
            return above;
        below = std::nextafter(below, -HUGE_VAL);
        above = std::nextafter(above, HUGE_VAL);
    }
    return degrees;
}

QByteArray writeScene(const Scene& s)
{
    QByteArray out = "{\n  " + key("format") + "1,\n  " + key("name") + text(s.name);
    if (!s.description.isEmpty())
        out += ",\n  " + key("description") + text(s.description);
    out += ",\n  " + key("width") + number(s.width) + ",\n  " + key("height") + number(s.height) + ",\n  " +
           key("floor") + QByteArray::number(s.floorBrightness) + ",\n  " + key("start") + "{" + key("x") +
           number(s.start.x) + ", " + key("y") + number(s.start.y) + ", " + key("heading") +
           number(sceneDegrees(s.start.heading)) + "}";
    if (!s.patches.empty())
        out += list("patches", s.patches, patch, "");
    if (!s.walls.empty())
        out += list("walls", s.walls, [](const Block& b) { return block(b, false); }, "    ");
    if (!s.boxes.empty())
        out += list("boxes", s.boxes, [](const Block& b) { return block(b, true); }, "    ");
    // The reader starts from these same defaults, so an equal setup needs no key.
    const VehicleSetup plain;
    if (!(s.vehicle == plain)) {
        out += ",\n  " + key("vehicle") + "{" + key("ideal") + (s.vehicle.ideal ? "true" : "false") + ", " +
               key("mismatch") + number(s.vehicle.mismatch) + ", " + key("battery") + number(s.vehicle.battery) + "}";
    }
    return out + "\n}\n";
}

} // namespace world
