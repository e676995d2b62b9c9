/*
 * Turns motor states into forces on a Box2D body and reads back what the wheels did. For each step
 * push comes first, then the Box2D step, then observe, because observe judges the wheels by the
 * on-flags and target speeds that push stored. Speeds and blocked flags keep their last values
 * until the next observe or stop.
 */
#include "world/Drive.h"

#include "world/Vehicle.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace world {

namespace {

constexpr double kRest = 0.001;  // m/s: an undriven wheel slower than this is held by its gears

// The wheels' points in the body's frame: left, right.
constexpr float kSide[2] = {float(vehicle::kTrack / 2), -float(vehicle::kTrack / 2)};

// Takes the body's velocity at the wheel's own point, so turning counts too: on the spot, the two
// wheels read opposite speeds.
double along(const b2Body& body, int wheel)
{
    const b2Vec2 at = body.GetWorldPoint(b2Vec2(0, kSide[wheel]));
    return b2Dot(body.GetLinearVelocityFromWorldPoint(at), body.GetWorldVector(b2Vec2(1, 0)));
}

} // namespace

Drive::Drive(const VehicleSetup& setup)
{
    // std::clamp lets NaN through, so a value that is not finite is replaced by its default first.
    const double battery = std::isfinite(setup.battery) ? std::clamp(setup.battery, 0.0, 1.0) : 1.0;
    const double mismatch = std::isfinite(setup.mismatch) ? std::clamp(setup.mismatch, -0.5, 0.5) : 0.0;
    // The mismatch is split evenly about the battery's share: 0.02 on a full battery gives 0.99
    // left and 1.01 right.
    m_factor = {battery * (1 - mismatch / 2), battery * (1 + mismatch / 2)};
}

void Drive::push(b2Body& body, const brick::MotorState& left, const brick::MotorState& right, double dt)
{
    const double mass = body.GetMass();
    const double wheelMass = mass / 2;
    const double slope = wheelMass / vehicle::kMotorLag;  // N per m/s the wheel lags its motor  // N per m/s the wheel lags its motor
    const double grip = vehicle::kGrip * wheelMass * vehicle::kGravity;
    const b2Vec2 forward = body.GetWorldVector(b2Vec2(1, 0));
    const brick::MotorState* motor[2] = {&left, &right};

    bool resting = true;
    double force[2] = {};
    for (int i = 0; i < 2; ++i) {
        const brick::MotorState& m = *motor[i];
        const double u = along(body, i);
        m_on[std::size_t(i)] = m.on;
        m_target[std::size_t(i)] = vehicle::targetSpeed(m, m_factor[std::size_t(i)]);
        if (m.on || m.brake)
            force[i] = slope * (m_target[std::size_t(i)] - u);
        else
            force[i] = -wheelMass / vehicle::kFloatTime * u;
        resting = resting && !m.on && std::abs(u) < kRest;
        force[i] = std::clamp(force[i], -grip, grip);
    }
    const b2Vec2 side = body.GetWorldVector(b2Vec2(0, 1));
    const double sideways = b2Dot(body.GetLinearVelocity(), side);
    // Small leftovers are set to zero and no force is applied, so a vehicle with both motors off
    // comes to a full stop instead of creeping.
    if (resting && std::abs(sideways) < kRest) {
        body.SetLinearVelocity(b2Vec2(0, 0));
        body.SetAngularVelocity(0);
        return;
    }
    for (int i = 0; i < 2; ++i)
        body.ApplyForce(float(force[i]) * forward, body.GetWorldPoint(b2Vec2(0, kSide[i])), true);
    // Sideways the tyres cancel the slide within their grip.
    const double most = vehicle::kGrip * mass * vehicle::kGravity * dt;
    // -mass * sideways would end the slide within this step; the cap, grip force times dt, lets a
    // hard sideways push still move the body.
    const double impulse = std::clamp(-mass * sideways, -most, most);
    body.ApplyLinearImpulseToCenter(float(impulse) * side, true);
}

void Drive::observe(const b2Body& body, bool touchingSolid)
{
    for (int i = 0; i < 2; ++i) {
        const std::size_t k = std::size_t(i);
        m_speed[k] = along(body, i);
        if (!m_on[k] && std::abs(m_speed[k]) < kRest)
            m_speed[k] = 0;
        // In reverse the sign is turned, so a target of -0.4 with a speed of -0.1 gives 0.1 ahead,
        // compared with a share of 0.4.
        const double ahead = m_target[k] < 0 ? -m_speed[k] : m_speed[k];  // along its motor's way
        m_blocked[k] = m_on[k] && touchingSolid && ahead < vehicle::kBlockedShare * std::abs(m_target[k]);
    }
}

void Drive::stop()
{
    m_speed = {};
    m_blocked = {};
}

} // namespace world
