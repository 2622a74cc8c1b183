#pragma once

// The thread's message queue and the loop on Qt's event loop.

#include "platform/win32/kernel/Types.h"

namespace win32 {

// Queued; delivered by whatever loop runs (the main loop, a menu's, a message
// box's). FALSE for a dead window and for hwnd 0.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Posts WM_QUIT with exitCode, in order behind what was posted before. The
// main loop ends when it fetches it and dispatches nothing posted behind it;
// that waits for the next loop or ProcessPendingMessages. While no main loop
// runs, the quit message waits in the queue.
void PostQuitMessage(int exitCode);

// Dispatches every message that waits, Qt's own pending events included, until
// none is left. A WM_QUIT met on the way is taken out of the queue and
// reported by the result true; if the main loop runs, it then ends as soon as
// control returns to it.
bool ProcessPendingMessages();

namespace detail {

// Posts a message as PostMessageA does that, while it is dispatched, makes
// GetCursorPos answer cursor (a tray callback carries the point of the click).
BOOL PostMessageWithCursor(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, POINT cursor);

// The queue's part of RunMessageLoop: runs the main loop on Qt's event loop
// until it fetches WM_QUIT and returns its exit code. Refuses (rtl::Exception)
// to run when the main loop runs already or there is no application object.
int RunMainLoop();

} // namespace detail

} // namespace win32
