#include "app/UnMain.h"

#include "app/UnMainLines.h"
#include "components/OrbexShellTrayIcon.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/controls/Accessibility.h"
#include "platform/vcl/controls/Bevel.h"
#include "platform/vcl/controls/Button.h"
#include "platform/vcl/controls/Graphics.h"
#include "platform/vcl/controls/LMDFill.h"
#include "platform/vcl/controls/Label.h"
#include "platform/vcl/controls/Menu.h"
#include "platform/vcl/controls/Timer.h"
#include "platform/vcl/runtime/Application.h"
#include "platform/win32/user/User.h"
#include "timekeeping/ClockTexts.h"
#include "timekeeping/ClockTime.h"

TfrmMain* frmMain = nullptr;

namespace {

// The ticks' intervals in milliseconds: while the window is shown, and while
// it is hidden in the notification area (the tip shows whole seconds).
constexpr unsigned ShownInterval = 250;
constexpr unsigned HiddenInterval = 1000;

// The density the window's own drawing positions were laid out at.
constexpr int DesignedPixelsPerInch = 96;

} // namespace

TfrmMain::TfrmMain(vcl::TComponent* owner) : vcl::TForm(owner) {
  PublishField("Timer", Timer);
  PublishField("OrbexShellTrayIcon", OrbexShellTrayIcon);
  PublishField("ButtonHide", ButtonHide);
  PublishField("PopupMenuShellTray", PopupMenuShellTray);
  PublishField("PpMnuTerminate", PpMnuTerminate);
  PublishField("PpMnuShow", PpMnuShow);
  PublishField("Bevel1", Bevel1);
  PublishField("Bevel2", Bevel2);
  PublishField("LMDFillStopWatch", LMDFillStopWatch);
  PublishField("Label1", Label1);
  PublishField("Label2", Label2);
  PublishField("Bevel3", Bevel3);
  PublishField("BtnStartTimer1", BtnStartTimer1);
  PublishField("BtnStopTimer1", BtnStopTimer1);
  PublishField("BtnStartTimer2", BtnStartTimer2);
  PublishField("BtnStopTimer2", BtnStopTimer2);
  PublishField("LMDFillDateTime", LMDFillDateTime);
  PublishField("lbStopTime1", lbStopTime1);
  PublishField("lbStopTime2", lbStopTime2);
  PublishField("btnResetTimer1", btnResetTimer1);
  PublishField("btnResetTimer2", btnResetTimer2);
  PublishField("BtnSetInTopLeftCorner", BtnSetInTopLeftCorner);

  PublishHandler("FormCreate", &TfrmMain::FormCreate);
  PublishHandler("TimerTimer", &TfrmMain::TimerTimer);
  PublishHandler("PpMnuTerminateClick", &TfrmMain::PpMnuTerminateClick);
  PublishHandler("PpMnuShowClick", &TfrmMain::PpMnuShowClick);
  PublishHandler("ButtonHideClick", &TfrmMain::ButtonHideClick);
  PublishHandler("FormCloseQuery", &TfrmMain::FormCloseQuery);
  PublishHandler("btnResetTimer1Click", &TfrmMain::btnResetTimer1Click);
  PublishHandler("btnResetTimer2Click", &TfrmMain::btnResetTimer2Click);
  PublishHandler("BtnStartTimer1Click", &TfrmMain::BtnStartTimer1Click);
  PublishHandler("BtnStartTimer2Click", &TfrmMain::BtnStartTimer2Click);
  PublishHandler("BtnStopTimer1Click", &TfrmMain::BtnStopTimer1Click);
  PublishHandler("BtnStopTimer2Click", &TfrmMain::BtnStopTimer2Click);
  PublishHandler("BtnSetInTopLeftCornerClick", &TfrmMain::BtnSetInTopLeftCornerClick);
}

