/*
 * Checks whether a scene's solids and its start can stand together, and returns the first problem
 * found as a German message. checkScene turns walls, boxes and the vehicle at its start into the
 * same rotated rectangle, so a few geometric tests serve them all. Solids are checked first, each
 * against the floor and those before it, then the vehicle. Comparisons between solids and with the
 * floor's edge allow kOverlapTolerance.
 */
#include "world/SceneChecks.h"

#include "world/Vehicle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace world {

namespace {

// A solid as a rectangle on the floor, with the name the file gives it.
struct Solid {
    QString name;
    std::array<Point, 4> corners;
    std::array<Point, 2> axes;  // unit vectors along its sides
    std::array<double, 2> half; // its half extents along them
    Point centre;
    double radius = 0;  // of its bounding circle
    bool movable = false;
};

// The second axis is the first turned by 90 degrees. Corners come in the order (-, -), (-, +), (+,
// -), (+, +), which does not run round the outline; the tests here use them only as a set.
Solid solid(QString name, Point centre, double width, double height, double angle, bool movable)
{
    const Point u{std::cos(angle), std::sin(angle)}, v{-u.y, u.x};
    const double hw = width / 2, hh = height / 2;
    Solid s{std::move(name), {}, {u, v}, {hw, hh}, centre, std::hypot(hw, hh), movable};
    int k = 0;
    for (const double a : {-hw, hw})
        for (const double b : {-hh, hh})
            s.corners[static_cast<std::size_t>(k++)] = {centre.x + a * u.x + b * v.x, centre.y + a * u.y + b * v.y};
    return s;
}

double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }

// Separating axes: two rectangles overlap when their shadows on each of the four
// side directions overlap by more than the tolerance.
bool overlap(const Solid& a, const Solid& b)
{
    // Solids whose bounding circles do not meet cannot overlap, which spares distant pairs the
    // projections.
    if (std::hypot(a.centre.x - b.centre.x, a.centre.y - b.centre.y) >= a.radius + b.radius)
        return false;
    for (const Solid* s : {&a, &b})
        for (const Point axis : s->axes) {
            double minA = 1e300, maxA = -1e300, minB = 1e300, maxB = -1e300;
            for (const Point c : a.corners) {
                minA = std::min(minA, dot(c, axis));
                maxA = std::max(maxA, dot(c, axis));
            }
            for (const Point c : b.corners) {
                minB = std::min(minB, dot(c, axis));
                maxB = std::max(maxB, dot(c, axis));
            }
            // The shared length of the two shadows: [0, 1] and [0.75, 2] share 1 - 0.75 = 0.25,
            // while a negative result is a gap. One axis without enough overlap proves the
            // rectangles apart.
            if (std::min(maxA, maxB) - std::max(minA, minB) <= kOverlapTolerance)
                return false;
        }
    return true;
}

// Whether p lies in the rectangle grown by `margin` on every side.
bool inside(Point p, const Solid& s, double margin)
{
    // Projecting the offset from the centre onto the solid's own axes makes the test work at any
    // angle.
    for (std::size_t i = 0; i < 2; ++i)
        if (std::abs(dot({p.x - s.centre.x, p.y - s.centre.y}, s.axes[i])) > s.half[i] + margin)
            return false;
    return true;
}

// A rectangle is convex, so it lies in another as soon as its four corners do. The radius
// comparison rules out a larger solid cheaply.
bool within(const Solid& inner, const Solid& outer)
{
    return inner.radius <= outer.radius &&
           std::all_of(inner.corners.begin(), inner.corners.end(),
                       [&](Point c) { return inside(c, outer, kOverlapTolerance); });
}

bool onFloor(const Solid& s, const Scene& scene)
{
    return std::all_of(s.corners.begin(), s.corners.end(), [&](Point c) {
        return c.x >= -kOverlapTolerance && c.y >= -kOverlapTolerance && c.x <= scene.width + kOverlapTolerance &&
               c.y <= scene.height + kOverlapTolerance;
    });
}

} // namespace

dravik::Result<> checkScene(const Scene& scene)
{
    std::vector<Solid> solids;
    solids.reserve(scene.walls.size() + scene.boxes.size());
    for (std::size_t i = 0; i < scene.walls.size(); ++i) {
        const Block& b = scene.walls[i];
        solids.push_back(solid(QStringLiteral("walls[%1]").arg(i), b.centre, b.width, b.height, b.angle, false));
    }
    for (std::size_t i = 0; i < scene.boxes.size(); ++i) {
        const Block& b = scene.boxes[i];
        solids.push_back(solid(QStringLiteral("boxes[%1]").arg(i), b.centre, b.width, b.height, b.angle, b.movable));
    }

    for (std::size_t i = 0; i < solids.size(); ++i) {
        const Solid& a = solids[i];
        // Only movable boxes must lie wholly on the floor; walls and fixed boxes may reach over
        // its edge.
        if (a.movable && !onFloor(a, scene))
            return dravik::Result<>::failure(
                QStringLiteral("Die bewegliche Kiste „%1“ ragt über den Rand der Fläche.").arg(a.name));
        // Starting from the earlier solids visits each pair once and never compares a solid with
        // itself.
        for (std::size_t j = 0; j < i; ++j) {
            const Solid& b = solids[j];
            if ((a.movable || b.movable) && overlap(a, b))
                return dravik::Result<>::failure(
                    QStringLiteral("„%1“ überlappt „%2“: eine bewegliche Kiste muss frei liegen.").arg(a.name, b.name));
            // Two fixed solids may cross or touch, as walls do at a corner; only one lying wholly
            // in the other is refused.
            if (!a.movable && !b.movable && (within(a, b) || within(b, a))) {
                // Two equal solids each lie in the other; the later one is then named as the
                // inner.
                const bool aInB = within(a, b);
                return dravik::Result<>::failure(
                    QStringLiteral("„%1“ liegt ganz in „%2“.").arg(aInB ? a.name : b.name, aInB ? b.name : a.name));
            }
        }
    }

    const Solid vehicle = solid({}, {scene.start.x, scene.start.y}, vehicle::kLength, vehicle::kWidth,
                                scene.start.heading, true);
    if (!onFloor(vehicle, scene))
        return dravik::Result<>::failure(
            QStringLiteral("Das Fahrzeug ragt am Start über den Rand der Fläche (es ist %1 m lang und %2 m breit; "
                           "in „start“).")
                .arg(vehicle::kLength)
                .arg(vehicle::kWidth));
    // With a margin of 0, a start exactly on a solid's edge still counts as inside it.
    for (const Solid& s : solids)
        if (inside({scene.start.x, scene.start.y}, s, 0))
            return dravik::Result<>::failure(
                QStringLiteral("Der Start liegt in „%1“: dort kann das Fahrzeug nicht stehen.").arg(s.name));
    return dravik::success();
}

} // namespace world
