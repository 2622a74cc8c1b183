#pragma once

// What the sources of the user part share among themselves and nobody else
// includes: the hooks that destroying a window needs and the resets of the
// single parts.

#include "platform/win32/Types.h"

namespace win32::detail {

// Drops every queued message for hwnd (a window being destroyed).
void DropQueuedMessages(HWND hwnd);
// Kills every timer of hwnd (a window being destroyed).
void KillWindowTimers(HWND hwnd);

// Resets of the single parts, for ResetUserStateForTesting.
void ResetProcedureCountForTesting();
void ResetWindowsForTesting();
void ResetQueueForTesting();
void ResetTimersForTesting();
void ResetMetricsForTesting();
void ResetIconsForTesting();
void ResetShellForTesting();

} // namespace win32::detail