void TfrmMain::FormCreate(vcl::TObject*) {
  vcl::TCanvas* canvas = Canvas();
  canvas->Brush()->SetStyle(vcl::bsSolid);
  // The colour as it is now, not the system colour: the lines keep the
  // background of start-up when the colour scheme changes later.
  canvas->Brush()->SetColor(static_cast<vcl::TColor>(vcl::ColorToRGB(vcl::clBtnFace)));
  canvas->Font()->SetName("Arial");
  canvas->Font()->SetSize(12);
  canvas->Font()->SetStyle({vcl::fsBold});
  InitStopWatch(FStopWatch1);
  InitStopWatch(FStopWatch2);
  OrbexShellTrayIcon->Icon()->Assign(vcl::Application->Icon());
  // A tray that draws the icon's menu itself shows this menu's items.
  win32::SetTrayMenuProvider(Handle(), TrayIconId, PopupMenuShellTray->TrayMenuProvider());
  // Which trays the desktop has is known by the time "Ausblenden" asks.
  win32::WatchTrays();
  DescribeStopWatchControls();
  OnActivate = [this](vcl::TObject* sender) { FormActivate(sender); };
}

void TfrmMain::FormActivate(vcl::TObject*) {
  // The tip's text: the month in full, as it is said. A clock beyond the
  // calendar has nothing to say; the ticks report it, and a report from
  // here would come back with every activation that closing it brings.
  std::string text;
  try {
    text = FormatClockTime(TipTextPattern, ReadClock());
  } catch (const rtl::EConvertError&) {
    return;
  }
  vcl::AnnounceAccessibly(this, text);
}

void TfrmMain::AnnounceReading(const vcl::TLabel* heading, const TStopWatch& stopWatch) {
  vcl::AnnounceAccessibly(this, heading->Caption() + ": " + StopWatchText(stopWatch));
}

void TfrmMain::DescribeStopWatchControls() {
  // Each column's heading says which stopwatch its reading and buttons
  // belong to; a screen reader, which cannot see the columns, says it.
  for (vcl::TControl* control :
       {static_cast<vcl::TControl*>(lbStopTime1), static_cast<vcl::TControl*>(BtnStartTimer1),
        static_cast<vcl::TControl*>(BtnStopTimer1), static_cast<vcl::TControl*>(btnResetTimer1)}) {
    control->SetAccessibleDescription(Label1->Caption());
  }
  for (vcl::TControl* control :
       {static_cast<vcl::TControl*>(lbStopTime2), static_cast<vcl::TControl*>(BtnStartTimer2),
        static_cast<vcl::TControl*>(BtnStopTimer2), static_cast<vcl::TControl*>(btnResetTimer2)}) {
    control->SetAccessibleDescription(Label2->Caption());
  }
}

int TfrmMain::ScaledToForm(int designed) const { return vcl::MulDiv(designed, PixelsPerInch(), DesignedPixelsPerInch); }

void TfrmMain::WriteLine(int x, int y, const std::string& text, int& lastWidth) {
  vcl::TCanvas* canvas = Canvas();
  const int right = LMDFillDateTime->Left() + LMDFillDateTime->Width();
  const int width = canvas->TextOutWithin(x, y, text, right - x);
  if (width < lastWidth) {
    canvas->FillRect({x + width, y, x + lastWidth, y + canvas->TextHeight(text)});
  }
  lastWidth = width;
}

void TfrmMain::WriteClockLines() {
  // Each text comes from a clock reading of its own. The lines' places are
  // those of the layout's density; the form, scaled to the screen's, takes
  // them along.
  const int left = ScaledToForm(TextLineLeft);
  WriteLine(left, ScaledToForm(DateLineTop), FormatClockTime(DateLinePattern, ReadClock()), FDateLineWidth);
  WriteLine(left, ScaledToForm(TimeLineTop), FormatClockTime(TimeLinePattern, ReadClock()), FTimeLineWidth);
}

void TfrmMain::TimerTimer(vcl::TObject*) {
  FInTimer = true;
  const rtl::TScopeExit clearInTimer([this] { FInTimer = false; });
  // Hidden in the notification area, the window shows nothing: its lines
  // are drawn when it comes back (PpMnuShowClick), so a hidden tick draws
  // none and keeps no image of them.
  if (Visible()) {
    WriteClockLines();
  }
  ShowStopWatches();
  OrbexShellTrayIcon->SetTipText(FormatClockTime(TipTextPattern, ReadClock()));
}

