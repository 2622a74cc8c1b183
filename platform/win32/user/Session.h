#pragma once

// The end of a session and of the process.

namespace win32 {

// Lets the end of the session and the signals SIGTERM and SIGINT end the
// program in order: Qt's session manager asks QueryEndSession and cancels the
// end when it is refused; either signal posts the quit message with code 0.
// RunMessageLoop calls it; calling it again does nothing.
void InstallSessionEndHandlers();

// Sends WM_QUERYENDSESSION to every window that has a face (shown or hidden),
// in the order of creation, until one answers 0; true when none refused. On a
// refusal the windows that had agreed receive WM_ENDSESSION with wParam FALSE:
// the session goes on. Qt's session manager asks the same way and cancels the
// end of the session on a refusal; since Qt says neither whether the session
// then really ends nor whether another program cancelled it, the windows that
// agreed are told at once that the session goes on, and a real end comes as
// the end of the loops.
bool QueryEndSession();

} // namespace win32
