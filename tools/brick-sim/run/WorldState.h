#pragma once
// The world's part of the server's STATE JSON (docs/link-protocol.md): where the
// vehicle is, its wheels, what its sensors see, its trail, the bumper's hits and,
// on a track scene, the laps driven.

#include "world/World.h"

#include <QJsonObject>
#include <cstdint>

namespace brickSim::run {

QJsonObject worldState(const world::World& world, std::uint32_t seed, int bumperHits);

} // namespace brickSim::run
