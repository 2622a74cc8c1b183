#include "platform/vcl/DesktopSetup.h"

#include "platform/vcl/FontSetup.h"
#include "platform/win32/Session.h"

#include <cstdlib>

namespace vcl {

void PrepareDesktop() { setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 0); }

void SetUpDesktop() {
  InstallFontSubstitutes();
  // A signal or the end of the session during start-up (the window may be
  // on the screen before the main loop runs) posts the quit message, which
  // waits for the main loop: the program still ends in order.
  win32::InstallSessionEndHandlers();
}

} // namespace vcl
