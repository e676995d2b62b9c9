#pragma once
// Edits of the floor's patches: a patch added (a band or a polygon, drawn point
// by point), a point added, moved or deleted, the width, ends and brightness set, a
// patch deleted. Every point lies on the floor.

#include "SceneCommand.h"

namespace brickSim::edit {

// The patch `index` replaced by an edited copy.
class ReplacePatch : public SceneCommand {
protected:
    ReplacePatch(SceneDocument& document, int index, const QString& text, int drag = 0);
    const world::Patch* before() const;  // null (and refused) where there is no such patch
    void finish(const world::Patch& after);
    void apply(world::Scene& scene, bool forward) const override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    int m_index;
    world::Patch m_before;
    world::Patch m_after;
};

class AddPoint final : public ReplacePatch {
public:
    // Before point `at` of the patch; -1: after its last.
    AddPoint(SceneDocument& document, int patch, world::Point point, int at = -1);
};

class MovePoint final : public ReplacePatch {
public:
    MovePoint(SceneDocument& document, int patch, int point, world::Point to, int drag = 0);
    int id() const override { return kMovePointId; }
};

class DeletePoint final : public ReplacePatch {
public:
    DeletePoint(SceneDocument& document, int patch, int point);
};

class SetBandWidth final : public ReplacePatch {
public:
    SetBandWidth(SceneDocument& document, int patch, double width);
};

// A band whose centre line returns to its first point, or ends at its last.
class SetClosed final : public ReplacePatch {
public:
    SetClosed(SceneDocument& document, int patch, bool closed);
};

class SetBrightness final : public ReplacePatch {
public:
    SetBrightness(SceneDocument& document, int patch, int brightness);
};

class AddPatch final : public SceneCommand {
public:
    AddPatch(SceneDocument& document, const world::Patch& patch);
    int index() const { return m_index; }

private:
    void apply(world::Scene& scene, bool forward) const override;
    world::Patch m_patch;
    int m_index;
};

class DeletePatch final : public SceneCommand {
public:
    DeletePatch(SceneDocument& document, int index);

private:
    void apply(world::Scene& scene, bool forward) const override;
    int m_index;
    world::Patch m_patch;
};

} // namespace brickSim::edit
