#pragma once
// The brick as the server's link sees it: every call goes to the brick unchanged;
// the STATE query's JSON gets the world's state beside the brick's, as "world".

#include "WorldWatch.h"
#include "brick/VirtualBrick.h"

namespace brickSim::run {

class ServedBrick final : public dravik::BrickHost {
public:
    ServedBrick(brick::VirtualBrick& brick, const world::World& world, const WorldWatch& watch, std::uint32_t seed)
        : m_brick(brick), m_world(world), m_watch(watch), m_seed(seed)
    {
    }

    using dravik::BrickHost::call;
    dravik::CallResult call(const dravik::OperationInfo& op, dravik::CallKind kind, const std::vector<dravik::Value>& args) override
    {
        return m_brick.call(op, kind, args);
    }
    QByteArray stateJson() const override;
    void brakeImmediateMotors() override { m_brick.brakeImmediateMotors(); }
    void setEventSink(dravik::EventSink sink) override { m_brick.setEventSink(std::move(sink)); }
    void sessionEnded() override { m_brick.sessionEnded(); }

private:
    brick::VirtualBrick& m_brick;
    const world::World& m_world;
    const WorldWatch& m_watch;
    std::uint32_t m_seed;
};

} // namespace brickSim::run
