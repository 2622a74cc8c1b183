#pragma once

#include <functional>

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

// Calls destroyed when another client (or the window manager) destroys the
// top-level window of widget; the call comes from Qt's event loop. A later
// call for the same widget replaces the earlier one; Forget ends the watch.
// widget must have its window (winId) already.
void WatchOutsideDestruction(QWidget* widget, std::function<void()> destroyed);
void ForgetOutsideDestruction(QWidget* widget);

} // namespace desktop
