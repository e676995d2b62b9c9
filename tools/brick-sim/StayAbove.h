#pragma once
// Keeps a window above another program's window (X11: WM_TRANSIENT_FOR), as a tool
// window of that program: window managers then never bury it under the other when
// the other is clicked. Qt sets the hint only for its own dialogs and tools, and only
// towards its own windows. Elsewhere than on X11 it does nothing.

#include <QtGlobal>

class QWidget;

namespace brickSim {

void stayAbove(QWidget& window, quint64 otherWindow);

} // namespace brickSim
