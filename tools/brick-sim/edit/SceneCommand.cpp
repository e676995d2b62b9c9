/*
 * Runs edits through one path: redo() and undo() let the command's apply() change the document's
 * scene, then call edited(). check() tries the same apply() on a copy, so a derived constructor
 * must set its fields first.
 */
#include "SceneCommand.h"

#include "world/SceneChecks.h"
#include "world/SceneFile.h"
#include "world/SceneWriter.h"

namespace brickSim::edit {

SceneCommand::SceneCommand(SceneDocument& document, const QString& text, int drag)
    : QUndoCommand(text), m_document(document), m_drag(drag)
{
}

void SceneCommand::redo()
{
    apply(m_document.edit(), true);
    m_document.edited();
}

void SceneCommand::undo()
{
    apply(m_document.edit(), false);
    m_document.edited();
}

void SceneCommand::refuse(const QString& why)
{
    if (!m_refusal)
        m_refusal = why;
}

void SceneCommand::check()
{
    // A refused command may hold an index that apply() cannot use, so it is not tried.
    if (m_refusal)
        return;
    world::Scene after = scene();
    apply(after, true);
    if (const dravik::Result<> fault = world::checkScene(after); !fault.ok()) {
        refuse(fault.description);
        return;
    }
    // What the checks above do not see (the counts, the reader's ranges) the reader does.
    const world::SceneResult read = world::parseScene(world::writeScene(after), after.name);
    if (!read.ok())
        refuse(QStringLiteral("So ließe sich die Szene nicht mehr laden: %1").arg(read.description));
}

bool SceneCommand::continuesDrag(const QUndoCommand* other) const
{
    const int drag = static_cast<const SceneCommand*>(other)->m_drag;
    // Two commands with drag number 0 stay separate although their numbers match.
    return m_drag != 0 && drag == m_drag;
}

} // namespace brickSim::edit
