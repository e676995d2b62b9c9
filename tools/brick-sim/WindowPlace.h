#pragma once
// Where the simulator window's outer frame goes: inside the screen's available
// area, and beside the window to keep clear of (Dravik's) where the area has
// room for it: right of it, else left, below or above, in the strip that holds
// the most of the wanted size without going below the minimum. Where no strip
// holds the minimum, it goes at its minimum width to the area's right edge,
// level with the other window: Dravik keeps its controls in its left part, so
// its right part is the one to cover. With nothing to avoid, the area's top
// right corner. Plain arithmetic, so a table can test it.

#include <QRect>
#include <QSize>

namespace brickSim {

QRect placeBeside(QSize wanted, QSize minimum, const QRect& avoid, const QRect& area);

} // namespace brickSim
