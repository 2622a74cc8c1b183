#pragma once

// Timers of windows, with expiry as WM_TIMER through the window's procedure.

#include "platform/win32/kernel/Types.h"

namespace win32 {

// Starts or restarts timer id of hwnd with a period of elapseMs (at least 1);
// the first expiry comes one full period after the call. Expiry arrives as
// WM_TIMER (wParam = id) through the window's procedure. Returns id, or 0
// when no timer is left (see SetTimersExhausted) or hwnd is dead.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// The number of live timers.
int ActiveTimerCount();

} // namespace win32
