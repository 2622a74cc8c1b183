#pragma once

// What the tests of the user part share: a clean platform state around each
// test, the manual clock, windows whose procedure writes down every message,
// and a guard that ends a loop that does not end by itself.

#include "platform/win32/kernel/TimeSource.h"
#include "platform/win32/kernel/testing/KernelTesting.h"
#include "platform/win32/user/User.h"
#include "platform/win32/user/testing/Win32Testing.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace win32::test {

struct TSeen {
  HWND Window;
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  friend bool operator==(const TSeen&, const TSeen&) = default;
};
std::ostream& operator<<(std::ostream& out, const TSeen& seen);

// The platform reset before and after each test, and the manual clock, which
// stands at 0 when the test starts.
class UserTest : public ::testing::Test {
protected:
  UserTest();
  // Destroys the test's windows while the fixture is whole; the handlers of
  // MakeWindow are not called any more, as what they refer to may be gone.
  void TearDown() override;
  ~UserTest() override;

  // A window with a procedure that writes every message into Seen (and, for
  // the messages that onMessage answers, returns onMessage's result; 0 else).
  HWND MakeWindow(QWidget* widget = nullptr, std::function<LRESULT(const TSeen&)> onMessage = nullptr);
  // The messages of msg seen so far, of all windows.
  std::vector<TSeen> SeenOf(UINT msg) const;

  TManualTimeSource Clock{2024, 3, 1};
  std::vector<TSeen> Seen;

private:
  TScopedTimeSource FClockInForce{Clock};
  std::vector<WNDPROC> FProcedures;
  bool FTornDown = false;
};

// Ends whatever loop runs when a test would otherwise hang: after a real
// timeout it closes popups and modal windows and posts the quit message
// with code -1. A test that passes never sees it fire.
class TLoopGuard {
public:
  TLoopGuard();
  bool Fired() const { return FFired; }

private:
  QTimer FTimer;
  bool FFired = false;
};

} // namespace win32::test
