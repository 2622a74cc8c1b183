#pragma once

// The program's main loop.

namespace win32 {

// Runs the main loop on Qt's event loop until it fetches WM_QUIT; returns its
// exit code. Posted messages and timers are delivered in nested loops too.
// The end of the session and the termination signals end it in order (see
// InstallSessionEndHandlers). Refuses (rtl::Exception) to run when the main
// loop runs already or there is no application object.
int RunMessageLoop();

} // namespace win32
