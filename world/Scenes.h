#pragma once
// The scenes shipped with the project ("Spur", "Blatt", "Hindernisse", "Frei"),
// compiled into the library as Qt resources so that every program finds them
// without a path, and the one way to turn what a user names (a built-in name
// or a file of their own) into a scene or into a world.

#include "world/SceneFile.h"
#include "world/World.h"

#include <QStringList>
#include <memory>

namespace world {

inline constexpr const char* kDefaultScene = "Frei";

QStringList builtInSceneNames();   // in the order a menu shows them
bool isBuiltInScene(const QString& name);  // exact name, case ignored
SceneResult builtInScene(const QString& name);

// A built-in name, else a path to a scene file (relative paths from `baseDir`,
// or the working directory when it is empty).
SceneResult resolveScene(const QString& nameOrPath, const QString& baseDir = {});

using WorldResult = dravik::Result<std::unique_ptr<World>>;  // a world exactly when ok()
WorldResult makeWorld(const QString& nameOrPath, WorldOptions options = {}, const QString& baseDir = {});

} // namespace world
