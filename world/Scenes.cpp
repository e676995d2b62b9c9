/*
 * Turns what a user names into a scene or a world. makeWorld goes through resolveScene, which
 * tries the fixed table of built-in scenes first and then a file; both ways end in loadSceneFile,
 * so a built-in scene passes the same checks as a user's own. Failures travel back as results.
 */
#include "world/Scenes.h"

#include <QDir>
#include <QFileInfo>

#include <array>

// Outside any namespace, as Qt's resource initialiser must be.
static void initSceneResources()
{
    Q_INIT_RESOURCE(scenes);
}

namespace world {

namespace {

struct BuiltIn {
    const char* name;
    const char* file;
};
// The leading colon of each path sends loadSceneFile down its resource branch.
constexpr std::array<BuiltIn, 4> kBuiltIn = {{
    {"Spur", ":/world/scenes/spur.json"},
    {"Blatt", ":/world/scenes/blatt.json"},
    {"Hindernisse", ":/world/scenes/hindernisse.json"},
    {"Frei", ":/world/scenes/frei.json"},
}};

// Blanks round the name and its case do not count: " spur " finds "Spur". The pointer leads into
// the constant table; null means no such scene.
const BuiltIn* find(const QString& name)
{
    for (const BuiltIn& b : kBuiltIn)
        if (name.trimmed().compare(QLatin1String(b.name), Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

} // namespace

QStringList builtInSceneNames()
{
    QStringList names;
    for (const BuiltIn& b : kBuiltIn)
        names << QLatin1String(b.name);
    return names;
}

bool isBuiltInScene(const QString& name)
{
    return find(name) != nullptr;
}

SceneResult builtInScene(const QString& name)
{
    const BuiltIn* b = find(name);
    if (!b)
        return SceneResult::failure(QStringLiteral("Eine eingebaute Szene „%1“ gibt es nicht (%2).")
                                        .arg(name, builtInSceneNames().join(QStringLiteral(", "))));
    // Must come before the file is opened: from a static library the linker may otherwise drop the
    // resources. Calling it again does no harm.
    initSceneResources();
    return loadSceneFile(QLatin1String(b->file));
}

SceneResult resolveScene(const QString& nameOrPath, const QString& baseDir)
{
    if (nameOrPath.trimmed().isEmpty())
        return SceneResult::failure(QStringLiteral("Es ist keine Szene angegeben (eine von %1 oder eine Szenendatei).")
                                        .arg(builtInSceneNames().join(QStringLiteral(", "))));
    // A built-in name wins over a file of the same name; "./Spur" still reaches the file.
    if (isBuiltInScene(nameOrPath))
        return builtInScene(nameOrPath);
    // An absolute path stays as it is, whatever baseDir says.
    const QString path = baseDir.isEmpty() ? nameOrPath : QDir(baseDir).absoluteFilePath(nameOrPath);
    if (!QFileInfo::exists(path))
        return SceneResult::failure(QStringLiteral("Die Szene „%1“ ist weder eine eingebaute (%2) noch eine vorhandene "
                                                   "Datei.")
                                        .arg(nameOrPath, builtInSceneNames().join(QStringLiteral(", "))));
    return loadSceneFile(path);
}

WorldResult makeWorld(const QString& nameOrPath, WorldOptions options, const QString& baseDir)
{
    SceneResult r = resolveScene(nameOrPath, baseDir);
    if (!r.ok())
        return r.as<std::unique_ptr<World>>();
    return WorldResult::of(std::make_unique<World>(std::move(r.value), options));
}

} // namespace world
