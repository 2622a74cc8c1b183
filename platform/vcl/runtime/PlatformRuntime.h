#pragma once

#include "platform/desktop/DesktopProblem.h"

#include <memory>
#include <string>

class QApplication;

namespace vcl {

class TApplication;

// What the run time needs of the program that it runs: its name, for Qt
// where the command line names none, and its words for what keeps the
// desktop from serving it.
struct TProgramFacts {
  std::string Name;
  desktop::TDesktopWording Wording;
};

// The platform's run time for the program: what starts before the program's
// own code and ends after it. The constructor first chooses Qt's platform
// where the user chose none (PreferredQtPlatform: XWayland in a Wayland
// session that has it), then checks that the process
// can start at all (StartupChecks.h: its limits, the display) and raises
// EStartupError with the program's line for the user when not; until the
// first loop runs, a fatal message of Qt ends the process with such a line too. It switches Qt's own high-DPI
// scaling off (QT_ENABLE_HIGHDPI_SCALING=0, so that pixels are pixels),
// makes X11 repaints go without shared memory unless the user chose
// otherwise (QT_XCB_NO_MITSHM=1: one wake-up per repaint instead of three),
// creates the QApplication with the program's name alone (argv[0], else the
// name in program; the program reads no command line), keeps Qt from quitting when the last window closes, and
// constructs the application object (vcl::Application). The destructor
// destroys the application object, with every form and component it owns,
// and then the QApplication.
class TPlatformRuntime {
public:
  TPlatformRuntime(int argc, char** argv, TProgramFacts program);
  ~TPlatformRuntime();
  TPlatformRuntime(const TPlatformRuntime&) = delete;
  TPlatformRuntime& operator=(const TPlatformRuntime&) = delete;

private:
  TProgramFacts FProgram;
  int FArgc = 1;
  char* FArgv[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> FQtApplication;
  std::unique_ptr<TApplication> FApplication;
};

} // namespace vcl
