#include "WindowPlace.h"

#include <algorithm>
#include <array>

namespace brickSim {

namespace {
enum class Side { Right, Left, Below, Above };

// The part of the area on one side of `avoid`.
QRect strip(Side side, const QRect& avoid, const QRect& area)
{
    switch (side) {
    case Side::Right: return QRect(QPoint(avoid.right() + 1, area.top()), area.bottomRight());
    case Side::Left: return QRect(area.topLeft(), QPoint(avoid.left() - 1, area.bottom()));
    case Side::Below: return QRect(QPoint(area.left(), avoid.bottom() + 1), area.bottomRight());
    case Side::Above: return QRect(area.topLeft(), QPoint(area.right(), avoid.top() - 1));
    }
    return {};
}

// The window in that strip, next to `avoid` and level with it where the strip lets it be.
QRect inStrip(Side side, QSize size, const QRect& avoid, const QRect& s)
{
    const int x = std::clamp(avoid.left(), s.left(), s.right() + 1 - size.width());
    const int y = std::clamp(avoid.top(), s.top(), s.bottom() + 1 - size.height());
    switch (side) {
    case Side::Right: return QRect(QPoint(s.left(), y), size);
    case Side::Left: return QRect(QPoint(s.right() + 1 - size.width(), y), size);
    case Side::Below: return QRect(QPoint(x, s.top()), size);
    case Side::Above: return QRect(QPoint(x, s.bottom() + 1 - size.height()), size);
    }
    return {};
}

qint64 areaOf(QSize s) { return qint64(s.width()) * s.height(); }
} // namespace

QRect placeBeside(QSize wanted, QSize minimum, const QRect& avoid, const QRect& area)
{
    if (area.isEmpty())
        return QRect(QPoint(0, 0), wanted);
    const QSize size = wanted.boundedTo(area.size());
    const QSize least = minimum.boundedTo(size);
    QRect best;
    if (avoid.intersects(area)) {
        for (Side side : std::array{Side::Right, Side::Left, Side::Below, Side::Above}) {
            const QRect s = strip(side, avoid, area);
            const QSize here = size.boundedTo(s.size());
            if (s.isEmpty() || here.width() < least.width() || here.height() < least.height())
                continue;
            if (best.isNull() || areaOf(here) > areaOf(best.size()))
                best = inStrip(side, here, avoid, s);
            if (here == size)
                break;  // the whole window fits: the first side in order wins
        }
    }
    if (!best.isNull())
        return best;
    if (!avoid.intersects(area))
        return QRect(QPoint(area.right() + 1 - size.width(), area.top()), size);
    const QSize narrow(least.width(), size.height());
    return QRect(QPoint(area.right() + 1 - narrow.width(),
                        std::clamp(avoid.top(), area.top(), area.bottom() + 1 - narrow.height())),
                 narrow);
}

} // namespace brickSim
