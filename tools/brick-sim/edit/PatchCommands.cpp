/*
 * Builds undoable edits of the floor's patches: bands with a width and open or closed ends, and
 * polygons. An edit of an existing patch looks it up with before(), changes a copy and passes it
 * to finish(), which runs patchFault() for the editor's own limits and check() for the scene as a
 * whole. The constructors therefore test only what those two cannot see, such as a point's index
 * or a width asked of a polygon. Adding and deleting a patch work on the list itself.
 */
#include "PatchCommands.h"

#include "world/SceneChecks.h"
#include "world/SceneFile.h"

#include <QLocale>

namespace brickSim::edit {

namespace {

// Points on the edge count as on the floor, and a NaN coordinate fails because each comparison
// with it is false.
bool onFloor(world::Point p, const world::Scene& scene)
{
    return p.x >= 0 && p.y >= 0 && p.x <= scene.width && p.y <= scene.height;
}

QString centimetres(double m)
{
    return QLocale(QLocale::German).toString(m * 100, 'g', 4);
}

// What the editor asks of a patch beyond the scene's checks.
std::optional<QString> patchFault(const world::Patch& p, const world::Scene& scene)
{
    const bool band = p.shape == world::Patch::Shape::Band;
    if (band && p.points.size() < 2)
        return QStringLiteral("Ein Band braucht mindestens 2 Punkte.");
    if (!band && p.points.size() < 3)
        return QStringLiteral("Ein Vieleck braucht mindestens 3 Punkte.");
    for (const world::Point& point : p.points)
        if (!onFloor(point, scene))
            return QStringLiteral("Jeder Punkt muss auf der Fläche liegen.");
    // Width is tested for bands only, with both limits allowed; a polygon has none, and AddPatch
    // stores 0 for it.
    if (band && !(p.width >= world::kMinBandWidth && p.width <= world::kMaxBandWidth))
        return QStringLiteral("Ein Band ist %1 cm bis %2 cm breit.")
            .arg(centimetres(world::kMinBandWidth), centimetres(world::kMaxBandWidth));
    if (p.brightness < 0 || p.brightness > 100)
        return QStringLiteral("Die Helligkeit liegt zwischen 0 und 100.");
    return std::nullopt;
}

const QString kNoSuchPatch = QStringLiteral("Diese Fläche gibt es nicht.");
const QString kNoSuchPoint = QStringLiteral("Diesen Punkt gibt es nicht.");

} // namespace

ReplacePatch::ReplacePatch(SceneDocument& document, int index, const QString& text, int drag)
    : SceneCommand(document, text, drag), m_index(index)
{
    // Both copies start as the present patch. A bad index is refused here, so the derived
    // constructors just skip their work when before() gives null.
    if (const world::Patch* p = before())
        m_before = m_after = *p;
    else
        refuse(kNoSuchPatch);
}

const world::Patch* ReplacePatch::before() const
{
    const auto& list = scene().patches;
    return m_index >= 0 && m_index < static_cast<int>(list.size()) ? &list[std::size_t(m_index)] : nullptr;
}

void ReplacePatch::finish(const world::Patch& after)
{
    if (!before())
        return;
    m_after = after;
    if (const std::optional<QString> fault = patchFault(after, scene()))
        refuse(*fault);
    check();
}

void ReplacePatch::apply(world::Scene& scene, bool forward) const
{
    scene.patches[std::size_t(m_index)] = forward ? m_after : m_before;
}

bool ReplacePatch::mergeWith(const QUndoCommand* other)
{
    const auto* next = static_cast<const ReplacePatch*>(other);  // only MovePoint has an id
    if (!continuesDrag(other) || next->m_index != m_index)
        return false;
    // Takes the later patch whole and keeps m_before, so one undo returns to the shape before the
    // drag.
    m_after = next->m_after;
    return true;
}

AddPoint::AddPoint(SceneDocument& document, int patch, world::Point point, int at)
    : ReplacePatch(document, patch, QStringLiteral("Punkt hinzufügen"))
{
    if (const world::Patch* p = before()) {
        world::Patch after = *p;
        // With three points, 0 to 2 insert before that point, 3 and -1 both append, and 4 is
        // refused.
        if (at < -1 || at > static_cast<int>(after.points.size())) {
            refuse(kNoSuchPoint);
            return;
        }
        after.points.insert(at < 0 ? after.points.end() : after.points.begin() + at, point);
        finish(after);
    }
}

MovePoint::MovePoint(SceneDocument& document, int patch, int point, world::Point to, int drag)
    : ReplacePatch(document, patch, QStringLiteral("Punkt verschieben"), drag)
{
    if (const world::Patch* p = before()) {
        // Tested before the copy is indexed; patchFault() sees only the finished points, not which
        // one was meant.
        if (point < 0 || point >= static_cast<int>(p->points.size())) {
            refuse(kNoSuchPoint);
            return;
        }
        world::Patch after = *p;
        after.points[std::size_t(point)] = to;
        finish(after);
    }
}

DeletePoint::DeletePoint(SceneDocument& document, int patch, int point)
    : ReplacePatch(document, patch, QStringLiteral("Punkt löschen"))
{
    if (const world::Patch* p = before()) {
        if (point < 0 || point >= static_cast<int>(p->points.size())) {
            refuse(kNoSuchPoint);
            return;
        }
        world::Patch after = *p;
        // Too few points left is for finish() to refuse: a band of two points would keep one, and
        // patchFault() asks for two.
        after.points.erase(after.points.begin() + point);
        finish(after);
    }
}

SetBandWidth::SetBandWidth(SceneDocument& document, int patch, double width)
    : ReplacePatch(document, patch, QStringLiteral("Breite ändern"))
{
    if (const world::Patch* p = before()) {
        // patchFault() does not look at a polygon's width, so this test is what turns the edit
        // down.
        if (p->shape != world::Patch::Shape::Band) {
            refuse(QStringLiteral("Nur ein Band hat eine Breite."));
            return;
        }
        world::Patch after = *p;
        after.width = width;
        finish(after);
    }
}

SetClosed::SetClosed(SceneDocument& document, int patch, bool closed)
    : ReplacePatch(document, patch, closed ? QStringLiteral("Spur schließen") : QStringLiteral("Spur öffnen"))
{
    if (const world::Patch* p = before()) {
        if (p->shape != world::Patch::Shape::Band) {
            refuse(QStringLiteral("Nur ein Band hat offene oder geschlossene Enden."));
            return;
        }
        world::Patch after = *p;
        after.closed = closed;
        finish(after);
    }
}

SetBrightness::SetBrightness(SceneDocument& document, int patch, int brightness)
    : ReplacePatch(document, patch, QStringLiteral("Helligkeit ändern"))
{
    if (const world::Patch* p = before()) {
        world::Patch after = *p;
        // finish() refuses a value outside 0 to 100; both ends are allowed.
        after.brightness = brightness;
        finish(after);
    }
}

AddPatch::AddPatch(SceneDocument& document, const world::Patch& patch)
    : SceneCommand(document, patch.shape == world::Patch::Shape::Band ? QStringLiteral("Spur zeichnen")
                                                                      : QStringLiteral("Fläche zeichnen")),
      m_patch(patch), m_index(static_cast<int>(scene().patches.size()))
{
    // Set before the tests, so that the patch checked and kept for redo is the one a reload would
    // give.
    if (m_patch.shape == world::Patch::Shape::Polygon) {
        m_patch.closed = true;  // what the reader gives a polygon
        m_patch.width = 0;
    }
    if (m_index >= world::kMaxScenePatches)
        refuse(QStringLiteral("Eine Szene hat höchstens %1 Flächen.").arg(world::kMaxScenePatches));
    if (const std::optional<QString> fault = patchFault(m_patch, scene()))
        refuse(*fault);
    check();
}

void AddPatch::apply(world::Scene& scene, bool forward) const
{
    // The patch is the last one again when undo runs, because later commands are undone first.
    if (forward)
        scene.patches.push_back(m_patch);
    else
        scene.patches.pop_back();
}

DeletePatch::DeletePatch(SceneDocument& document, int index)
    : SceneCommand(document, QStringLiteral("Fläche löschen")), m_index(index)
{
    if (index < 0 || index >= static_cast<int>(scene().patches.size())) {
        refuse(kNoSuchPatch);
        return;
    }
    m_patch = scene().patches[std::size_t(index)];
}

void DeletePatch::apply(world::Scene& scene, bool forward) const
{
    // Undo inserts at the old index, which puts the patches after it back in their places:
    // deleting index 1 of A, B, C leaves A, C, and undo restores A, B, C.
    if (forward)
        scene.patches.erase(scene.patches.begin() + m_index);
    else
        scene.patches.insert(scene.patches.begin() + m_index, m_patch);
}

} // namespace brickSim::edit
