#pragma once
// The scene and the vehicle's trail as a picture: the floor with its patches,
// the walls, the boxes where they lie now, the trail and the vehicle where it
// stands. SVG at scale 1:1 (millimetres), which needs Qt Core only; PNG at a
// chosen resolution (TrailPng.h, Qt Gui).

#include "world/Scene.h"
#include "world/World.h"

#include <QByteArray>
#include <QColor>
#include <vector>

namespace brickSim::run {

// What a picture of a run holds, as shapes in metres: painted in this order.
struct Shape {
    enum class Kind { Filled, Line };
    Kind kind = Kind::Filled;
    const char* id;                  // the SVG group it belongs to
    std::vector<world::Point> points;
    bool closed = true;
    double width = 0;                // Line: metres
    QColor colour;
};

std::vector<Shape> pictureShapes(const world::Scene& scene, const world::WorldSnapshot& now);
QByteArray trailSvg(const world::Scene& scene, const world::WorldSnapshot& now);

} // namespace brickSim::run
