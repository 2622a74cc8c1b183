// The end of a session and of the process.
//
// Qt's session manager asks the application to commit its data when the user
// logs off or the system shuts down; that is the query WM_QUERYENDSESSION
// stands for. Every window with a face (shown or hidden) is asked, in the
// order of creation, until one refuses; a refusal cancels the end of the
// session. When the session does end, Qt ends its event loops, and with them
// RunMessageLoop, which returns 0: the program then ends in order.
//
// SIGTERM and SIGINT end the program the same orderly way, through the quit
// message. The signal handler only writes a byte into a socket pair (nothing
// else is safe inside a handler); a QSocketNotifier on the other end reads it
// in the event loop and posts the quit message with code 0.

#include "platform/win32/user/Session.h"
#include "platform/win32/user/DispatchGuard.h"
#include "platform/win32/user/MessageQueue.h"
#include "platform/win32/user/Messages.h"
#include "platform/win32/user/Windows.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <vector>

namespace win32 {

namespace {

// The session's whole state; nothing outside this file reaches it. The
// socket pair is a plain object with static storage, not a function-local
// static, so that the signal handler reaches it without a guard of its
// initialisation: [0] is written by the handler, [1] read by the notifier.
int GSignalPipe[2] = {-1, -1};
bool GHandlersInstalled = false;

extern "C" void OnTerminationSignal(int) {
  const int savedErrno = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up; the byte may be lost then.
  [[maybe_unused]] const ssize_t written = write(GSignalPipe[0], &byte, 1);
  errno = savedErrno;
}

void InstallTerminationSignals() {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, GSignalPipe) != 0) {
    qWarning("win32: no socket pair for SIGTERM and SIGINT; they end the program at once");
    return;
  }
  auto* notifier = new QSocketNotifier(GSignalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char buffer[64];
    while (read(GSignalPipe[1], buffer, sizeof buffer) > 0) {
    }
    PostQuitMessage(0);
  });
  struct sigaction action{};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

} // namespace

namespace {

// Tells each of windows that the session goes on (WM_ENDSESSION with wParam
// FALSE), so that a window that stopped its work for the end takes it up again.
void TellSessionGoesOn(const std::vector<HWND>& windows) {
  for (const HWND hwnd : windows) {
    if (IsWindow(hwnd)) {
      SendMessageA(hwnd, WM_ENDSESSION, FALSE, 0);
    }
  }
}

// Asks every window with a face, in the order of creation, until one
// refuses; agreed receives the windows that agreed.
bool AskWindows(std::vector<HWND>& agreed) {
  for (const HWND hwnd : detail::WindowsWithFace()) {
    // A window destroyed by an earlier answer is not asked.
    if (!IsWindow(hwnd)) {
      continue;
    }
    if (SendMessageA(hwnd, WM_QUERYENDSESSION, 0, 0) == 0) {
      return false;
    }
    agreed.push_back(hwnd);
  }
  return true;
}

} // namespace

bool QueryEndSession() {
  std::vector<HWND> agreed;
  if (AskWindows(agreed)) {
    return true;
  }
  TellSessionGoesOn(agreed);
  return false;
}

void InstallSessionEndHandlers() {
  if (GHandlersInstalled || !qGuiApp) {
    return;
  }
  GHandlersInstalled = true;
  QObject::connect(
      qGuiApp, &QGuiApplication::commitDataRequest, qGuiApp,
      [](QSessionManager& manager) {
        detail::GuardedDispatch([&manager] {
          std::vector<HWND> agreed;
          if (!AskWindows(agreed)) {
            // The session manager takes a cancel only from a client that
            // was granted interaction; no dialog is shown.
            manager.allowsInteraction();
            manager.cancel();
          }
          // Qt tells neither that the session really ends nor that its end
          // was cancelled by another program, and it asks the same way for a
          // mere checkpoint. When the session does end, Qt ends its loops and
          // the run ends in order; until then the session goes on, and the
          // windows are told so at once.
          TellSessionGoesOn(agreed);
        });
      },
      Qt::DirectConnection);
  InstallTerminationSignals();
}

} // namespace win32
