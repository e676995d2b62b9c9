#pragma once
// What the user does to the world (move the vehicle, reset, change the scene),
// done between two of the brick's units under its lock, so each falls at one
// unit exactly, and told to the recorder, if any, at that unit.

#include "RunRecorder.h"
#include "brick/VirtualBrick.h"
#include "world/World.h"

namespace brickSim::run {

class WorldActions final {
public:
    WorldActions(world::World& world, brick::VirtualBrick& brick, RunRecorder* recorder = nullptr);

    void place(const world::Pose& pose);
    void reset();
    void loadScene(const SceneRef& scene);

private:
    world::World& m_world;
    brick::VirtualBrick& m_brick;
    RunRecorder* m_recorder;
};

} // namespace brickSim::run
