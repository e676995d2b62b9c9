/*
 * Maps a motor's state to a wheel speed without keeping any state: the caller passes the last
 * speed in and stores the new one.
 */
#include "world/Vehicle.h"

#include <algorithm>
#include <cmath>

namespace world::vehicle {

double speedFor(int power)
{
    return kSpeedCurve[static_cast<std::size_t>(std::clamp(power, brick::kMinPower, brick::kMaxPower) - brick::kMinPower)];
}

double targetSpeed(const brick::MotorState& state, double factor)
{
    if (!state.on)
        return 0;
    return (state.forward ? 1 : -1) * speedFor(state.power) * factor;
}

double nextWheelSpeed(double speed, const brick::MotorState& state, double dt)
{
    if (state.on)
        return state.forward ? speedFor(state.power) : -speedFor(state.power);
    if (state.brake)
        return 0;
    // Exponential, so two steps of dt slow the wheel as much as one of 2 * dt.
    const double coasting = speed * std::exp(-dt / kFloatTime);
    return std::abs(coasting) < 0.001 ? 0 : coasting;  // rolling friction ends it
}

} // namespace world::vehicle
