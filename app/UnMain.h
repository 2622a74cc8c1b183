#pragma once

#include "platform/vcl/controls/Form.h"
#include "timekeeping/StopWatch.h"

#include <string>

namespace vcl {
class TBevel;
class TButton;
class TLabel;
class TLMDFill;
class TMenuItem;
class TPopupMenu;
class TTimer;
} // namespace vcl
class TOrbexShellTrayIcon;

// The main window: a clock with the date and time lines, two stopwatches, a
// notification-area icon that stands in for the window while it is hidden,
// and the button that moves it between the top corners of the primary
// display. Its controls and handlers come from its stored layout (the
// resource TFRMMAIN), which binds them by name.
//
// One tick (TimerTimer) draws the date line and the time line onto the
// canvas, writes both stopwatch texts into their labels and hands the tip
// to the tray icon: four times a second while the window is shown, once a
// second while it is hidden in the notification area, where it draws no
// lines (they are drawn when the window comes back). The buttons only
// change the stopwatch records; the next tick shows the change.
class TfrmMain : public vcl::TForm {
public:
  // The components of the layout, filled by name while it is read.
  vcl::TTimer* Timer;
  TOrbexShellTrayIcon* OrbexShellTrayIcon;
  vcl::TButton* ButtonHide;
  vcl::TPopupMenu* PopupMenuShellTray;
  vcl::TMenuItem* PpMnuTerminate;
  vcl::TMenuItem* PpMnuShow;
  vcl::TBevel* Bevel1;
  vcl::TBevel* Bevel2;
  vcl::TLMDFill* LMDFillStopWatch;
  vcl::TLabel* Label1;
  vcl::TLabel* Label2;
  vcl::TBevel* Bevel3;
  vcl::TButton* BtnStartTimer1;
  vcl::TButton* BtnStopTimer1;
  vcl::TButton* BtnStartTimer2;
  vcl::TButton* BtnStopTimer2;
  vcl::TLMDFill* LMDFillDateTime;
  vcl::TLabel* lbStopTime1;
  vcl::TLabel* lbStopTime2;
  vcl::TButton* btnResetTimer1;
  vcl::TButton* btnResetTimer2;
  vcl::TButton* BtnSetInTopLeftCorner;

  // Publishes the fields and handlers above for the layout; the layout
  // itself is read by the application's CreateForm (or CreateFromResource).
  explicit TfrmMain(vcl::TComponent* owner);

  // Sets up the canvas (solid brush in today's button-face colour, Arial
  // 12 points bold), starts both stopwatch records, gives the tray icon
  // the application icon and describes the stopwatches' controls.
  void FormCreate(vcl::TObject* Sender);
  // The tick. FInTimer is true from its first step to its last, and false
  // again when a step fails; the failure then goes on to the timer.
  void TimerTimer(vcl::TObject* Sender);
  // "Beenden": terminates the application without asking the close query.
  void PpMnuTerminateClick(vcl::TObject* Sender);
  // "Anzeigen": the window comes back with the date and time lines of this
  // moment drawn, the icon goes, ticks at 250 ms.
  void PpMnuShowClick(vcl::TObject* Sender);
  // "Ausblenden": the window goes into the notification area, ticks at
  // 1000 ms. On a desktop without a notification area there would be no icon
  // to bring it back, so the application is minimised to its task-bar entry
  // instead and the ticks stay at 250 ms.
  void ButtonHideClick(vcl::TObject* Sender);
  // Stops the timer and allows the close only when no tick is in progress.
  // A refused close puts the timer back on, so the clock does not freeze.
  void FormCloseQuery(vcl::TObject* Sender, bool& CanClose);
  void btnResetTimer1Click(vcl::TObject* Sender);
  void btnResetTimer2Click(vcl::TObject* Sender);
  void BtnStartTimer1Click(vcl::TObject* Sender);
  void BtnStartTimer2Click(vcl::TObject* Sender);
  // Stopp: besides the record and the focus, a screen reader is told the
  // reading the stopwatch stopped at ("Zeit 1: 00:00:05.250").
  void BtnStopTimer1Click(vcl::TObject* Sender);
  void BtnStopTimer2Click(vcl::TObject* Sender);
  // The window has got the focus: a screen reader is told the date and the
  // time, once (the ticks tell nothing).
  void FormActivate(vcl::TObject* Sender);
  // "In Ecke setzen": into the top-left corner of the primary display, or
  // from there into its top-right corner.
  void BtnSetInTopLeftCornerClick(vcl::TObject* Sender);

  // Writes both elapsed times into their labels.
  void ShowStopWatches();
  // Gives each stopwatch's reading and buttons the heading of its column
  // ("Zeit 1", "Zeit 2") as their accessible description.
  void DescribeStopWatchControls();

  // True while a tick is being handled.
  bool InTimer() const { return FInTimer; }
  const TStopWatch& StopWatch1() const { return FStopWatch1; }
  const TStopWatch& StopWatch2() const { return FStopWatch2; }

protected:
  // An end of the session that the close query allowed but that does not go
  // ahead (another program cancelled it, or it was only a checkpoint) comes
  // as WM_ENDSESSION with wParam FALSE: the window stays, so the clock that
  // the close query stopped runs again.
  void WndProc(win32::TMessage& message) override;

private:
  // Writes one canvas line at (x, y), whole up to the right edge of the
  // header bar above it: a date of long names is condensed to end there,
  // as the labels condense their captions, so that no locale's date runs
  // out of the window. A line narrower than the one written there before
  // would leave the older line's tail standing beside it, so the part of
  // the old cell beyond the new text is filled with the brush colour.
  // lastWidth holds the width of the line written there last.
  void WriteLine(int x, int y, const std::string& text, int& lastWidth);
  // Writes the date line and the time line of this moment, each from a
  // clock reading of its own.
  void WriteClockLines();
  // Tells a screen reader the frozen reading of a stopwatch, under the
  // heading of its column.
  void AnnounceReading(const vcl::TLabel* heading, const TStopWatch& stopWatch);
  // A drawing position of the window at 96 pixels per inch, at the density
  // the form has been scaled to.
  int ScaledToForm(int designed) const;

  bool FInTimer = false;
  TStopWatch FStopWatch1{};
  TStopWatch FStopWatch2{};
  int FDateLineWidth = 0;
  int FTimeLineWidth = 0;
};

// The main window once the application has created it.
extern TfrmMain* frmMain;