void TfrmMain::ShowStopWatches() {
  lbStopTime1->SetCaption(StopWatchText(FStopWatch1));
  lbStopTime2->SetCaption(StopWatchText(FStopWatch2));
}

void TfrmMain::PpMnuTerminateClick(vcl::TObject*) { vcl::Application->Terminate(); }

void TfrmMain::PpMnuShowClick(vcl::TObject*) {
  OrbexShellTrayIcon->RestoreFromTray();
  Timer->SetInterval(ShownInterval);
  // Hiding erased the canvas. The window comes back with the date and the
  // time of this moment rather than empty until the next tick; the ticks go
  // on at their quarter seconds.
  try {
    WriteClockLines();
  } catch (const rtl::EConvertError&) {
    // A clock beyond the calendar has nothing to show; the next tick
    // reports it, once, as it does at every tick.
    return;
  }
}

void TfrmMain::ButtonHideClick(vcl::TObject*) {
  if (!win32::TrayAvailable()) {
    // Hidden without an icon, the program could not be reached again; the
    // task-bar entry of the minimised application stays in its place.
    vcl::Application->Minimize();
    return;
  }
  OrbexShellTrayIcon->MinimizeToTray();
  Timer->SetInterval(HiddenInterval);
}

void TfrmMain::FormCloseQuery(vcl::TObject*, bool& CanClose) {
  Timer->SetEnabled(false);
  CanClose = !FInTimer;
  if (!CanClose) {
    // The window stays, so the clock must go on.
    Timer->SetEnabled(true);
  }
}

void TfrmMain::WndProc(win32::TMessage& message) {
  // The notification area has gone while the window was hidden in it, and
  // none came back: the window comes back as "Anzeigen" brings it, so the
  // program is never left without a way to reach it.
  if (message.Msg == WM_TRAYICON && message.LParam == static_cast<win32::LPARAM>(win32::NIN_TRAYLOST) &&
      !ComponentState().Contains(vcl::csDestroying)) {
    PpMnuShowClick(this);
  }
  if (message.Msg == win32::WM_ENDSESSION && message.WParam == win32::FALSE && Timer != nullptr &&
      !ComponentState().Contains(vcl::csDestroying)) {
    Timer->SetEnabled(true);
  }
  vcl::TForm::WndProc(message);
}

void TfrmMain::btnResetTimer1Click(vcl::TObject*) { ResetStopWatch(FStopWatch1); }

void TfrmMain::btnResetTimer2Click(vcl::TObject*) { ResetStopWatch(FStopWatch2); }

void TfrmMain::BtnStartTimer1Click(vcl::TObject*) {
  StartStopWatch(FStopWatch1);
  BtnStopTimer1->SetFocus();
}

void TfrmMain::BtnStartTimer2Click(vcl::TObject*) {
  StartStopWatch(FStopWatch2);
  BtnStopTimer2->SetFocus();
}

void TfrmMain::BtnStopTimer1Click(vcl::TObject*) {
  StopStopWatch(FStopWatch1);
  BtnStartTimer1->SetFocus();
  // After the focus has moved, so that the reading is said after the button.
  AnnounceReading(Label1, FStopWatch1);
}

void TfrmMain::BtnStopTimer2Click(vcl::TObject*) {
  StopStopWatch(FStopWatch2);
  BtnStartTimer2->SetFocus();
  AnnounceReading(Label2, FStopWatch2);
}

void TfrmMain::BtnSetInTopLeftCornerClick(vcl::TObject*) {
  // Each assignment moves the window at once: horizontally first, then up.
  if (Left() != 0 || Top() != 0) {
    SetLeft(0);
  } else {
    SetLeft(win32::GetSystemMetrics(win32::SM_CXSCREEN) - Width());
  }
  SetTop(0);
}
