#include "platform/vcl/runtime/PlatformRuntime.h"

#include "platform/desktop/DesktopSetup.h"
#include "platform/desktop/DisplaySession.h"
#include "platform/desktop/StartupChecks.h"
#include "platform/vcl/runtime/Application.h"
#include "platform/vcl/runtime/FontSetup.h"
#include "platform/win32/user/Session.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace vcl {

TPlatformRuntime::TPlatformRuntime(int argc, char** argv, TProgramFacts program) : FProgram(std::move(program)) {
  // The window layer places its windows, which a Wayland client cannot: in a
  // Wayland session Qt talks to XWayland where there is one. The checks
  // below then look at the display Qt will use.
  if (const std::optional<std::string> platform = desktop::PreferredQtPlatform()) {
    setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
  }
  // What Qt would turn into an abort or a hang is said in one line instead.
  desktop::CheckStartup(FProgram.Wording);
  desktop::BeginStartup(FProgram.Wording);
  // Pixels are pixels: the program scales its layout itself.
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  // Under X11, Qt hands every repaint over through shared memory and waits
  // for the server's completion event, which wakes its event thread and then
  // the main thread: three wake-ups a tick instead of one. For a window this
  // small the plain protocol costs nothing more, so it is the default here
  // (a user's own setting stands).
  setenv("QT_XCB_NO_MITSHM", "1", 0);
  desktop::PrepareDesktop();
  FArgv[0] = argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : FProgram.Name.data();
  FQtApplication = std::make_unique<QApplication>(FArgc, FArgv);
  InstallFontSubstitutes();
  // A signal or the end of the session during start-up (the window may be
  // on the screen before the main loop runs) posts the quit message, which
  // waits for the main loop: the program still ends in order.
  win32::InstallSessionEndHandlers();
  // Hiding the only window into the notification area must not end the run.
  QApplication::setQuitOnLastWindowClosed(false);
  FApplication = std::make_unique<TApplication>();
  // The start-up is over when the first loop runs.
  QTimer::singleShot(0, FQtApplication.get(), [] { desktop::EndStartup(); });
}

TPlatformRuntime::~TPlatformRuntime() {
  FApplication.reset();
  // A run that ends by an exception ends with exit code 1.
  desktop::BoundDesktopFarewell(desktop::DesktopFarewellSeconds, std::uncaught_exceptions() > 0 ? 1 : 0,
                                FProgram.Wording({desktop::TDesktopProblem::TKind::FarewellHangs}));
  FQtApplication.reset();
}

} // namespace vcl
