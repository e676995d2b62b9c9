#pragma once
// The base of every edit of a SceneDocument. A command works out, when it is
// made, the scene it would leave and checks it: first its own rules (sizes,
// points on the floor), then what no scene may be (world::checkScene), last the
// reader itself, so that what the editor makes always loads. A refused command
// holds the German reason and is never pushed. Commands that are parts of one
// drag (the same drag number, not 0) of the same item merge into one undo step.

#include "SceneDocument.h"

#include <QUndoCommand>

#include <optional>

namespace brickSim::edit {

class SceneCommand : public QUndoCommand {
public:
    const std::optional<QString>& refusal() const { return m_refusal; }
    void redo() final;
    void undo() final;

protected:
    SceneCommand(SceneDocument& document, const QString& text, int drag = 0);

    const world::Scene& scene() const { return m_document.scene(); }  // as it is before the command
    void refuse(const QString& why);  // the first reason given counts
    // Refused unless the scene that apply(forward) makes of the present one is sound.
    void check();
    // Forward: the command's change on `scene`; backward: its undoing.
    virtual void apply(world::Scene& scene, bool forward) const = 0;
    // Whether `other` (a command of the same id) continues this one's drag.
    bool continuesDrag(const QUndoCommand* other) const;

private:
    SceneDocument& m_document;
    std::optional<QString> m_refusal;
    int m_drag = 0;
};

// The ids of the commands that merge (QUndoCommand::id).
enum CommandId { kMoveBlockId = 1, kTurnBlockId, kResizeBlockId, kMovePointId, kMoveStartId };

} // namespace brickSim::edit
