#include "SceneRef.h"

#include "common/RegularFile.h"
#include "world/SceneFile.h"
#include "world/Scenes.h"

#include <QDir>
#include <QFileInfo>

namespace brickSim::run {

SceneRefResult sceneRefFrom(const QString& builtIn, const QString& fileName, const QByteArray& json)
{
    world::SceneResult r = builtIn.isEmpty() ? world::parseScene(json, fileName) : world::builtInScene(builtIn);
    if (!r.ok())
        return r.as<SceneRef>();
    return SceneRefResult::of(SceneRef{builtIn, builtIn.isEmpty() ? fileName : QString(),
                                       builtIn.isEmpty() ? json : QByteArray(), std::move(r.value)});
}

SceneRefResult loadSceneRef(const QString& nameOrPath, const QString& baseDir)
{
    if (world::isBuiltInScene(nameOrPath)) {
        const world::SceneResult r = world::builtInScene(nameOrPath);
        if (!r.ok())
            return r.as<SceneRef>();
        return sceneRefFrom(r.value.name, {}, {});
    }
    const QString path = baseDir.isEmpty() ? nameOrPath : QDir(baseDir).absoluteFilePath(nameOrPath);
    if (nameOrPath.trimmed().isEmpty() || !QFileInfo::exists(path))
        return SceneRefResult::failure(world::resolveScene(nameOrPath, baseDir).description);
    // Read as the scene layer reads it (a regular file of a sane size: a FIFO never blocks),
    // and kept byte for byte for the run log.
    const dravik::Result<dravik::FileContents> file =
        dravik::readRegularFile(path, world::kMaxSceneFileBytes, dravik::FollowLinks::Yes, dravik::Content::Text);
    if (!file.ok()) {
        // The scene layer says why, in its own words.
        const world::SceneResult r = world::loadSceneFile(path);
        return SceneRefResult::failure(r.ok() ? QStringLiteral("Szenendatei „%1“: lässt sich nicht lesen.").arg(path)
                                              : r.description);
    }
    return sceneRefFrom({}, path, file.value.bytes);
}

} // namespace brickSim::run
