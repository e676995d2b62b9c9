#include "toolkit/ScreenFit.h"

#include <algorithm>

namespace toolkit {

namespace {
// One axis: the wanted start and length, within [areaStart, areaStart + areaLength).
void fitAxis(int& start, int& length, int areaStart, int areaLength)
{
    length = std::min(length, areaLength);
    start = std::clamp(start, areaStart, areaStart + areaLength - length);
}
} // namespace

QRect fitIntoArea(const QRect& wanted, const QRect& area)
{
    if (area.isEmpty())
        return wanted;
    int x = wanted.x(), y = wanted.y(), w = wanted.width(), h = wanted.height();
    fitAxis(x, w, area.x(), area.width());
    fitAxis(y, h, area.y(), area.height());
    return QRect(x, y, w, h);
}

} // namespace toolkit
