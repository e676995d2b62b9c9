/*
 * Holds the scene and its selection and tells listeners about changes to either. A scene change
 * ends in edited(), which sends changed() and then passes a checked copy of the selection to
 * select(), which stays silent when nothing differs.
 */
#include "SceneDocument.h"

namespace brickSim::edit {

SceneDocument::SceneDocument(world::Scene scene, QObject* parent) : QObject(parent), m_scene(std::move(scene))
{
}

SceneDocument::~SceneDocument()
{
    m_stack.clear();  // the commands refer to this document
}

void SceneDocument::select(Selection selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    emit selectionChanged();
}

void SceneDocument::replace(world::Scene scene)
{
    m_scene = std::move(scene);
    edited();
}

void SceneDocument::edited()
{
    // An undo may take away what was selected.
    const auto count = [this](Selection::Kind kind) -> int {
        switch (kind) {
        case Selection::Kind::Wall: return static_cast<int>(m_scene.walls.size());
        case Selection::Kind::Box: return static_cast<int>(m_scene.boxes.size());
        case Selection::Kind::Patch: return static_cast<int>(m_scene.patches.size());
        default: return 1;
        }
    };
    Selection s = m_selection;
    // With two boxes left after an undo, a selected index of 2 is past the end and the selection
    // is dropped. An index that still fits is kept, even if another item has moved into that
    // place.
    if (s.kind != Selection::Kind::None && s.kind != Selection::Kind::Start && s.index >= count(s.kind))
        s = {};
    if (s.kind == Selection::Kind::Patch && s.point >= static_cast<int>(m_scene.patches[std::size_t(s.index)].points.size()))
        s.point = -1;
    emit changed();
    select(s);
}

} // namespace brickSim::edit
