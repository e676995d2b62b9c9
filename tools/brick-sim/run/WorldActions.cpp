/*
 * Each action is one callback given to betweenUnits: it changes the world first, then passes the
 * same action to the recorder, stamped with the unit t the callback received.
 */
#include "WorldActions.h"

namespace brickSim::run {

WorldActions::WorldActions(world::World& world, brick::VirtualBrick& brick, RunRecorder* recorder)
    : m_world(world), m_brick(brick), m_recorder(recorder)
{
}

void WorldActions::place(const world::Pose& pose)
{
    m_brick.betweenUnits([&](brick::Units t) {
        m_world.place(pose);
        if (m_recorder)
            m_recorder->placed(t, pose);
    });
}

void WorldActions::reset()
{
    m_brick.betweenUnits([&](brick::Units t) {
        m_world.reset();
        if (m_recorder)
            m_recorder->reset(t);
    });
}

void WorldActions::loadScene(const SceneRef& scene)
{
    // The world takes just the inner scene; the recorder gets the whole SceneRef.
    m_brick.betweenUnits([&](brick::Units t) {
        m_world.loadScene(scene.scene);
        if (m_recorder)
            m_recorder->sceneChanged(t, scene);
    });
}

} // namespace brickSim::run
