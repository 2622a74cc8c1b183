#pragma once

// What the sources of the user part share among themselves and nobody else
// includes: the hooks that destroying a window needs.

#include "platform/win32/Types.h"

namespace win32::detail {

// Drops every queued message for hwnd (a window being destroyed).
void DropQueuedMessages(HWND hwnd);
// Kills every timer of hwnd (a window being destroyed).
void KillWindowTimers(HWND hwnd);

} // namespace win32::detail
