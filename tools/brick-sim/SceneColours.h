#pragma once
// How the floor and its solids look, alike in the world's view and the scene editor.

#include <QColor>

#include <algorithm>

namespace brickSim::look {

inline const QColor kStart(20, 120, 60);
inline const QColor kWall(95, 70, 50);
inline const QColor kBox(205, 150, 70);
inline const QColor kOutside(58, 66, 84);  // beyond the floor: not to be taken for a dark patch
inline const QColor kGrid(0, 0, 0, 28);

// A brightness of 0 (dark) to 100 (bright) as the grey the floor shows.
inline QColor floorGrey(int brightness)
{
    const int v = 25 + std::clamp(brightness, 0, 100) * 225 / 100;
    return QColor(v, v, v);
}

} // namespace brickSim::look
