#pragma once

// Timers of windows, with expiry as WM_TIMER through the window's procedure.

#include "platform/win32/kernel/Types.h"

namespace win32 {

// Starts or restarts timer id of hwnd with a period of elapseMs (at least 1).
// A period that divides a second ticks on the wall clock's grid: just after
// each moment where the wall clock stands on a whole multiple of it, the
// first one at most a period after the call, and it stays there when the
// wall clock is set. Any other period has its first expiry one full period
// after the call, and the next ones a period apart. Expiry arrives as
// WM_TIMER (wParam = id) through the window's procedure. Returns id, or 0
// when no timer is left or hwnd is dead.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// The number of live timers.
int ActiveTimerCount();

} // namespace win32
