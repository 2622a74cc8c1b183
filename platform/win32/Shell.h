#pragma once

// The shell's notification area.

#include "platform/win32/Types.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QSystemTrayIcon;

namespace win32 {

inline constexpr DWORD NIM_ADD = 0;
inline constexpr DWORD NIM_MODIFY = 1;
inline constexpr DWORD NIM_DELETE = 2;
inline constexpr UINT NIF_MESSAGE = 1;
inline constexpr UINT NIF_ICON = 2;
inline constexpr UINT NIF_TIP = 4;

// The first, 88-byte version of the record, with 8-bit characters.
struct NOTIFYICONDATAA {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  char szTip[64];
};
static_assert(sizeof(NOTIFYICONDATAA) == 88);

// Icons are keyed by (hWnd, uID). A request it cannot honour returns FALSE
// and changes nothing: an add of an icon that exists or for a dead window, a
// modify or delete of one that does not exist, a record whose cbSize is not
// 88, an unknown message. Modify and delete find the icon by its key alone,
// so an icon outlives its window until it is deleted. uFlags says which of
// uCallbackMessage, hIcon and szTip count. szTip is read within its 64 bytes
// even when its zero is missing, and never split inside a UTF-8 sequence.
// The image of hIcon is copied at the request, as the shell does.
BOOL Shell_NotifyIconA(DWORD message, const NOTIFYICONDATAA* data);

// What the notification area holds, in the order the icons were added.
struct TShellIcon {
  HWND hWnd;
  UINT uID;
  UINT CallbackMessage;
  HICON Icon;
  std::string Tip;
  bool ShownInTray;  // a QSystemTrayIcon shows it
};
std::vector<TShellIcon> ShellIcons();
// Called with the message of every request received, the refused ones too,
// before it is handled. An empty function (the start) observes nothing; one
// observer at a time.
void SetShellRequestObserver(std::function<void(DWORD message)> observer);
// Removes every icon, from the tray as well.
void ClearNotificationArea();

// Whether the desktop has a tray: Qt's answer, or the override.
bool TrayAvailable();
// While set, TrayAvailable answers available, whatever the desktop has, for
// a caller that must not depend on the desktop it runs on (a test);
// std::nullopt gives Qt's answer back.
void SetTrayAvailableOverride(std::optional<bool> available);
// Delivers a mouse message of the tray as the shell does when the user
// clicks icon (hWnd, uID): posts its callback message to hWnd with wParam
// uID and lParam mouseMessage; nothing for an icon without one.
void PostTrayCallback(HWND hWnd, UINT uID, UINT mouseMessage);
// The Qt tray icon that shows icon (hWnd, uID), or nullptr.
QSystemTrayIcon* ShellTrayIcon(HWND hWnd, UINT uID);

} // namespace win32
