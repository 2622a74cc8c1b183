// The program entry. It takes no command line and ends with exit code 0, or
// with 1 and one line on standard error when it cannot start.

#include "app/DesktopLines.h"
#include "app/Program.h"
#include "platform/desktop/InstanceDoor.h"
#include "platform/desktop/StartupChecks.h"
#include "platform/vcl/runtime/Application.h"
#include "platform/vcl/runtime/PlatformRuntime.h"
#include "timekeeping/ClockTexts.h"

#include <QGuiApplication>
#include <QString>

#include <cstdio>
#include <new>
#include <string>

namespace {

// Longer than any start-up takes on a loaded machine, short enough that a
// hanging one is given up while the user still waits for the window.
constexpr unsigned StartupLimitSeconds = 30;
// How long a start waits for the answers of the program's other runs in the
// session: theirs come from their loops at once; a stopped one costs this.
constexpr int OtherRunsLimitMs = 2000;

int Fail(const char* line) {
  std::fprintf(stderr, "%s\n", line);
  return 1;
}

} // namespace

int main(int argc, char** argv) {
  desktop::ArmStartupWatchdog(StartupLimitSeconds, DesktopLine({desktop::TDesktopProblem::TKind::StartupHangs}));
  // The windows' app id (Wayland's, and the desktop file name Qt gives the
  // desktop) is the one that names the desktop entry and the metainfo.
  QGuiApplication::setDesktopFileName(QStringLiteral(UHR_APP_ID));
  try {
    // The locale texts come from the C library alone, so they are read before
    // the application object exists.
    LoadLocaleTexts();
    // Starts Qt and constructs the application object, which loads the
    // application icon and creates the application's own window. At the end
    // of the scope it destroys the application with the main window and
    // everything the window owns, the tray icon among them.
    vcl::TPlatformRuntime runtime(argc, argv, UhrProgramFacts());
    // A clock of the session hidden in the notification area comes back
    // instead of a second one; where every clock is on the screen, this
    // start opens one more.
    const std::string session = desktop::InstanceSession();
    if (desktop::CallOtherInstances(UHR_APP_ID, session, OtherRunsLimitMs)) {
      return 0;
    }
    StartUhr(*vcl::Application);
    const desktop::TInstanceDoor door(UHR_APP_ID, session, BringUhrBack);
    RunUhr(*vcl::Application);
  } catch (const desktop::EStartupError& error) {
    return Fail(error.Message().c_str());
  } catch (const std::bad_alloc&) {
    return Fail("uhr: Nicht genügend Speicher.");
  }
  return 0;
}
