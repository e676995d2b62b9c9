#pragma once
// Edits of the scene as a whole: the floor's size and brightness, the start
// pose, the name and description.

#include "SceneCommand.h"

namespace brickSim::edit {

// The scene before and after, whole: these edits are few and touch its frame.
class ReplaceScene : public SceneCommand {
protected:
    ReplaceScene(SceneDocument& document, const QString& text, int drag = 0);
    void finish(const world::Scene& after);
    void apply(world::Scene& scene, bool forward) const override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    world::Scene m_before;
    world::Scene m_after;
};

// Everything on the floor stays where it is, measured from the lower left corner.
class SetFloorSize final : public ReplaceScene {
public:
    SetFloorSize(SceneDocument& document, double width, double height);
};

class SetFloorBrightness final : public ReplaceScene {
public:
    SetFloorBrightness(SceneDocument& document, int brightness);
};

class SetStart final : public ReplaceScene {
public:
    SetStart(SceneDocument& document, world::Point at, double headingDegrees, int drag = 0);
    int id() const override { return kMoveStartId; }
};

class RenameScene final : public ReplaceScene {
public:
    RenameScene(SceneDocument& document, const QString& name, const QString& description);
};

} // namespace brickSim::edit
