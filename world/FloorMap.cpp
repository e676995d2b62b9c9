#include "world/FloorMap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace world {

namespace {

bool insidePolygon(const std::vector<Point>& poly, Point p)
{
    bool in = false;  // even-odd rule
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point& a = poly[i];
        const Point& b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

double squaredDistanceToSegment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

bool insideBand(const Patch& band, Point p)
{
    const double r2 = band.width * band.width / 4;
    const auto& pts = band.points;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        if (squaredDistanceToSegment(p, pts[i], pts[i + 1]) <= r2)
            return true;
    return band.closed && pts.size() > 2 && squaredDistanceToSegment(p, pts.back(), pts.front()) <= r2;
}

} // namespace

FloorMap::FloorMap(const Scene& scene) : m_floor(scene.floorBrightness)
{
    for (const Patch& patch : scene.patches) {
        Area a{patch, std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
               std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
        for (const Point& q : patch.points) {
            a.minX = std::min(a.minX, q.x);
            a.minY = std::min(a.minY, q.y);
            a.maxX = std::max(a.maxX, q.x);
            a.maxY = std::max(a.maxY, q.y);
        }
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
