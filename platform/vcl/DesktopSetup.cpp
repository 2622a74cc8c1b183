#include "platform/vcl/DesktopSetup.h"

#include "platform/vcl/FontSetup.h"
#include "platform/win32/Session.h"

#include <unistd.h>
#include <csignal>

namespace vcl {

void SetUpDesktop() {
  InstallFontSubstitutes();
  // A signal or the end of the session during start-up (the window may be
  // on the screen before the main loop runs) posts the quit message, which
  // waits for the main loop: the program still ends in order.
  win32::InstallSessionEndHandlers();
}

namespace {

// Read by the signal handler only.
volatile sig_atomic_t FarewellExitCode = 0;

void FarewellHangs(int) {
  static const char line[] = "uhr: Die Anzeige gibt Uhr nicht frei; Uhr endet ohne sie.\n";
  // Straight to the descriptor: nothing may be left in a buffer at _exit.
  ssize_t ignored = write(STDERR_FILENO, line, sizeof line - 1);
  (void)ignored;
  _exit(FarewellExitCode);
}

} // namespace

void BoundDesktopFarewell(unsigned seconds, int exitCode) {
  FarewellExitCode = exitCode;
  struct sigaction action {};
  action.sa_handler = FarewellHangs;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  alarm(seconds);
}

} // namespace vcl
