/*
 * Two stateless helpers; insidePolygon flips its answer at each edge crossed by a ray from p
 * towards +x, so an empty polygon contains nothing.
 */
#include "world/Geometry.h"

#include <algorithm>

namespace world::geometry {

bool insidePolygon(const std::vector<Point>& poly, Point p)
{
    bool in = false;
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
    // A segment whose ends coincide has no direction; t = 0 then measures the distance to that
    // point.
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

} // namespace world::geometry
