/*
 * Answers brightness queries exactly from the patches' geometry, with no grid. The constructor
 * copies each patch with its bounding box, in scene order; a query walks that list backwards, so
 * the topmost patch wins. Every hit test goes through contains, which tries the box before the
 * costlier shape test.
 */
#include "world/FloorMap.h"

#include "world/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace world {

namespace {

using geometry::insidePolygon;
using geometry::squaredDistanceToSegment;

bool insideBand(const Patch& band, Point p)
{
    // Half the width, squared, so that distances need no square root: a width of 0.02 gives
    // 0.0001.
    const double r2 = band.width * band.width / 4;
    const auto& pts = band.points;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        if (squaredDistanceToSegment(p, pts[i], pts[i + 1]) <= r2)
            return true;
    // With two points the closing segment would be the one already tested.
    return band.closed && pts.size() > 2 && squaredDistanceToSegment(p, pts.back(), pts.front()) <= r2;
}

} // namespace

FloorMap::FloorMap(const Scene& scene) : m_floor(scene.floorBrightness)
{
    for (const Patch& patch : scene.patches) {
        // The box starts inside out, so a patch without points keeps a box that no point on the
        // floor can be in.
        Area a{patch, std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
               std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
        for (const Point& q : patch.points) {
            a.minX = std::min(a.minX, q.x);
            a.minY = std::min(a.minY, q.y);
            a.maxX = std::max(a.maxX, q.x);
            a.maxY = std::max(a.maxY, q.y);
        }
        // A band's points are its centre line; its area reaches half a width further on every
        // side.
        if (patch.shape == Patch::Shape::Band) {
            const double h = patch.width / 2;
            a.minX -= h, a.minY -= h, a.maxX += h, a.maxY += h;
        }
        m_areas.push_back(std::move(a));
    }
}

bool FloorMap::contains(const Area& a, Point p) const
{
    if (p.x < a.minX || p.x > a.maxX || p.y < a.minY || p.y > a.maxY)
        return false;
    return a.patch.shape == Patch::Shape::Band ? insideBand(a.patch, p) : insidePolygon(a.patch.points, p);
}

int FloorMap::brightnessAt(Point p) const
{
    for (auto it = m_areas.rbegin(); it != m_areas.rend(); ++it)
        if (contains(*it, p))
            return it->patch.brightness;
    return m_floor;
}

double FloorMap::spotBrightness(Point c, double radius) const
{
    double sum = brightnessAt(c);
    // Six rim points, 60 degrees apart, weigh the same as the centre, hence the division by 7.
    for (int k = 0; k < 6; ++k) {
        const double a = k * std::numbers::pi / 3;
        sum += brightnessAt({c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
    }
    return sum / 7;
}

bool FloorMap::onPatch(std::size_t patch, Point p) const
{
    return patch < m_areas.size() && contains(m_areas[patch], p);
}

} // namespace world
