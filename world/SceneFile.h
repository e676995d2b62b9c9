#pragma once
// Reading a scene from its JSON file (format in docs/world.md). Strict: an
// unknown key, a wrong type, a value out of range, a shape that makes no
// sense or a scene that breaks the checks of SceneChecks.h is refused with a German message naming the file and the fault, and
// nothing of the file is used.

#include "common/Result.h"
#include "world/Scene.h"
#include "world/SceneChecks.h"

#include <QByteArray>
#include <QString>

namespace world {

using SceneResult = dravik::Result<Scene>;

// `fileName` only names the source in messages.
SceneResult parseScene(const QByteArray& json, const QString& fileName);
SceneResult loadSceneFile(const QString& path);

constexpr qint64 kMaxSceneFileBytes = 1 << 20;

// The ranges the reader holds a file's values to (beyond the checks of SceneChecks.h).
constexpr double kMaxFloorSize = 20;         // m, each way (kMinFloorSize: Scene.h)
constexpr double kMinBlockSize = 0.02;       // m: a wall's or box's least width and height
constexpr double kMinBandWidth = 0.005, kMaxBandWidth = 2;  // m
constexpr double kMaxCoordinate = 1000;      // m: a patch's points, either way
constexpr double kMaxDegrees = 3600;         // an angle's or heading's magnitude in the file

// A file's angle in degrees as the scene's radians: the one conversion the reader
// applies, so that a writer can find the degrees that read back exactly.
double sceneRadians(double degrees);

} // namespace world
