#pragma once
// A scene as a run log keeps it: a built-in scene by its name, or a file's own
// bytes, so a replay parses exactly what the run parsed and meets exactly the
// same scene (no round trip through a writer, no file that has changed since).

#include "common/Result.h"
#include "world/Scene.h"

#include <QByteArray>
#include <QString>

namespace brickSim::run {

struct SceneRef {
    QString builtIn;     // a built-in scene's name; empty for a file
    QString fileName;    // a file: its name, for messages
    QByteArray json;     // a file: its content
    world::Scene scene;  // what either gives
};

using SceneRefResult = dravik::Result<SceneRef>;  // the failure German

// A built-in name, else a scene file (relative paths from `baseDir`); as world::resolveScene.
SceneRefResult loadSceneRef(const QString& nameOrPath, const QString& baseDir = {});
// What a log names: a built-in name, or a file's name and content.
SceneRefResult sceneRefFrom(const QString& builtIn, const QString& fileName, const QByteArray& json);

} // namespace brickSim::run
