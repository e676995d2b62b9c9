#pragma once
// The world around the brick: what its three sensor inputs read and what its
// three motor outputs do. Called by the brick with its own lock held, from the
// brick's thread or a caller's: implementations must be quick and must not call
// back into the brick.

#include "brick/Clock.h"
#include "brick/core/Config.h"

namespace brick {

constexpr int kMotorCount = core::kMotorCount;
constexpr int kSensorCount = core::kSensorCount;
constexpr int kMinPower = core::kMinPower;
constexpr int kMaxPower = core::kMaxPower;

struct MotorState {
    bool on = false;
    bool forward = true;
    bool brake = true;   // off with brake (the only way this brick switches off)
    int power = 3;       // kMinPower to kMaxPower; starts where the window's power field starts
    bool byTask = false; // a running task switched it on (else an immediate command did)
    bool operator==(const MotorState&) const = default;
};

class Environment {
public:
    virtual ~Environment() = default;
    // Brightness seen by the input, 0 (dark) to 100 (bright).
    virtual int light(int input, Units time) = 0;
    // Whether the input's contact is pressed.
    virtual bool contact(int input, Units time) = 0;
    // An output changed (direction, on/off, power or owner).
    virtual void motorChanged(int output, const MotorState& state, Units time) = 0;
    // An input was configured (SensorType, SensorMode); a world that models real
    // sensors needs to know whether, say, a light sensor is powered.
    virtual void sensorChanged(int /*input*/, int /*type*/, int /*mode*/, Units /*time*/) {}
    // The brick's time has moved on to `time` (once per unit, in order, before the
    // tasks due at `time` run): a world moves its bodies through the unit just ended.
    virtual void advance(Units /*time*/) {}
};

// No obstacle, bright floor, motors go nowhere.
class QuietEnvironment final : public Environment {
public:
    int light(int, Units) override { return 100; }
    bool contact(int, Units) override { return false; }
    void motorChanged(int, const MotorState&, Units) override {}
};

} // namespace brick
