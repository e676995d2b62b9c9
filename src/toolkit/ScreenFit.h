#pragma once
// Where a window goes on a screen: its wanted outer frame where that fits the
// screen's available area; otherwise moved in, and sized down only where the
// area is smaller than the frame, so its title bar and close button stay reachable.

#include <QRect>

namespace toolkit {

QRect fitIntoArea(const QRect& wanted, const QRect& area);

} // namespace toolkit
