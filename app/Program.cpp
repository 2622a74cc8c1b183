#include "app/Program.h"

#include "app/DesktopLines.h"
#include "app/UnMain.h"
#include "components/OrbexShellTrayIcon.h"
#include "platform/vcl/controls/Timer.h"
#include "platform/vcl/runtime/Application.h"
#include "platform/win32/kernel/Kernel.h"
#include "timekeeping/ClockTexts.h"

vcl::TProgramFacts UhrProgramFacts() { return {"uhr", DesktopLine}; }

void ReloadLocaleTexts() {
  win32::SetThreadLocale(win32::LOCALE_USER_DEFAULT);
  LoadLocaleTexts();
}

void StartUhr(vcl::TApplication& application) {
  application.Initialize();
  application.SetTitle("Uhr");
  RegisterTrayIconComponents();
  application.SetSettingsChangeHandler(ReloadLocaleTexts);
  application.CreateForm(frmMain);
}

bool BringUhrBack() {
  if (frmMain == nullptr || frmMain->OrbexShellTrayIcon == nullptr || !frmMain->OrbexShellTrayIcon->IconShown() ||
      frmMain->ComponentState().Contains(vcl::csDestroying)) {
    return false;
  }
  try {
    frmMain->PpMnuShowClick(frmMain);
  } catch (...) {
    vcl::Application->HandleException(frmMain);
  }
  return true;
}

void RunUhr(vcl::TApplication& application) {
  application.Run();
  // After "Beenden" no close query has stopped the timer. The window is
  // destroyed after this, and its tray icon dispatches waiting messages
  // while it goes; no tick may reach the half-destroyed window then.
  if (frmMain != nullptr && frmMain->Timer != nullptr) {
    frmMain->Timer->SetEnabled(false);
  }
}
