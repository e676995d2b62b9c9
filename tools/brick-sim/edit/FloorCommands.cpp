/*
 * Changes the scene's frame by swapping whole scenes. Each edit's constructor copies the present
 * scene, changes the copy and passes it to finish(), which stores it and runs check(). A value the
 * edit itself turns down is refused before finish(), which leaves the stored result equal to the
 * present scene.
 */
#include "FloorCommands.h"

#include "world/SceneFile.h"

#include <QLocale>

namespace brickSim::edit {

namespace {

bool within(world::Point p, double width, double height)
{
    return p.x >= 0 && p.y >= 0 && p.x <= width && p.y <= height;
}

} // namespace

ReplaceScene::ReplaceScene(SceneDocument& document, const QString& text, int drag)
    : SceneCommand(document, text, drag), m_before(scene()), m_after(scene())
{
}

void ReplaceScene::finish(const world::Scene& after)
{
    m_after = after;
    check();
}

void ReplaceScene::apply(world::Scene& scene, bool forward) const
{
    // The whole scene is overwritten, so this holds only at the command's own place in the undo
    // stack; elsewhere it would wipe out other edits.
    scene = forward ? m_after : m_before;
}

bool ReplaceScene::mergeWith(const QUndoCommand* other)
{
    if (!continuesDrag(other))
        return false;
    // m_before keeps the scene from before the drag's first step. Of the edits here only SetStart
    // has an id, so Qt offers no other kind for merging.
    m_after = static_cast<const ReplaceScene*>(other)->m_after;
    return true;
}

SetFloorSize::SetFloorSize(SceneDocument& document, double width, double height)
    : ReplaceScene(document, QStringLiteral("Größe der Fläche ändern"))
{
    const QLocale german(QLocale::German);
    if (!(width >= world::kMinFloorSize && height >= world::kMinFloorSize && width <= world::kMaxFloorSize &&
          height <= world::kMaxFloorSize)) {
        refuse(QStringLiteral("Die Fläche ist %1 m bis %2 m breit und hoch.")
                   .arg(german.toString(world::kMinFloorSize), german.toString(world::kMaxFloorSize)));
        return;
    }
    world::Scene after = scene();
    after.width = width;
    after.height = height;
    // A point on the old floor that the new one leaves out: the user would lose it unseen.
    const auto lost = [&](world::Point p) {
        // scene() is still the old floor here. Going from 3 m to 2 m wide, a point at x = 2.5 is
        // lost, while one at x = 3.2 was off the floor before and does not stop the change.
        return within(p, scene().width, scene().height) && !within(p, width, height);
    };
    for (const world::Patch& patch : after.patches)
        for (const world::Point& p : patch.points)
            if (lost(p)) {
                refuse(QStringLiteral("So klein läge ein Punkt einer Fläche nicht mehr auf dem Boden."));
                return;
            }
    // Centres are held to the new floor alone, wherever they were on the old one.
    for (const auto* list : {&after.walls, &after.boxes})
        for (const world::Block& b : *list)
            if (!within(b.centre, width, height)) {
                refuse(QStringLiteral("So klein läge die Mitte einer Wand oder Kiste nicht mehr auf dem Boden."));
                return;
            }
    finish(after);
}

SetFloorBrightness::SetFloorBrightness(SceneDocument& document, int brightness)
    : ReplaceScene(document, QStringLiteral("Helligkeit des Bodens ändern"))
{
    if (brightness < 0 || brightness > 100) {
        refuse(QStringLiteral("Die Helligkeit liegt zwischen 0 und 100."));
        return;
    }
    world::Scene after = scene();
    after.floorBrightness = brightness;
    finish(after);
}

SetStart::SetStart(SceneDocument& document, world::Point at, double headingDegrees, int drag)
    : ReplaceScene(document, QStringLiteral("Start setzen"), drag)
{
    if (!within(at, scene().width, scene().height)) {
        refuse(QStringLiteral("Der Start muss auf der Fläche liegen."));
        return;
    }
    world::Scene after = scene();
    after.start = {at.x, at.y, world::sceneRadians(headingDegrees)};
    finish(after);
}

RenameScene::RenameScene(SceneDocument& document, const QString& name, const QString& description)
    : ReplaceScene(document, QStringLiteral("Szene umbenennen"))
{
    world::Scene after = scene();
    after.name = name.trimmed();  // as the reader keeps it
    after.description = description;
    // Trimming comes first, so a name of blanks alone counts as empty.
    if (after.name.isEmpty()) {
        refuse(QStringLiteral("Eine Szene braucht einen Namen."));
        return;
    }
    finish(after);
}

} // namespace brickSim::edit
