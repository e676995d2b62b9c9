/*
 * Writes and reads the text forms of window frames, control lists and window ids. The list
 * functions build on the single-frame ones, joining frames with semicolons, so both share one
 * number format and one set of checks. The parsers take the whole text or nothing.
 */
#include "desktop/WindowFrame.h"

#include <QList>

namespace dravik {

namespace {
constexpr int kLimit = 1 << 20;  // far beyond any screen; keeps the sums below from overflowing
constexpr qsizetype kMostControls = 256;
}

QByteArray formatWindowFrame(const QRect& frame)
{
    return QByteArray::number(frame.x()) + ',' + QByteArray::number(frame.y()) + ',' +
           QByteArray::number(frame.width()) + ',' + QByteArray::number(frame.height());
}

std::optional<QRect> parseWindowFrame(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split(',');
    if (parts.size() != 4)
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        // Negative positions are valid, as on a screen left of the main one; "-1280,0,800,600"
        // passes.
        if (!ok || v[i] < -kLimit || v[i] > kLimit)
            return std::nullopt;
    }
    // A size must be at least 1 by 1; "10,20,0,200" is refused.
    if (v[2] <= 0 || v[3] <= 0)
        return std::nullopt;
    return QRect(v[0], v[1], v[2], v[3]);
}

std::optional<quint64> parseWindowId(const QByteArray& text)
{
    bool ok = false;
    const quint64 id = text.toULongLong(&ok);
    if (!ok || id == 0)
        return std::nullopt;
    return id;
}

QByteArray formatWindowControls(const QList<QRect>& controls)
{
    QList<QByteArray> parts;
    for (const QRect& r : controls)
        parts << formatWindowFrame(r);
    return parts.join(';');
}

QList<QRect> parseWindowControls(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split(';');
    // 256 entries are still accepted, 257 give an empty list.
    if (text.isEmpty() || parts.size() > kMostControls)
        return {};
    QList<QRect> controls;
    for (const QByteArray& part : parts) {
        // One faulty entry discards the list, since a partial one would leave a control
        // unaccounted for.
        const auto r = parseWindowFrame(part);
        if (!r)
            return {};
        controls << *r;
    }
    return controls;
}

} // namespace dravik
