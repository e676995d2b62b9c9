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

} // namespace world
