#include "platform/vcl/PlatformRuntime.h"

#include "platform/vcl/Application.h"
#include "platform/vcl/DesktopSetup.h"
#include "platform/vcl/StartupChecks.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <exception>

namespace vcl {

namespace {
char DefaultProgramName[] = "uhr";
}

TPlatformRuntime::TPlatformRuntime(int argc, char** argv) {
  // What Qt would turn into an abort or a hang is said in one line instead.
  CheckStartup();
  BeginStartup();
  // Pixels are pixels: the program scales its layout itself.
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  // Under X11, Qt hands every repaint over through shared memory and waits
  // for the server's completion event, which wakes its event thread and then
  // the main thread: three wake-ups a tick instead of one. For a window this
  // small the plain protocol costs nothing more, so it is the default here
  // (a user's own setting stands).
  setenv("QT_XCB_NO_MITSHM", "1", 0);
  PrepareDesktop();
  FArgv[0] = argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : DefaultProgramName;
  FQtApplication = std::make_unique<QApplication>(FArgc, FArgv);
  SetUpDesktop();
  // Hiding the only window into the notification area must not end the run.
  QApplication::setQuitOnLastWindowClosed(false);
  FApplication = std::make_unique<TApplication>();
  // The start-up is over when the first loop runs.
  QTimer::singleShot(0, FQtApplication.get(), [] { EndStartup(); });
}

TPlatformRuntime::~TPlatformRuntime() {
  FApplication.reset();
  // A run that ends by an exception ends with exit code 1.
  BoundDesktopFarewell(DesktopFarewellSeconds, std::uncaught_exceptions() > 0 ? 1 : 0);
  FQtApplication.reset();
}

} // namespace vcl
