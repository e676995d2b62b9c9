#pragma once
// A scene: the floor the vehicle drives on, seen from above. Plain data, loaded
// from a small JSON file (docs/world.md) and written back to one (SceneWriter.h);
// immutable once loaded into a world.
//
// Coordinates: metres, x to the right, y up, origin at the floor's lower left
// corner; angles in radians, counter-clockwise, 0 along +x.

#include <QString>
#include <vector>

namespace world {

constexpr double kMinFloorSize = 0.3;  // metres; a floor's width and height are at least this

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Pose {
    double x = 0;
    double y = 0;
    double heading = 0;  // direction the vehicle faces
    bool operator==(const Pose&) const = default;
};

// An area of the floor with its own brightness. Later patches lie on top of
// earlier ones; where none lies, the floor's own brightness shows.
struct Patch {
    enum class Shape { Polygon, Band };
    Shape shape = Shape::Polygon;
    std::vector<Point> points;  // Polygon: its corners; Band: the centre line
    bool closed = true;         // Band: the centre line returns to its first point
    double width = 0;           // Band: full width
    int brightness = 0;         // 0 dark to 100 bright
    bool operator==(const Patch&) const = default;
};

// A rectangular solid: a wall (never moves) or a box (the vehicle can push it
// only if `movable`).
struct Block {
    Point centre;
    double width = 0;   // along the block's own x axis
    double height = 0;
    double angle = 0;
    bool movable = false;
    bool operator==(const Block&) const = default;
};

// How the vehicle's wheels behave; a scene file's "vehicle" object.
struct VehicleSetup {
    bool ideal = false;   // wheels at their speed at once, no slip, no force limit: the figures exactly
    double mismatch = 0;  // the right wheel's speed over the left's, minus 1 (0.02: 2 % faster)
    double battery = 1;   // the battery's voltage as a share of a fresh one's; the wheels' speeds follow it
    bool operator==(const VehicleSetup&) const = default;
};

struct Scene {
    QString name;              // shown to the user
    QString description;       // one German sentence
    double width = 2;          // the floor's size
    double height = 2;
    int floorBrightness = 80;  // 0 dark to 100 bright
    std::vector<Patch> patches;
    std::vector<Block> walls;
    std::vector<Block> boxes;
    Pose start;                // where the vehicle stands after loading and reset
    VehicleSetup vehicle;
    bool operator==(const Scene&) const = default;
};

} // namespace world
