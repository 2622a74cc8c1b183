// The main loop: the queue's loop with the end of the session handled. It
// sits above both, so that the queue needs nothing of the session, which
// posts the quit message.

#include "platform/win32/user/MessageLoop.h"

#include "platform/win32/user/MessageQueue.h"
#include "platform/win32/user/Session.h"

namespace win32 {

int RunMessageLoop() {
  // Installing does nothing when it was done before or there is no GUI
  // application, so it may come before the queue's own checks.
  InstallSessionEndHandlers();
  return detail::RunMainLoop();
}

} // namespace win32
