#pragma once
// Writing a scene in the scene file's format (docs/world.md), so that the
// reader gives back the same scene, field for field and bit for bit: every
// number in its shortest form that reads back exactly, every angle in the
// degrees that the reader turns back into the same radians.

#include "world/Scene.h"

#include <QByteArray>

namespace world {

QByteArray writeScene(const Scene& scene);

// The degrees a file gives for `radians`: the shortest that reads back exactly, where
// there is one (every angle the reader or the editor made has one), else the nearest.
double sceneDegrees(double radians);

} // namespace world
