#pragma once

// What the tests of the user part use to set the platform up and to read
// what it did. It is built into the library win32_testing, which the tests
// link and the program does not.

#include "platform/win32/kernel/Types.h"
#include "platform/win32/user/testing/UserSeams.h"

#include <optional>
#include <string>

namespace win32 {

// Puts the user part back to its start: destroys every window (each gets
// WM_DESTROY), empties the queue, kills every timer, frees every icon image,
// empties the notification area and clears every test setting and count.
// Registered procedures stay; they belong to whoever made them.
void ResetUserStateForTesting();

// While set, SetTimer fails as when the system has no timer left.
void SetTimerFailureForTesting(bool fail);

// The screens as a test sets them up; std::nullopt gives the desktop's back.
void SetScreenLayoutForTesting(std::optional<TScreenLayout> layout);
// The pointer position, in the desktop's coordinates, that GetCursorPos maps and
// answers; std::nullopt gives the pointer's back.
void SetCursorPosForTesting(std::optional<POINT> point);

// Whether the desktop has a tray, as a test forces it (desktop::SetTrayOverride);
// std::nullopt gives the desktop's answer back.
void ForceTrayAvailableForTesting(std::optional<bool> available);
// Delivers a mouse message of the tray as the shell does: posts
// uCallbackMessage to hWnd with wParam uID and lParam mouseMessage.
void SimulateTrayMouseForTesting(HWND hWnd, UINT uID, UINT mouseMessage);
// The same with the point of the click, in screen coordinates.
void SimulateTrayClickForTesting(HWND hWnd, UINT uID, UINT mouseMessage, POINT at);
// The bus that the shell looks for StatusNotifierItem hosts on, in place of
// the session bus; std::nullopt gives the session bus back.
void SetTrayBusForTesting(const std::optional<std::string>& address);

// How many calls went to an id that is not (or no longer) a procedure since
// the last reset.
int RefusedProcedureCallCount();

// The requests the notification area received since the last reset, the
// refused ones too.
struct TShellRequests {
  int Add = 0;
  int Modify = 0;
  int Delete = 0;
};
TShellRequests ShellRequestCounts();
void ResetShellRequestCounts();

} // namespace win32
