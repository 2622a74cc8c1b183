#pragma once

// What the component library's tests share: a clean platform around each
// test, the manual clock, an application object whose exception reports are
// written down instead of shown, and a form with every kind of control read
// from the test resource TFRMPROBE.

#include "platform/vcl/controls/Bevel.h"
#include "platform/vcl/controls/Button.h"
#include "platform/vcl/controls/Form.h"
#include "platform/vcl/controls/LMDFill.h"
#include "platform/vcl/controls/Label.h"
#include "platform/vcl/controls/Menu.h"
#include "platform/vcl/controls/Timer.h"
#include "platform/vcl/runtime/Application.h"
#include "platform/win32/kernel/TimeSource.h"
#include "platform/win32/kernel/testing/KernelTesting.h"
#include "platform/win32/user/User.h"
#include "platform/win32/user/testing/Win32Testing.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <memory>
#include <string>
#include <vector>

namespace vcl::test {

struct TReport {
  std::string Caption;
  std::string Text;
};

// Resets the platform before anything of a test exists and after all of it
// has gone.
struct TPlatformReset {
  TPlatformReset() { win32::ResetUserStateForTesting(); }
  ~TPlatformReset() { win32::ResetUserStateForTesting(); }
};

class VclTest : public ::testing::Test {
protected:
  VclTest();
  ~VclTest() override;

  // Lets Qt deliver what is pending: repaints, posted events.
  static void ProcessEvents();
  // What the control's widget shows, rendered into an image.
  static QImage Grab(TControl* control);
  static QColor Pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }
  static QColor Rgb(TColor color) { return ToQColor(color); }

  TPlatformReset FReset;
  win32::TManualTimeSource Clock{2024, 3, 1};
  win32::TScopedTimeSource FClockInForce{Clock};
  std::unique_ptr<TApplication> App;
  std::vector<TReport> Reports;
};

// The form of the resource TFRMPROBE: the clock's window, with handlers that
// write down what reaches them.
class TfrmProbe : public TForm {
public:
  explicit TfrmProbe(TComponent* owner);

  TTimer* Timer;
  TBevel* Bevel1;
  TBevel* Bevel2;
  TBevel* Bevel3;
  TLMDFill* LMDFillStopWatch;
  TLMDFill* LMDFillDateTime;
  TLabel* Label1;
  TLabel* Label2;
  TLabel* lbStopTime1;
  TLabel* lbStopTime2;
  TButton* ButtonHide;
  TButton* BtnStartTimer1;
  TButton* BtnStopTimer1;
  TButton* BtnStartTimer2;
  TButton* BtnStopTimer2;
  TButton* btnResetTimer1;
  TButton* btnResetTimer2;
  TButton* BtnSetInTopLeftCorner;
  TPopupMenu* PopupMenuShellTray;
  TMenuItem* PpMnuShow;
  TMenuItem* PpMnuTerminate;

  // "FormCreate", "Click ButtonHide", "Menu PpMnuShow", "Timer", "CloseQuery".
  std::vector<std::string> Events;
  // How many fields were filled when FormCreate ran.
  int FieldsFilledAtCreate = -1;
  bool AllowClose = true;
  bool ThrowInCreate = false;

  void FormCreate(TObject* sender);
  void FormCloseQuery(TObject* sender, bool& canClose);
  void ButtonClick(TObject* sender);
  void MenuClick(TObject* sender);
  void TimerTimer(TObject* sender);
};

} // namespace vcl::test
