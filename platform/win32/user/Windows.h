#pragma once

// Window records: their handles, texts and procedures, and the sending of
// messages through a window's current procedure.

#include "platform/win32/kernel/Types.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace win32 {

inline constexpr int GWL_WNDPROC = -4;

// Creates a window record. widget (not owned) is the Qt widget that shows the
// window, or nullptr for a window without a face (utility windows, the
// application's own window). Close requests of the widget (its frame's close
// button, QWidget::close) are refused to Qt and arrive as WM_CLOSE through the
// window's current procedure instead. Procedure 0 is DefWindowProcA, which
// answers WM_CLOSE by hiding the widget and destroying the window.
HWND CreateWindowRecord(const std::string& className, const std::string& text, WNDPROC procedure,
                        QWidget* widget = nullptr);
// Destroys a window record: sends WM_DESTROY, then erases the record and
// sends the window-destroyed notice (the timers and the queued messages of
// the window go with it). From then on the id is dead: IsWindow is false and
// every message to it is dropped.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
QWidget* WindowWidget(HWND hwnd); // nullptr for a dead window or one without a face
std::string WindowClassName(HWND hwnd);
std::string GetWindowText(HWND hwnd);
BOOL SetWindowText(HWND hwnd, const std::string& text);

// GWL_WNDPROC only; any other index, or a dead window, gives 0.
LONG GetWindowLongA(HWND hwnd, int index);
// Returns the previous value; 0 for a dead window or an unknown index.
LONG SetWindowLongA(HWND hwnd, int index, LONG newValue);

// Calls procedure with the four arguments and returns its result. Procedure 0
// is DefWindowProcA; an id that is no live procedure is refused (0).
LRESULT CallWindowProcA(WNDPROC procedure, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The default handling: WM_CLOSE hides the widget and destroys the window,
// WM_QUERYENDSESSION answers TRUE (the session may end); everything else 0.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Through the window's current procedure, at once; 0 for a dead window.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The window-destroyed notice: handler is called with the handle of every
// window whose record is gone, after its WM_DESTROY, when the handle is dead
// already. Whoever keeps something per window (the queue, the timers)
// subscribes, for the life of the process; handlers are called in the order
// of subscription and must not throw.
using TWindowDestroyedHandler = std::function<void(HWND hwnd)>;
void SubscribeWindowDestroyed(TWindowDestroyedHandler handler);

namespace detail {

// The live windows that have a Qt widget, in the order of their creation.
std::vector<HWND> WindowsWithFace();

} // namespace detail

} // namespace win32
