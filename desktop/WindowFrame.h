#pragma once
// Where Dravik's window lies, for the programs it starts: a brick server started
// on demand opens its own window beside it rather than over it. Dravik puts its
// window's outer frame (logical pixels, "x,y,width,height") in its environment
// once it is shown; a started program inherits it.

#include <QByteArray>
#include <QList>
#include <QRect>

#include <optional>

namespace dravik {

inline constexpr char kWindowFrameVariable[] = "DRAVIK_WINDOW_FRAME";

QByteArray formatWindowFrame(const QRect& frame);
// The frame from its text; nothing for text that is not four whole numbers with a
// positive width and height (the variable is outside input: anything else is ignored).
std::optional<QRect> parseWindowFrame(const QByteArray& text);

// Where its controls lie inside that window, relative to its client area's top left
// ("x,y,width,height;x,y,width,height..."): a program's window may cover the window's
// empty part, never a control. Faulty text gives an empty list (the variable is outside
// input); so does a list longer than any window holds.
inline constexpr char kWindowControlsVariable[] = "DRAVIK_WINDOW_CONTROLS";

QByteArray formatWindowControls(const QList<QRect>& controls);
QList<QRect> parseWindowControls(const QByteArray& text);

// The window system's id of that window (X11: the client window), so a program's window
// placed over its empty part can stay above it. Nothing for text that is not a whole
// number above 0.
inline constexpr char kWindowIdVariable[] = "DRAVIK_WINDOW_ID";

std::optional<quint64> parseWindowId(const QByteArray& text);

} // namespace dravik
