#pragma once
// Plane geometry the floor's patches are made of: shared by the exact floor
// map and the sensor's raster, so both draw the same patches.

#include "world/Scene.h"

#include <vector>

namespace world::geometry {

// Even-odd rule.
bool insidePolygon(const std::vector<Point>& poly, Point p);
double squaredDistanceToSegment(Point p, Point a, Point b);

} // namespace world::geometry
