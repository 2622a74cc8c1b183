#pragma once

#include "platform/vcl/Component.h"
#include "platform/vcl/controls/Icon.h"
#include "platform/vcl/controls/Menu.h"
#include "platform/win32/kernel/Types.h"
#include "platform/win32/user/User.h"

#include <cstddef>
#include <memory>
#include <string>

// The callback message that the notification area sends to the owner form's
// window; lParam carries the mouse message (WM_RBUTTONDOWN opens the menu).
inline constexpr win32::UINT WM_TRAYICON = win32::WM_USER + 1; // 1025

// The identifier of the one icon that a component puts on its owner's window.
inline constexpr win32::UINT TrayIconId = 1;

// The longest tip that TipText keeps, in characters.
inline constexpr std::size_t TrayTipMaxChars = 60;

// A non-visual component placed on a form. On request it puts one icon with a
// tip into the notification area, opens its popup menu when the right mouse
// button is pressed on that icon, and takes the icon away again. It receives
// the notification area's callbacks by putting a window procedure of its own
// in front of its owner window's procedure; it makes no window of its own.
//
// The component owns its icon image and only refers to its popup menu. The
// reference is cleared by the removal notice: the one the common owner hands
// on, and the one the component asks of the menu itself, so a menu with
// another owner is forgotten as well.
class TOrbexShellTrayIcon : public vcl::TComponent {
public:
  // Takes the application's icon and title. At run time (not in the form
  // designer) it hooks the owner's window when the owner is a windowed
  // control; this makes the owner's window handle if it has none yet.
  explicit TOrbexShellTrayIcon(vcl::TComponent* owner);
  // Removes the icon if shown, undoes the owner hook, processes the pending
  // messages, frees the icon image and processes the pending messages again.
  ~TOrbexShellTrayIcon() override;

  // The component's own icon object; a caller may also change it directly.
  vcl::TIcon* Icon() const { return FIcon.get(); }
  // Copies icon's image (nullptr empties it). A shown icon keeps its old
  // image until the next ModifyIcon.
  void SetIcon(const vcl::TIcon* icon);

  const std::string& TipText() const { return FTipText; }
  // Keeps the first 60 characters of text, then ModifyIcon: while the icon
  // is shown every assignment reaches the shell, also with the same text.
  void SetTipText(const std::string& text);

  vcl::TPopupMenu* PopupMenu() const { return FPopupMenu; }
  // Stores the reference, nothing else (nullptr forgets the menu).
  void SetPopupMenu(vcl::TPopupMenu* menu);

  // Puts the icon into the notification area unless it is there already.
  // Refuses with rtl::Exception "No PopupMenu available!" when no menu is
  // assigned, with rtl::EInvalidCast when the owner is not a form, and with
  // rtl::Exception "No owner form available!" when there is no owner; in
  // each case nothing reaches the shell and the icon stays hidden.
  void AddIcon();
  // Sends the current icon and tip to the shell while the icon is shown;
  // otherwise nothing. Refuses an owner that is not a form (rtl::EInvalidCast)
  // with nothing sent. Without an owner it keeps the window of the last add,
  // where the shell has the icon.
  void ModifyIcon();
  // Takes the icon out of the notification area while it is shown;
  // otherwise nothing.
  void DeleteIcon();
  // Hides the application's main form, then AddIcon. The form stays hidden
  // when AddIcon refuses. Before there is a main form only the icon is added.
  void MinimizeToTray();
  // Shows the application's main form and brings it to the front, then
  // DeleteIcon. Before there is a main form only the icon is removed.
  void RestoreFromTray();
  // Whether the icon counts as shown: added and not deleted since.
  bool IconShown() const { return FIconShown; }

  // TipText, PopupMenu (a component name, resolved once the layout has been
  // read), Icon.Data and the component's own properties.
  bool ReadProperty(const std::string& name, const vcl::TLayoutValue& value, vcl::TLayoutReader& reader) override;

protected:
  // Forgets the popup menu when it is removed, after the base's handling.
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;

  // The window procedure put in front of the owner window's own: a right
  // button press on the icon (WM_TRAYICON with lParam WM_RBUTTONDOWN) opens
  // the popup menu at the mouse cursor; every message, that one too, then
  // goes on unchanged to the previous procedure, whose answer is the result.
  void OwnerWndProc(win32::TMessage& message);
  // Installs OwnerWndProc on the owner's window (nothing without a windowed
  // owner).
  void HookOwner();
  // Puts the owner window's previous procedure back, without looking at what
  // is installed now, and releases the installed one.
  void UnhookOwner();

  // The record last handed to the shell, for derived classes.
  const win32::NOTIFYICONDATAA& IconData() const { return FIconData; }

private:
  // Writes every field of FIconData except the zeroing that AddIcon does
  // first. ownerWindow is the owner form's window handle.
  void FillIconData(win32::HWND ownerWindow);
  // The owner form's window handle for the record; raises as AddIcon says.
  win32::HWND OwnerFormWindow();
  // The owner's window handle if the owner is a windowed control that has
  // one, else 0; never makes a handle.
  win32::HWND OwnerWindow() const;
  // Dispatches the waiting messages through the application object; there
  // is nothing to dispatch without one.
  static void ProcessPendingMessages();

  vcl::TPopupMenu* FPopupMenu = nullptr;
  bool FIconShown = false;
  std::unique_ptr<vcl::TIcon> FIcon;
  std::string FTipText;
  win32::NOTIFYICONDATAA FIconData{};
  win32::WNDPROC FOldWndProc = 0;
  win32::WNDPROC FNewWndProc = 0;
  bool FHooked = false;
};

// Makes TOrbexShellTrayIcon known to the stored-layout reader; the program
// calls it at start-up, before any form is created.
void RegisterTrayIconComponents();
