#include "components/OrbexShellTrayIcon.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Utf8.h"
#include "platform/vcl/controls/Control.h"
#include "platform/vcl/controls/Form.h"
#include "platform/vcl/layout/ClassRegistry.h"
#include "platform/vcl/layout/LayoutReader.h"
#include "platform/vcl/layout/PropertyTable.h"
#include "platform/vcl/runtime/Application.h"

#include <cstring>
#include <string_view>

namespace {

// The notification area takes three parts of the record: the callback
// message, the icon and the tip.
constexpr win32::UINT TrayIconFlags = win32::NIF_MESSAGE | win32::NIF_ICON | win32::NIF_TIP; // 7

} // namespace

TOrbexShellTrayIcon::TOrbexShellTrayIcon(vcl::TComponent* owner) : vcl::TComponent(owner) {
  FIconShown = false;
  FIcon = std::make_unique<vcl::TIcon>();
  // The title is taken whole here; only TipText assignments are held to 60
  // characters. The record's tip field takes what fits of it.
  if (vcl::Application != nullptr) {
    FIcon->Assign(vcl::Application->Icon());
    FTipText = vcl::Application->Title();
  }
  FHooked = false;
  if (ComponentState().Contains(vcl::csDesigning)) {
    return;
  }
  FHooked = true;
  if (vcl::Is<vcl::TWinControl>(Owner())) {
    HookOwner();
  }
}

TOrbexShellTrayIcon::~TOrbexShellTrayIcon() {
  if (FIconShown) {
    DeleteIcon();
  }
  if (FHooked && vcl::Is<vcl::TWinControl>(Owner())) {
    UnhookOwner();
  } else if (FNewWndProc != 0) {
    // The owner has gone (its window with it) or was taken away: there is no
    // window to put the old procedure back on, but the procedure made for
    // this component must not outlive it.
    win32::FreeObjectInstance(FNewWndProc);
    FNewWndProc = 0;
    FOldWndProc = 0;
  }
  ProcessPendingMessages();
  FIcon.reset();
  ProcessPendingMessages();
}

void TOrbexShellTrayIcon::ProcessPendingMessages() {
  if (vcl::Application != nullptr) {
    vcl::Application->ProcessMessages();
  }
}

void TOrbexShellTrayIcon::SetIcon(const vcl::TIcon* icon) { FIcon->Assign(icon); }

void TOrbexShellTrayIcon::SetTipText(const std::string& text) {
  FTipText = std::string(rtl::Utf8CutChars(text, TrayTipMaxChars));
  ModifyIcon();
}

void TOrbexShellTrayIcon::SetPopupMenu(vcl::TPopupMenu* menu) {
  if (menu == FPopupMenu) {
    return;
  }
  // A menu with another owner would not be reported by the common owner;
  // asking the menu itself covers both cases.
  if (FPopupMenu != nullptr) {
    RemoveFreeNotification(FPopupMenu);
  }
  FPopupMenu = menu;
  if (FPopupMenu != nullptr) {
    FreeNotification(FPopupMenu);
  }
}

void TOrbexShellTrayIcon::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  vcl::TComponent::Notification(component, operation);
  if (operation == vcl::opRemove && component != nullptr && component == FPopupMenu) {
    FPopupMenu = nullptr;
  }
}

win32::HWND TOrbexShellTrayIcon::OwnerWindow() const {
  auto* control = dynamic_cast<vcl::TWinControl*>(Owner());
  if (control == nullptr || !control->HandleAllocated()) {
    return 0;
  }
  return control->Handle();
}

win32::HWND TOrbexShellTrayIcon::OwnerFormWindow() {
  vcl::TCustomForm* form = vcl::AsForm(Owner());
  if (form == nullptr) {
    throw rtl::Exception("No owner form available!");
  }
  return form->Handle();
}

void TOrbexShellTrayIcon::FillIconData(win32::HWND ownerWindow) {
  FIconData.cbSize = sizeof(win32::NOTIFYICONDATAA);
  FIconData.hIcon = FIcon->Handle();
  // At most 63 bytes and the zero, cut on a character boundary; the rest of
  // the field is cleared so that no part of an older tip stays behind.
  std::string_view tip = rtl::Utf8CutBytes(FTipText, sizeof(FIconData.szTip) - 1);
  std::memset(FIconData.szTip, 0, sizeof(FIconData.szTip));
  std::memcpy(FIconData.szTip, tip.data(), tip.size());
  FIconData.hWnd = ownerWindow;
  FIconData.uCallbackMessage = WM_TRAYICON;
  FIconData.uID = TrayIconId;
  FIconData.uFlags = TrayIconFlags;
}

