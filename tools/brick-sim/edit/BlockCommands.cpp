/*
 * Builds undoable edits of a scene's walls and boxes, which sit in two lists that a Solid picks
 * between. An edit in place copies the block that before() finds, changes the copy and hands it to
 * finish(), which tests it with blockFault() and then check(). Adding and deleting change the list
 * itself and run their own tests. apply() reaches a block by its index or as the last of its list,
 * so the commands must be undone and redone in stack order.
 */
#include "BlockCommands.h"

#include "world/SceneChecks.h"
#include "world/SceneFile.h"

#include <QLocale>

#include <algorithm>

namespace brickSim::edit {

namespace {

std::vector<world::Block>& blocks(world::Scene& scene, Solid solid)
{
    return solid == Solid::Wall ? scene.walls : scene.boxes;
}

const std::vector<world::Block>& blocks(const world::Scene& scene, Solid solid)
{
    return solid == Solid::Wall ? scene.walls : scene.boxes;
}

QString metres(double m)
{
    return QLocale(QLocale::German).toString(m, 'g', 4);
}

// What the editor asks of a wall or box beyond the scene's checks.
std::optional<QString> blockFault(Solid solid, const world::Block& b, const world::Scene& scene)
{
    const bool wall = solid == Solid::Wall;
    const QString what = wall ? QStringLiteral("Eine Wand") : QStringLiteral("Eine Kiste");
    const double longest = std::max(scene.width, scene.height);
    // Written as a negated >= so that a NaN size, for which each comparison is false, is refused
    // too.
    if (!(b.width >= world::kMinBlockSize && b.height >= world::kMinBlockSize))
        return QStringLiteral("%1 ist mindestens %2 cm breit und lang.").arg(what).arg(world::kMinBlockSize * 100);
    // Either side may be as long as the floor's longer one, whichever way the block lies: on a
    // floor 3 m wide and 2 m high a wall of height 3 m passes.
    if (b.width > longest || b.height > longest)
        return QStringLiteral("%1 ist höchstens %2 m lang, so lang wie die längere Seite der Fläche.")
            .arg(what, metres(longest));
    // This test asks only for the centre to be on the floor, edges included; it lets the block's
    // ends stick out.
    if (!(b.centre.x >= 0 && b.centre.y >= 0 && b.centre.x <= scene.width && b.centre.y <= scene.height))
        return QStringLiteral("Die Mitte %1 muss auf der Fläche liegen.")
            .arg(wall ? QStringLiteral("der Wand") : QStringLiteral("der Kiste"));
    if (std::abs(b.angle) > world::sceneRadians(world::kMaxDegrees))
        return QStringLiteral("Der Winkel liegt zwischen −%1 und %1 Grad.").arg(world::kMaxDegrees);
    return std::nullopt;
}

QString noSuch(Solid solid)
{
    return solid == Solid::Wall ? QStringLiteral("Diese Wand gibt es nicht.") : QStringLiteral("Diese Kiste gibt es nicht.");
}

QString named(Solid solid, const char* wall, const char* box)
{
    return QString::fromUtf8(solid == Solid::Wall ? wall : box);
}

} // namespace

ReplaceBlock::ReplaceBlock(SceneDocument& document, Solid solid, int index, const QString& text, int drag)
    : SceneCommand(document, text, drag), m_solid(solid), m_index(index)
{
    // Both copies start as the present block, so until finish() runs the command stands for no
    // change.
    if (const world::Block* b = before())
        m_before = m_after = *b;
    else
        refuse(noSuch(solid));
}

const world::Block* ReplaceBlock::before() const
{
    const auto& list = blocks(scene(), m_solid);
    return m_index >= 0 && m_index < static_cast<int>(list.size()) ? &list[std::size_t(m_index)] : nullptr;
}

void ReplaceBlock::finish(const world::Block& after)
{
    if (!before())
        return;
    m_after = after;
    // A refusal here makes check() return at once, so the call below needs no condition of its
    // own.
    if (const std::optional<QString> fault = blockFault(m_solid, after, scene()))
        refuse(*fault);
    check();
}

void ReplaceBlock::apply(world::Scene& scene, bool forward) const
{
    blocks(scene, m_solid)[std::size_t(m_index)] = forward ? m_after : m_before;
}

bool ReplaceBlock::mergeWith(const QUndoCommand* other)
{
    const auto* next = static_cast<const ReplaceBlock*>(other);  // same id, same class
    if (!continuesDrag(other) || next->m_solid != m_solid || next->m_index != m_index)
        return false;
    // m_before stays, so one undo goes back to where the drag began: steps from 1.0 to 1.1 and
    // from 1.1 to 1.2 merge into one from 1.0 to 1.2.
    m_after = next->m_after;
    return true;
}

MoveBlock::MoveBlock(SceneDocument& document, Solid solid, int index, world::Point centre, int drag)
    : ReplaceBlock(document, solid, index, named(solid, "Wand verschieben", "Kiste verschieben"), drag)
{
    if (const world::Block* b = before()) {
        world::Block after = *b;
        after.centre = centre;
        finish(after);
    }
}

TurnBlock::TurnBlock(SceneDocument& document, Solid solid, int index, double degrees, int drag)
    : ReplaceBlock(document, solid, index, named(solid, "Wand drehen", "Kiste drehen"), drag)
{
    if (const world::Block* b = before()) {
        world::Block after = *b;
        after.angle = world::sceneRadians(degrees);
        finish(after);
    }
}

ResizeBlock::ResizeBlock(SceneDocument& document, Solid solid, int index, double width, double height,
                         world::Point centre, int drag)
    : ReplaceBlock(document, solid, index, named(solid, "Wandgröße ändern", "Kistengröße ändern"), drag)
{
    if (const world::Block* b = before()) {
        world::Block after = *b;
        after.width = width;
        after.height = height;
        // Size and centre change together so that one edge can stand still: widening an unturned
        // block from 0.4 to 0.6 with its left edge at 0.8 takes the centre from 1.0 to 1.1.
        after.centre = centre;
        finish(after);
    }
}

// Drag number 0 and no id of its own keep each switch a separate undo step.
SetMovable::SetMovable(SceneDocument& document, int box, bool movable)
    : ReplaceBlock(document, Solid::Box, box,
                   movable ? QStringLiteral("Kiste beweglich machen") : QStringLiteral("Kiste festmachen"), 0)
{
    if (const world::Block* b = before()) {
        world::Block after = *b;
        after.movable = movable;
        finish(after);
    }
}

// The index is the list's size before adding: with three walls the new one gets index 3, which is
// where push_back() puts it.
AddBlock::AddBlock(SceneDocument& document, Solid solid, const world::Block& block)
    : SceneCommand(document, named(solid, "Wand hinzufügen", "Kiste hinzufügen")), m_solid(solid), m_block(block),
      m_index(static_cast<int>(blocks(scene(), solid).size()))
{
    if (solid == Solid::Wall)
        m_block.movable = false;
    const int most = solid == Solid::Wall ? world::kMaxSceneWalls : world::kMaxSceneBoxes;
    if (m_index >= most)
        refuse(QStringLiteral("Eine Szene hat höchstens %1 %2.").arg(most).arg(named(solid, "Wände", "Kisten")));
    if (const std::optional<QString> fault = blockFault(solid, m_block, scene()))
        refuse(*fault);
    check();
}

void AddBlock::apply(world::Scene& scene, bool forward) const
{
    auto& list = blocks(scene, m_solid);
    // Undo finds the new block last in the list, since later commands have been undone first, so
    // pop_back() removes the right one.
    if (forward)
        list.push_back(m_block);
    else
        list.pop_back();
}

DeleteBlock::DeleteBlock(SceneDocument& document, Solid solid, int index)
    : SceneCommand(document, named(solid, "Wand löschen", "Kiste löschen")), m_solid(solid), m_index(index)
{
    const auto& list = blocks(scene(), solid);
    if (index < 0 || index >= static_cast<int>(list.size())) {
        refuse(noSuch(solid));
        return;
    }
    m_block = list[std::size_t(index)];
}

void DeleteBlock::apply(world::Scene& scene, bool forward) const
{
    auto& list = blocks(scene, m_solid);
    // Undo puts the block back at its old index, so the indexes held by earlier commands fit
    // again: A, B, C without index 1 is A, C, and B returns before C.
    if (forward)
        list.erase(list.begin() + m_index);
    else
        list.insert(list.begin() + m_index, m_block);
}

} // namespace brickSim::edit
