#pragma once
// Between the brick and its world: passes everything on unchanged and, once per
// unit, notes what only a look at every unit can tell, the bumper's hits (each
// touch that begins). For the server's state query.

#include "brick/Environment.h"
#include "world/World.h"

#include <atomic>

namespace brickSim::run {

class WorldWatch final : public brick::Environment {
public:
    explicit WorldWatch(world::World& world) : m_world(world) {}

    int light(int input, brick::Units time) override { return m_world.light(input, time); }
    bool contact(int input, brick::Units time) override { return m_world.contact(input, time); }
    void motorChanged(int output, const brick::MotorState& state, brick::Units time) override
    {
        m_world.motorChanged(output, state, time);
    }
    void sensorChanged(int input, int type, int mode, brick::Units time) override
    {
        m_world.sensorChanged(input, type, mode, time);
    }
    void advance(brick::Units time) override;

    int bumperHits() const { return m_hits.load(); }

private:
    world::World& m_world;
    bool m_touching = false;  // under the brick's lock, as every member here is called
    std::atomic<int> m_hits{0};
};

} // namespace brickSim::run
