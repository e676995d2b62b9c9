#pragma once
// Edits of walls and boxes: add, move, turn, resize, delete, and a box made
// movable or fixed. Angles come in degrees, as the file and the panel give them.

#include "SceneCommand.h"

namespace brickSim::edit {

// The block `index` of `solid` replaced by an edited copy; the base of the edits that keep it in place.
class ReplaceBlock : public SceneCommand {
protected:
    ReplaceBlock(SceneDocument& document, Solid solid, int index, const QString& text, int drag);
    const world::Block* before() const;  // null (and refused) where there is no such block
    void finish(const world::Block& after);  // the edited copy, checked
    void apply(world::Scene& scene, bool forward) const override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    Solid m_solid;
    int m_index;
    world::Block m_before;
    world::Block m_after;
};

class MoveBlock final : public ReplaceBlock {
public:
    MoveBlock(SceneDocument& document, Solid solid, int index, world::Point centre, int drag = 0);
    int id() const override { return kMoveBlockId; }
};

class TurnBlock final : public ReplaceBlock {
public:
    TurnBlock(SceneDocument& document, Solid solid, int index, double degrees, int drag = 0);
    int id() const override { return kTurnBlockId; }
};

// A new width and height; the centre moves with a corner that is dragged.
class ResizeBlock final : public ReplaceBlock {
public:
    ResizeBlock(SceneDocument& document, Solid solid, int index, double width, double height, world::Point centre,
                int drag = 0);
    int id() const override { return kResizeBlockId; }
};

class SetMovable final : public ReplaceBlock {
public:
    SetMovable(SceneDocument& document, int box, bool movable);
};

class AddBlock final : public SceneCommand {
public:
    AddBlock(SceneDocument& document, Solid solid, const world::Block& block);
    int index() const { return m_index; }  // where it goes

private:
    void apply(world::Scene& scene, bool forward) const override;
    Solid m_solid;
    world::Block m_block;
    int m_index;
};

class DeleteBlock final : public SceneCommand {
public:
    DeleteBlock(SceneDocument& document, Solid solid, int index);

private:
    void apply(world::Scene& scene, bool forward) const override;
    Solid m_solid;
    int m_index;
    world::Block m_block;
};

} // namespace brickSim::edit
