#pragma once
// The world the virtual brick drives and senses: a two-wheeled vehicle on a
// scene, with walls and boxes as bodies. Deterministic on the brick's time:
// it moves only in advance(), one fixed step per brick unit, so the same
// calls at the same units give the same path, run after run. The wheels
// follow their motors with dynamics (Drive.h) unless the scene asks for the
// ideal vehicle (VehicleSetup::ideal).
//
// Outputs: 0 the left wheel, 2 the right wheel, 1 an auxiliary motor that
// only turns. Inputs: 0 a front bumper (a switch), 1 a light sensor at the
// front centre looking at the floor, 2 nothing. Each reads only as the
// program configured the input (sensorChanged).
//
// Thread-safe: the brick calls the Environment members with its own lock held;
// a view reads snapshot() and moves the vehicle from its own thread. Nothing
// here calls back into the brick.

#include "brick/Environment.h"
#include "world/Scene.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace world {

struct WorldOptions {
    std::uint32_t seed = 1;  // the light sensor's noise
};

struct BodyState {  // a box as it lies now
    Point centre;
    double angle = 0;
};

struct WorldSnapshot {
    brick::Units time = 0;   // the last unit advanced to
    Pose vehicle;
    double auxAngle = 0;     // output 1's shaft, radians, for drawing it turn
    std::array<brick::MotorState, brick::kMotorCount> motors{};
    std::array<double, 2> wheelSpeed{};  // left, right, m/s, signed (+ forward)
    std::array<bool, 2> wheelBlocked{};  // left, right: driven, but a solid holds the vehicle
    bool bumper = false;     // touching a wall or box now
    int floorLight = 0;      // brightness under the light sensor, 0 to 100
    Point lightSensor;       // where the light sensor looks
    std::vector<Point> trail;   // where the vehicle's centre has been, oldest first
    std::vector<Point> spotTrail;   // where the light sensor's spot has been, oldest first (or since, below)
    std::uint64_t spotFirst = 0;    // the number of spotTrail's first spot, counted from the trail's start
    std::uint64_t spotAdded = 0;    // spots since the trail's start (reset and place start it again)
    std::uint64_t trailEpoch = 0;   // which trail: one more each time one starts
    std::vector<BodyState> boxes;  // in the order of Scene::boxes
};

class World final : public brick::Environment {
public:
    explicit World(Scene scene, WorldOptions options = {});
    ~World() override;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // brick::Environment
    int light(int input, brick::Units time) override;
    bool contact(int input, brick::Units time) override;
    void motorChanged(int output, const brick::MotorState& state, brick::Units time) override;
    void sensorChanged(int input, int type, int mode, brick::Units time) override;
    void advance(brick::Units time) override;

    // For a view
    WorldSnapshot snapshot() const;
    enum class Trail { With, Without };
    WorldSnapshot snapshot(Trail trail) const;  // Without: no copy of the trail, for a check every unit
    // No centre trail; of the spot's trail only the spots numbered `spotsSeen` on, or all that
    // are kept when the trail is no longer `epoch`'s: a view takes only what is new.
    WorldSnapshot snapshotSince(std::uint64_t epoch, std::uint64_t spotsSeen) const;
    Scene scene() const;
    void loadScene(Scene scene);  // replaces the scene; the vehicle starts again at its start
    void reset();                 // vehicle and boxes back to the scene's start, trail cleared
    void place(const Pose& pose); // the user moved the vehicle (stays where the scene's solids allow)

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace world
