#pragma once

// What the sources of the user part share among themselves and nobody else
// includes: the handle counter, the hooks that destroying a window needs, and
// the guard around every dispatch that starts in Qt's event loop.

#include "platform/win32/Types.h"

#include <functional>
#include <optional>
#include <vector>

namespace win32::detail {

// Hands out 32-bit handle ids from a counter that only moves on, so that an
// id is not given again for about four billion allocations and a stale id
// reaches nothing. It skips 0 and any id that isTaken reports as live.
class THandleCounter {
public:
  explicit THandleCounter(std::uint32_t first) : FLast(first - 1) {}

  template <class TIsTaken>
  std::uint32_t Next(TIsTaken isTaken) {
    do {
      ++FLast;
    } while (FLast == 0 || isTaken(FLast));
    return FLast;
  }

private:
  std::uint32_t FLast;
};

// The live windows that have a Qt widget, in the order of their creation.
std::vector<HWND> WindowsWithFace();

// Posts a message that, while it is dispatched, makes GetCursorPos answer
// cursor (a tray callback carries the point of the click); as PostMessageA.
BOOL PostMessageWithCursor(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, POINT cursor);
// The cursor position of the message being dispatched, if it has one.
std::optional<POINT>& DispatchCursor();

// Screen coordinates (origin at the primary display's top-left corner) of a
// point on the desktop, as Qt names it.
POINT ScreenPointOf(int desktopX, int desktopY);

// Drops every queued message for hwnd (a window being destroyed).
void DropQueuedMessages(HWND hwnd);
// Kills every timer of hwnd (a window being destroyed).
void KillWindowTimers(HWND hwnd);

// Runs work, which dispatches window messages, where Qt's event loop called
// in (a posted wake-up, a timer, a close event, the session manager). An
// exception must not unwind through Qt's event loop: one that escapes work is
// handed to the handler of SetDispatchExceptionHandler, or ends the program
// with its message when none is set.
void GuardedDispatch(const std::function<void()>& work);

// Resets of the single parts, for ResetUserStateForTesting.
void ResetProcedureCountForTesting();
void ResetWindowsForTesting();
void ResetQueueForTesting();
void ResetTimersForTesting();
void ResetMetricsForTesting();
void ResetIconsForTesting();
void ResetShellForTesting();

} // namespace win32::detail
