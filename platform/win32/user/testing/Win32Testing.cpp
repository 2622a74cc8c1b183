// The test seams of the user part, on the overrides, observers and
// teardowns that each facility offers.
//
// The counters live here, fed by the facilities' observers. The observers
// are installed when this file's objects come to life, before any test runs,
// and again by every reset, so that a count never misses a request.

#include "platform/win32/user/testing/Win32Testing.h"

#include "platform/desktop/testing/TraySeams.h"

#include "platform/win32/user/Cursor.h"
#include "platform/win32/user/Icons.h"
#include "platform/win32/user/MessageQueue.h"
#include "platform/win32/user/Shell.h"
#include "platform/win32/user/Timers.h"
#include "platform/win32/user/WindowProcedures.h"
#include "platform/win32/user/Windows.h"

namespace win32 {

namespace {

struct TCounts {
  int RefusedProcedureCalls = 0;
  TShellRequests ShellRequests;
};

TCounts& Counts() {
  static TCounts counts;
  return counts;
}

void InstallObservers() {
  SetRefusedProcedureCallObserver([](WNDPROC) { ++Counts().RefusedProcedureCalls; });
  SetShellRequestObserver([](DWORD message) {
    TShellRequests& requests = Counts().ShellRequests;
    switch (message) {
    case NIM_ADD:
      ++requests.Add;
      break;
    case NIM_MODIFY:
      ++requests.Modify;
      break;
    case NIM_DELETE:
      ++requests.Delete;
      break;
    default:
      break;
    }
  });
}

[[maybe_unused]] const bool GObserversInstalled = (InstallObservers(), true);

} // namespace

void ResetUserStateForTesting() {
  InstallObservers();
  DestroyAllWindows();
  ClearMessageQueue();
  KillAllTimers();
  SetTimersExhausted(false);
  SetScreenLayoutOverride(std::nullopt);
  SetCursorPosOverride(std::nullopt);
  DestroyAllIcons();
  ClearNotificationArea();
  desktop::SetTrayOverride(std::nullopt);
  desktop::SetTrayBusOverride(std::nullopt);
  Counts() = TCounts{};
}

void SetTimerFailureForTesting(bool fail) { SetTimersExhausted(fail); }

void SetScreenLayoutForTesting(std::optional<TScreenLayout> layout) { SetScreenLayoutOverride(layout); }

void SetCursorPosForTesting(std::optional<POINT> point) { SetCursorPosOverride(point); }

void ForceTrayAvailableForTesting(std::optional<bool> available) { desktop::SetTrayOverride(available); }

void SimulateTrayMouseForTesting(HWND hWnd, UINT uID, UINT mouseMessage) { PostTrayCallback(hWnd, uID, mouseMessage); }

void SimulateTrayClickForTesting(HWND hWnd, UINT uID, UINT mouseMessage, POINT at) {
  PostTrayClick(hWnd, uID, mouseMessage, at);
}

void SetTrayBusForTesting(const std::optional<std::string>& address) { desktop::SetTrayBusOverride(address); }

int RefusedProcedureCallCount() { return Counts().RefusedProcedureCalls; }

TShellRequests ShellRequestCounts() { return Counts().ShellRequests; }

void ResetShellRequestCounts() { Counts().ShellRequests = TShellRequests{}; }

} // namespace win32
