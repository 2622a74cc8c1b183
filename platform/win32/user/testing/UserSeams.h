#pragma once

// The seams of the user part: the overrides, observers and teardowns that
// the tests set up the platform with. The user part defines them; only the
// part itself and the tests see this header (win32_testing), so the program
// cannot call them. Win32Testing.h is what the tests use of them.

#include "platform/win32/kernel/Types.h"

#include <functional>
#include <optional>
#include <string>

namespace win32 {

// ---- Windows, procedures, messages ----

// Destroys every window, in the order of creation; each gets WM_DESTROY, and
// a window that its handler creates is destroyed as well.
void DestroyAllWindows();
// Drops every queued message, a waiting quit message among them.
void ClearMessageQueue();
// True while the main loop (RunMessageLoop) runs.
bool MessageLoopRunning();
// Called with the id of every call that went to an id that is not (or no
// longer) a procedure, after the call was refused. An empty function (the
// start) observes nothing; one observer at a time.
void SetRefusedProcedureCallObserver(std::function<void(WNDPROC procedure)> observer);

// ---- Timers ----

// While set, SetTimer fails as when the system has no timer left.
void SetTimersExhausted(bool exhausted);
// Kills every timer of every window.
void KillAllTimers();

// ---- Screen, pointer, icons ----

// The primary screen and the virtual screen, in the desktop's coordinates.
struct TScreenLayout {
  RECT Primary;
  RECT Virtual;
};
// While set, the metrics describe layout instead of the desktop's screens;
// std::nullopt gives the desktop's screens back.
void SetScreenLayoutOverride(std::optional<TScreenLayout> layout);
// While set, GetCursorPos answers point instead of the pointer's position;
// point is in the desktop's coordinates, as the pointer device reports it,
// and is mapped as the real position is. std::nullopt gives the pointer's
// position back.
void SetCursorPosOverride(std::optional<POINT> point);
// Frees every icon image; every handle is dead from then on.
void DestroyAllIcons();

// ---- The notification area ----

// Called with the message of every request received, the refused ones too,
// before it is handled. An empty function (the start) observes nothing; one
// observer at a time.
void SetShellRequestObserver(std::function<void(DWORD message)> observer);
// Removes every icon, from the tray as well.
void ClearNotificationArea();
// Delivers a mouse message of the tray as the shell does when the user
// clicks icon (hWnd, uID): posts its callback message to hWnd with wParam
// uID and lParam mouseMessage; nothing for an icon without one.
void PostTrayCallback(HWND hWnd, UINT uID, UINT mouseMessage);
// The same for a click at point at (screen coordinates): GetCursorPos
// answers it while the callback is handled.
void PostTrayClick(HWND hWnd, UINT uID, UINT mouseMessage, POINT at);

} // namespace win32
