#pragma once

// The shell's notification area.

#include "platform/desktop/TrayMenu.h"
#include "platform/win32/kernel/Types.h"
#include "platform/win32/user/Messages.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace win32 {

// The tray menu as the desktop layer describes it to a host that draws it.
using desktop::TTrayMenuItem;
using desktop::TTrayMenuProvider;

inline constexpr DWORD NIM_ADD = 0;
inline constexpr DWORD NIM_MODIFY = 1;
inline constexpr DWORD NIM_DELETE = 2;
inline constexpr UINT NIF_MESSAGE = 1;
inline constexpr UINT NIF_ICON = 2;
inline constexpr UINT NIF_TIP = 4;
// This platform's own notice, sent as the mouse message (lParam) of an icon's
// callback: the tray that showed the icon has gone and none came back within
// TrayLostGraceMs. The shell keeps the icon until it is deleted and shows it
// again as soon as a tray appears.
inline constexpr UINT NIN_TRAYLOST = WM_USER + 32;
inline constexpr UINT TrayLostGraceMs = 5000;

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

// Icons are keyed by (hWnd, uID). Each is shown on the tray the desktop has
// at the moment: on an X11 session the XEmbed tray of the display where
// there is one, else a StatusNotifierItem host on the session bus; under a
// Wayland session the host first. A tray that appears later, or restarts, gets
// the icon (again). While a tray callback is handled, GetCursorPos answers
// the point of the click: the pointer at the press for XEmbed, the point the
// host names for a StatusNotifierItem.
//
// A request it cannot honour returns FALSE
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
  bool ShownInTray;        // a tray shows it (an XEmbed icon, or an item a watcher took)
  std::string TrayKind;    // "StatusNotifierItem", "XEmbed" or "" (none)
  std::string ItemService; // the item's name on the session bus, or ""
};
std::vector<TShellIcon> ShellIcons();

// Where the shell reads the application's title, which a StatusNotifierItem
// host shows as the item's name: title is asked whenever an icon is shown or
// changed. The owner of the title (the application object) hands it in; an
// empty function, or an empty answer, gives the executable's name.
void SetApplicationTitleSource(std::function<std::string()> title);

// Starts following the desktop's trays: the session bus, its watcher and
// hosts, known from the bus's notices and answers that arrive in the loop, so
// that TrayAvailable knows them by the time the program asks. A bus that goes
// away is looked for again until it is back.
void WatchTrays();
// Whether the desktop has a tray now, as far as is known without waiting for
// a peer: a StatusNotifierItem watcher that has said it has a host (and whose
// hosts have not all gone), or an XEmbed tray. A watcher that has not
// answered yet counts as none.
bool TrayAvailable();
// ---- Menus that a tray shows itself ----
//
// This platform's own: some StatusNotifierItem hosts (GNOME's AppIndicator
// extension, KDE Plasma, waybar) show an icon's menu themselves, from a menu
// the icon exports on the bus, instead of letting the program open its own.
// The program says where that menu comes from: the provider of icon (hWnd,
// uID), kept until it is replaced (an empty one forgets it) or the
// notification area is cleared; it may be handed in before the icon is
// added. An icon without one exports an empty menu. A chosen item runs from
// the program's loop, never within the host's call.
void SetTrayMenuProvider(HWND hWnd, UINT uID, TTrayMenuProvider provider);

// The window by which an XEmbed tray shows icon (hWnd, uID), or nullptr.
QWidget* ShellTrayIcon(HWND hWnd, UINT uID);

} // namespace win32
