#pragma once
// The brick core behind the link's seam: calls, the brake, the end of a
// session, the state snapshot, and the core's pending events passed on to
// the session. The world (motors, sensors, buzzer) is the Ports it is given.

#include "../link/BrickPort.h"
#include "../link/Session.h"
#include "brick/core/Core.h"

namespace fw {

class CoreBrick final : public BrickPort {
public:
    CoreBrick(brick::core::State& state, brick::core::Ports& ports) : m_s(state), m_ports(ports) {}

    void call(uint8_t dispId, uint8_t callKind, const WireValue* args, uint8_t count, CallReply& reply) override;
    void brakeImmediateMotors() override;
    void sessionEnded() override;
    void snapshot(StateSnapshot& s) override;

    // Takes every pending event of the core; those the session takes go out as EVENT frames.
    void passEvents(Session& session, uint32_t nowMs);

private:
    brick::core::State& m_s;
    brick::core::Ports& m_ports;
};

} // namespace fw
