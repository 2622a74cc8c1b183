// The program entry. It takes no command line and ends with exit code 0.

#include "app/Program.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/PlatformRuntime.h"
#include "timekeeping/ClockTexts.h"

int main(int argc, char** argv) {
  PreferXWayland();
  // The locale texts come from the C library alone, so they are read before
  // the application object exists.
  LoadLocaleTexts();
  {
    // Starts Qt and constructs the application object, which loads the
    // application icon and creates the application's own window. At the end
    // of the scope it destroys the application with the main window and
    // everything the window owns, the tray icon among them.
    vcl::TPlatformRuntime runtime(argc, argv);
    StartUhr(*vcl::Application);
    RunUhr(*vcl::Application);
  }
  return 0;
}
