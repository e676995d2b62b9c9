#pragma once
// The floor's patches painted as the world's view and the scene editor both show them.

#include "ViewMapping.h"
#include "world/Scene.h"

#include <QPainter>
#include <vector>

namespace brickSim::look {

// Later patches over earlier ones; a band as a stroke of its width, rounded where it ends.
void paintPatches(QPainter& p, const ViewMapping& m, const std::vector<world::Patch>& patches);

} // namespace brickSim::look
