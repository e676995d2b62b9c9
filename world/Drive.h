#pragma once
// How the two wheels move the vehicle's body in Box2D, when the vehicle is not
// ideal. Each wheel's motor pushes the body at the wheel with a force that
// falls as the wheel nears its motor's speed (as a small DC motor's torque
// does), so a free wheel follows its motor with the time constant
// vehicle::kMotorLag; braking shorts the motor (the same force towards 0),
// floating leaves only rolling friction. No force exceeds the tyre's grip,
// forward or sideways: the wheels hold the body against sliding sideways
// unless a solid pushes harder. A wheel held by a wall stops, and is reported
// blocked while its motor still drives.

#include "brick/Environment.h"
#include "world/Scene.h"

#include <array>

class b2Body;

namespace world {

class Drive final {
public:
    explicit Drive(const VehicleSetup& setup);

    // Before a Box2D step of dt: the wheels' forces on the body. Outputs: left, right.
    void push(b2Body& body, const brick::MotorState& left, const brick::MotorState& right, double dt);
    // After the step: each wheel's speed over the floor, and whether a solid blocks it.
    void observe(const b2Body& body, bool touchingSolid);

    std::array<double, 2> speed() const { return m_speed; }  // left, right, m/s, + forward
    std::array<bool, 2> blocked() const { return m_blocked; }
    void stop();  // the body was placed anew: wheels at rest

private:
    std::array<double, 2> m_factor{};  // left, right: battery and mismatch
    std::array<double, 2> m_target{};
    std::array<bool, 2> m_on{};
    std::array<double, 2> m_speed{};
    std::array<bool, 2> m_blocked{};
};

} // namespace world
