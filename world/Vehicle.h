#pragma once
// The default vehicle: its size, its wheels and its sensors, and how a wheel's
// speed follows its motor. Calibrated so that the built-in programs do what
// their captions say at the default power 3 (docs/world.md).
//
// Vehicle frame: x forward, y to the left, origin midway between the wheels,
// which is also the body's centre and the point it turns about.

#include "brick/Environment.h"

#include <array>

namespace world {

namespace vehicle {

constexpr double kLength = 0.20;      // body, front to back, m
constexpr double kWidth = 0.18;       // body, wheels included, m
// Wheel centre to wheel centre. At power 3 (0.12 m/s) a turn on the spot of
// 110 units ("QUADRAT") then turns 90 degrees: 2 * 0.12 * 1.1 / kTrack = pi / 2.
constexpr double kTrack = 0.168;
constexpr double kLightAhead = 0.10;  // light sensor: on the centre line, at the front edge
constexpr double kLightSpot = 0.012;  // radius of the floor patch it sees
constexpr double kBumperDepth = 0.012;  // how far the bumper reaches beyond the front
constexpr double kBumperInset = 0.002;  // how far its ends stay within the body's sides
constexpr double kFloatTime = 0.3;    // s: a floating wheel loses 1/e of its speed in this time
constexpr double kAuxTurnsPerSecond = 1.0;  // output 1's shaft at power 7

// The vehicle with dynamics (VehicleSetup::ideal false), see docs/world.md.
constexpr double kMass = 0.29;        // kg, the body with its motors and brick
// s: a free wheel's speed follows its motor with this time constant (start,
// stop and reverse alike), as small geared motors do (about 50 to 100 ms).
constexpr double kMotorLag = 0.08;
// The body's moment of inertia over that of an even slab of its size and mass.
constexpr double kTurnInertia = 1.5;
constexpr double kGrip = 0.8;         // friction coefficient of the tyres on the floor, both ways
constexpr double kGravity = 9.81;
// A wheel whose motor is on is blocked when it turns slower than this share of
// its speed while the vehicle touches a solid.
constexpr double kBlockedShare = 0.3;

// Wheel speed in m/s for each power, kMinPower to kMaxPower; a motor that is on never stands still.
constexpr std::array<double, brick::kMaxPower - brick::kMinPower + 1> kSpeedCurve = {0.05, 0.07, 0.095, 0.12, 0.14, 0.16, 0.175, 0.19};

// The power held to 0..7, and its speed.
double speedFor(int power);

// A wheel's signed target speed (+ forward) with its motor in `state`: the
// curve's speed when on, 0 when off; `factor` scales it (battery, mismatch).
double targetSpeed(const brick::MotorState& state, double factor);

// A wheel's signed speed (+ forward) after dt seconds with its motor in `state`,
// from `speed`: on drives at the curve's speed at once, brake stops at once,
// off without brake (float) coasts down.
double nextWheelSpeed(double speed, const brick::MotorState& state, double dt);

} // namespace vehicle

} // namespace world
