/*
 * Sets the property directly over Qt's own xcb connection, replacing any earlier value.
 */
#include "StayAbove.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

namespace brickSim {

void stayAbove(QWidget& window, quint64 otherWindow)
{
    // X11 window ids have 32 bits; the cast below would cut a larger number down to some other id.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || otherWindow > 0xFFFFFFFFu)
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto other = static_cast<xcb_window_t>(otherWindow);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                        XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &other);
    // xcb buffers requests, so without this the change could wait unsent.
    xcb_flush(connection);
}

} // namespace brickSim
