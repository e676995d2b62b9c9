#pragma once
// What a scene must hold to before a world is built on it, beyond each value's
// own range: how many bodies it may have (so that one unit's step stays cheap,
// docs/world.md "Limits"), solids that do not overlap where the physics would
// fight them apart, and a start where the vehicle can stand.
//
// The scene reader refuses a file that breaks one of these; a scene made in
// code may be checked the same way before it is handed to a World.

#include "common/Result.h"
#include "world/Scene.h"

#include <QString>

namespace world {

constexpr int kMaxSceneWalls = 1000;
constexpr int kMaxSceneBoxes = 1000;
constexpr int kMaxMovableBoxes = 200;  // each one can push others: the step's cost grows with them
constexpr int kMaxScenePatches = 1000;
constexpr int kMaxScenePoints = 20000;  // all patches together: a reading stays cheap
constexpr double kOverlapTolerance = 0.001;  // m: solids that only touch do not overlap

// Whether the scene's bodies and its start are sound; else the first fault, in
// German, naming the bodies as the file does ("walls[2]", "boxes[0]").
//  - a movable box must lie on the floor and clear of every other solid;
//  - a fixed solid (wall or fixed box) may join others, but not lie wholly within one;
//  - the vehicle at the start must lie on the floor, and its centre in no solid
//    (a start that only grazes a solid is moved to the nearest free spot).
dravik::Result<> checkScene(const Scene& scene);

} // namespace world
