/*
 * Gives each test a fresh platform, windows that log their messages, and a way out of a loop that
 * hangs. Each window's procedure appends to Seen first and only then asks the test's handler, so a
 * handler can already find its own message there. After TearDown the log goes on but the handlers
 * stay silent.
 */
#include "UserFixture.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace win32::test {

std::ostream& operator<<(std::ostream& out, const TSeen& seen) {
  return out << "{window " << seen.Window << ", msg " << seen.Msg << ", wParam " << seen.WParam << ", lParam "
             << seen.LParam << "}";
}

UserTest::UserTest() { ResetUserStateForTesting(); }

void UserTest::TearDown() {
  FTornDown = true;
  ResetUserStateForTesting();
}

UserTest::~UserTest() {
  ResetUserStateForTesting();
  // Unregistered only after the reset, which destroys the windows that still call these
  // procedures.
  for (const WNDPROC procedure : FProcedures) {
    UnregisterWindowProcedure(procedure);
  }
}

HWND UserTest::MakeWindow(QWidget* widget, std::function<LRESULT(const TSeen&)> onMessage) {
  const WNDPROC procedure =
      RegisterWindowProcedure([this, onMessage](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        const TSeen seen{hwnd, msg, wParam, lParam};
        Seen.push_back(seen);
        return onMessage && !FTornDown ? onMessage(seen) : 0;
      });
  FProcedures.push_back(procedure);
  return CreateWindowRecord("TTestWindow", "test", procedure, widget);
}

std::vector<TSeen> UserTest::SeenOf(UINT msg) const {
  std::vector<TSeen> result;
  for (const TSeen& seen : Seen) {
    if (seen.Msg == msg) {
      result.push_back(seen);
    }
  }
  return result;
}

TLoopGuard::TLoopGuard() {
  FTimer.setSingleShot(true);
  QObject::connect(&FTimer, &QTimer::timeout, [this] {
    FFired = true;
    // Repeated because popups can be stacked and only the topmost is reported.
    while (QWidget* popup = QApplication::activePopupWidget()) {
      popup->close();
    }
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      dialog->reject();
    }
    PostQuitMessage(-1);
  });
  FTimer.start(10'000);
}

} // namespace win32::test
