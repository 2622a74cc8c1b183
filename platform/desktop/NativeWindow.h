#pragma once

#include <functional>

class QPoint;
class QWidget;

// What the window system says about a form's own window, beyond what Qt
// tells. On X11 (Qt's xcb platform) only; elsewhere every answer is the
// harmless one.
namespace desktop {

// Whether the window is really on the screen: shown, and not minimised as
// far as the window system tells. A window that is minimised as far as Qt
// knows is still on the screen where no window manager carried the minimise
// out (X11: it is still mapped), and may be on a Wayland compositor, which
// never says.
bool OnScreen(QWidget* widget);

// Makes the window's next mapping a normal one. Qt marks a window it
// minimises as iconic in its WM_HINTS and does not take the mark back when
// the window manager restores the window, so every later mapping (showing
// after hiding) would start minimised.
void ClearIconicStart(QWidget* widget);

// Whether the window manager has announced the frame of the window by
// _NET_FRAME_EXTENTS. One round trip to the X server; false elsewhere.
bool HasFrameExtents(QWidget* widget);

// Whether a window manager has taken the window in: it has set the window's
// WM_STATE to normal. A window mapped but not yet managed stands where it was
// asked for, frame or no frame. One round trip to the X server; true
// elsewhere.
bool ManagedByWindowManager(QWidget* widget);

// Asks for the window's client area to stand at client, on the desktop (in
// Qt's pixels), by a request of its own to the X server, which a window
// manager that sets no frame extents (i3) takes as the place of the client
// area, while Qt asks for it as the frame's. Qt hears of the move as of any
// other. Nothing happens off X11.
void MoveClientArea(QWidget* widget, const QPoint& client);

// Calls destroyed when another client (or the window manager) destroys the
// top-level window of widget; the call comes from Qt's event loop. A later
// call for the same widget replaces the earlier one; Forget ends the watch.
// widget must have its window (winId) already.
void WatchOutsideDestruction(QWidget* widget, std::function<void()> destroyed);
void ForgetOutsideDestruction(QWidget* widget);

} // namespace desktop
