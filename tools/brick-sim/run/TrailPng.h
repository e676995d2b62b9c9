#pragma once
// The picture of TrailPicture.h as a PNG, `pixelsPerMetre` to the metre (Qt Gui; no display needed).

#include "TrailPicture.h"

namespace brickSim::run {

QByteArray trailPng(const world::Scene& scene, const world::WorldSnapshot& now, double pixelsPerMetre = 400);

} // namespace brickSim::run
