#pragma once

// What the program's tests share: a clean platform around each test, a
// manual clock that counts its readings, the built-in German names, an
// application object whose reports are written down instead of shown, and
// the main window created by the program's own start-up steps.

#include "app/UnMain.h"
#include "platform/vcl/runtime/Application.h"
#include "platform/win32/kernel/Kernel.h"
#include "platform/win32/kernel/TimeSource.h"
#include "platform/win32/kernel/testing/KernelTesting.h"
#include "platform/win32/user/User.h"
#include "platform/win32/user/testing/Win32Testing.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace uhr::test {

struct TReport {
  std::string Caption;
  std::string Text;
};

// The manual clock of the platform, seen through a source that counts the
// readings of the wall clock and of elapsed time and can act after each one: a test moves the clock on
// between the steps of a tick, or sends a message while a tick runs.
class TTestClock final : public win32::TTimeSource {
public:
  TTestClock(win32::WORD year, win32::WORD month, win32::WORD day, win32::WORD hour, win32::WORD minute,
             win32::WORD second, win32::WORD millisecond)
      : Manual(year, month, day, hour, minute, second, millisecond) {}

  win32::SYSTEMTIME LocalTime() override;
  std::int64_t TickMs() override { return Manual.TickMs(); }
  std::int64_t SinceBootMs() override;
  std::int64_t SecondPhaseNs() override { return Manual.SecondPhaseNs(); }
  bool IsManual() const override { return true; }

  // Moves both clocks on; every timer due on the way fires in order.
  void Advance(std::int64_t ms) { Manual.Advance(ms); }

  win32::TManualTimeSource Manual;
  int Readings = 0;
  // Runs after each reading (the reading returned is the one before it).
  std::function<void()> AfterReading;
};

// Resets the platform before anything of a test exists and after all of it
// has gone.
struct TPlatformReset {
  TPlatformReset() { win32::ResetUserStateForTesting(); }
  ~TPlatformReset() { win32::ResetUserStateForTesting(); }
};

class UhrTest : public ::testing::Test {
protected:
  // The clock starts at Thursday 29 February 2024, 23:59:58.000.
  UhrTest();
  ~UhrTest() override;

  // Shows the main window as the message loop does first, and lets Qt
  // deliver what that brings (focus, repaints).
  void ShowWindow();
  // Lets Qt deliver what is pending.
  static void ProcessEvents();
  // The client area as it is on screen.
  QImage Grab() const;
  // The client area as it would be with only text written at (x, y) in the
  // tick's font and brush on a freshly painted window.
  QImage Expected(int x, int y, const std::string& text) const;
  // Whether the rows y .. y + height - 1 of two client images are equal.
  static bool SameRows(const QImage& a, const QImage& b, int y, int height);
  // The height of a canvas line in the tick's font.
  int LineHeight() const;

  // A tick is made of readings; how many happened while f ran.
  int ReadingsDuring(const std::function<void()>& f);

  TPlatformReset FReset;
  TTestClock Clock{2024, 2, 29, 23, 59, 58, 0};
  win32::TScopedTimeSource FClockInForce{Clock};
  win32::TScopedLocaleTable FLocale;
  std::unique_ptr<vcl::TApplication> App;
  std::vector<TReport> Reports;
  TfrmMain* Form = nullptr;
};

} // namespace uhr::test
