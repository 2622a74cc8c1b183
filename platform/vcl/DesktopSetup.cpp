#include "platform/vcl/DesktopSetup.h"

#include "platform/vcl/FontSetup.h"

#include <cstdlib>

namespace vcl {

void PrepareDesktop() { setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 0); }

void SetUpDesktop() { InstallFontSubstitutes(); }

} // namespace vcl