void TOrbexShellTrayIcon::AddIcon() {
  if (FIconShown) {
    return;
  }
  if (FPopupMenu == nullptr) {
    throw rtl::Exception("No PopupMenu available!");
  }
  // The owner's window is looked up before the record is touched, so that a
  // refused owner leaves the record as it was.
  win32::HWND ownerWindow = OwnerFormWindow();
  std::memset(&FIconData, 0, sizeof(FIconData));
  FillIconData(ownerWindow);
  win32::Shell_NotifyIconA(win32::NIM_ADD, &FIconData);
  // The shell's answer is not examined: a refused add is still deleted later.
  FIconShown = true;
}

void TOrbexShellTrayIcon::ModifyIcon() {
  if (!FIconShown) {
    return;
  }
  // Without an owner the icon still stands on the window of the last add,
  // and the shell finds it there.
  win32::HWND ownerWindow = Owner() == nullptr ? FIconData.hWnd : OwnerFormWindow();
  FillIconData(ownerWindow);
  win32::Shell_NotifyIconA(win32::NIM_MODIFY, &FIconData);
}

void TOrbexShellTrayIcon::DeleteIcon() {
  if (!FIconShown) {
    return;
  }
  win32::Shell_NotifyIconA(win32::NIM_DELETE, &FIconData);
  FIconShown = false;
}

void TOrbexShellTrayIcon::MinimizeToTray() {
  vcl::TForm* form = vcl::Application == nullptr ? nullptr : vcl::Application->MainForm();
  if (form != nullptr) {
    form->SetVisible(false);
  }
  AddIcon();
}

void TOrbexShellTrayIcon::RestoreFromTray() {
  vcl::TForm* form = vcl::Application == nullptr ? nullptr : vcl::Application->MainForm();
  if (form != nullptr) {
    form->Show();
  }
  DeleteIcon();
}

void TOrbexShellTrayIcon::HookOwner() {
  auto* control = dynamic_cast<vcl::TWinControl*>(Owner());
  if (control == nullptr) {
    return;
  }
  // Asking for the handle makes the window if it does not exist yet.
  win32::HWND window = control->Handle();
  FOldWndProc = static_cast<win32::WNDPROC>(win32::GetWindowLongA(window, win32::GWL_WNDPROC));
  FNewWndProc = win32::MakeObjectInstance([this](win32::TMessage& message) { OwnerWndProc(message); });
  win32::SetWindowLongA(window, win32::GWL_WNDPROC, static_cast<win32::LONG>(FNewWndProc));
}

void TOrbexShellTrayIcon::UnhookOwner() {
  if (Owner() != nullptr) {
    // A window that is gone is not made anew just to be unhooked.
    win32::HWND window = OwnerWindow();
    if (window != 0) {
      win32::SetWindowLongA(window, win32::GWL_WNDPROC, static_cast<win32::LONG>(FOldWndProc));
    }
  }
  if (FNewWndProc != 0) {
    win32::FreeObjectInstance(FNewWndProc);
  }
  FNewWndProc = 0;
  FOldWndProc = 0;
}

void TOrbexShellTrayIcon::OwnerWndProc(win32::TMessage& message) {
  // Taken before the menu opens: a handler run from the menu may free this
  // component, and nothing of it is touched after the popup.
  const win32::WNDPROC oldWndProc = FOldWndProc;
  const win32::HWND window = OwnerWindow();
  if (message.Msg == WM_TRAYICON && message.LParam == static_cast<win32::LPARAM>(win32::WM_RBUTTONDOWN) &&
      FPopupMenu != nullptr) {
    win32::POINT cursor{0, 0};
    win32::GetCursorPos(&cursor);
    FPopupMenu->Popup(cursor.x, cursor.y);
  }
  message.Result = win32::CallWindowProcA(oldWndProc, window, message.Msg, message.WParam, message.LParam);
}

bool TOrbexShellTrayIcon::ReadProperty(const std::string& name, const vcl::TLayoutValue& value,
                                       vcl::TLayoutReader& reader) {
  using TRow = vcl::TPropertyRow<TOrbexShellTrayIcon>;
  static const TRow properties[] = {
      {"TipText",
       [](TOrbexShellTrayIcon& icon, const vcl::TPropertyInput& in) { icon.SetTipText(in.Value.AsString()); }},
      // A component of the form, known once the whole layout is read.
      {"PopupMenu",
       [](TOrbexShellTrayIcon& icon, const vcl::TPropertyInput& in) {
         in.Reader.ResolveLater(in.Value, [&icon, value = in.Value](vcl::TComponent* component) {
           auto* menu = dynamic_cast<vcl::TPopupMenu*>(component);
           if (menu == nullptr) {
             value.Invalid("PopupMenu");
           }
           icon.SetPopupMenu(menu);
         });
       }},
      TRow::Part<&TOrbexShellTrayIcon::Icon>("Icon"),
  };
  return vcl::ReadProperties(*this, properties, name, value, reader) ||
         vcl::TComponent::ReadProperty(name, value, reader);
}

void RegisterTrayIconComponents() { vcl::RegisterComponentClass<TOrbexShellTrayIcon>("TOrbexShellTrayIcon"); }
