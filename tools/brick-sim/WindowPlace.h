#pragma once
// Where the simulator window's outer frame goes: inside the screen's available
// area, and beside the window to keep clear of (Dravik's) where the area has
// room for it: right of it, else left, below or above, in the strip that holds
// the most of the wanted size without going below the minimum.
//
// Where no strip holds the minimum, it takes the free part of the area that
// covers none of that window's controls (Dravik leaves a large part right of
// its group boxes empty), the part that holds the most of the wanted size, even
// below the minimum: a control is never covered. Without a list of controls it
// goes at its minimum width to the area's right edge, level with the other
// window. With nothing to avoid, the area's top right corner. Plain arithmetic,
// so a table can test it.

#include <QList>
#include <QRect>
#include <QSize>

namespace brickSim {

// `controls`: the other window's controls in screen coordinates (empty: not known).
QRect placeBeside(QSize wanted, QSize minimum, const QRect& avoid, const QRect& area,
                  const QList<QRect>& controls = {});

// The largest rectangles of `area` that meet none of `blocked`, each as wide or as tall as it can be.
QList<QRect> freeRects(const QRect& area, const QList<QRect>& blocked);

inline constexpr int kControlGap = 6;  // px kept free round each control

} // namespace brickSim
