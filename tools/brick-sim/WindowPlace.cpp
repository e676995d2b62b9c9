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

// In a free part: at its right edge (Dravik's controls are on its left), level with `avoid` where it can be.
QRect inFreePart(QSize size, const QRect& avoid, const QRect& part)
{
    const QSize here = size.boundedTo(part.size());
    const int y = std::clamp(avoid.top(), part.top(), part.bottom() + 1 - here.height());
    return QRect(QPoint(part.right() + 1 - here.width(), y), here);
}
} // namespace

QList<QRect> freeRects(const QRect& area, const QList<QRect>& blocked)
{
    // Every maximal free rectangle has each edge on the area's edge or next to a blocked one.
    QList<int> lefts{area.left()}, rights{area.right()}, tops{area.top()}, bottoms{area.bottom()};
    for (const QRect& b : blocked) {
        lefts << b.right() + 1;
        rights << b.left() - 1;
        tops << b.bottom() + 1;
        bottoms << b.top() - 1;
    }
    QList<QRect> found;
    for (int l : lefts)
        for (int r : rights)
            for (int t : tops)
                for (int b : bottoms) {
                    if (l < area.left() || r > area.right() || t < area.top() || b > area.bottom() || r < l || b < t)
                        continue;
                    const QRect c(QPoint(l, t), QPoint(r, b));
                    if (std::none_of(blocked.begin(), blocked.end(), [&](const QRect& x) { return x.intersects(c); }))
                        found << c;
                }
    // Keep only those no other one holds.
    QList<QRect> maximal;
    for (qsizetype i = 0; i < found.size(); ++i) {
        bool held = false;
        for (qsizetype j = 0; j < found.size() && !held; ++j)
            held = j != i && found[j].contains(found[i]) && (found[j] != found[i] || j < i);
        if (!held)
            maximal << found[i];
    }
    return maximal;
}

QRect placeBeside(QSize wanted, QSize minimum, const QRect& avoid, const QRect& area, const QList<QRect>& controls)
{
    if (area.isEmpty())
        return QRect(QPoint(0, 0), wanted);
    const QSize size = wanted.boundedTo(area.size());
    const QSize least = minimum.boundedTo(size);
    if (!avoid.intersects(area))
        return QRect(QPoint(area.right() + 1 - size.width(), area.top()), size);
    QRect best;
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
    if (!best.isNull())
        return best;
    if (controls.isEmpty()) {
        const QSize narrow(least.width(), size.height());
        return QRect(QPoint(area.right() + 1 - narrow.width(),
                            std::clamp(avoid.top(), area.top(), area.bottom() + 1 - narrow.height())),
                     narrow);
    }
    QList<QRect> blocked;
    for (const QRect& c : controls)
        blocked << c.adjusted(-kControlGap, -kControlGap, kControlGap, kControlGap);
    // The free part that holds the most of the wanted size; one that holds the least size before any that does not.
    QRect bestPart;
    const auto score = [&](const QRect& part) {
        const QSize here = size.boundedTo(part.size());
        const bool fits = here.width() >= least.width() && here.height() >= least.height();
        return std::pair(fits, areaOf(here));
    };
    for (const QRect& part : freeRects(area, blocked))
        if (bestPart.isNull() || score(part) > score(bestPart))
            bestPart = part;
    if (bestPart.isNull())
        return QRect(QPoint(area.right() + 1 - least.width(), area.top()), least);  // controls everywhere
    return inFreePart(size, avoid, bestPart);
}

} // namespace brickSim
