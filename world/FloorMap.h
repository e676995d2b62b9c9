#pragma once
// The floor's brightness at a point: the last patch that contains it, else the
// floor's own. Built once per scene; patches keep a bounding box so that a
// reading skips the ones far away.

#include "world/Scene.h"

#include <vector>

namespace world {

class FloorMap final {
public:
    explicit FloorMap(const Scene& scene);

    int brightnessAt(Point p) const;
    // Mean brightness of seven points of a disc (its centre and six on its rim):
    // a sensor that sees a spot, not a point, so an edge reads as a ramp.
    double spotBrightness(Point centre, double radius) const;
    // Whether p lies on the patch with this index (for tests and views).
    bool onPatch(std::size_t patch, Point p) const;

private:
    struct Area {
        Patch patch;
        double minX, minY, maxX, maxY;
    };
    bool contains(const Area& a, Point p) const;

    int m_floor;
    std::vector<Area> m_areas;
};

} // namespace world
