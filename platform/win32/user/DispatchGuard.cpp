// The guard around every dispatch that starts in Qt's event loop, and the
// handler it hands an escaped exception to.

#include "platform/win32/user/DispatchGuard.h"

#include <QtGlobal>

#include <exception>
#include <utility>

namespace win32 {

namespace {

// The guard's whole state: the handler that SetDispatchExceptionHandler set.
std::function<void()>& ExceptionHandler() {
  static std::function<void()> handler;
  return handler;
}

} // namespace

void SetDispatchExceptionHandler(std::function<void()> handler) { ExceptionHandler() = std::move(handler); }

void detail::GuardedDispatch(const std::function<void()>& work) {
  try {
    work();
  } catch (...) {
    const std::function<void()> handler = ExceptionHandler();
    if (handler) {
      try {
        handler();
        return;
      } catch (...) {
        // A handler that fails itself leaves the program no sound way on.
      }
    }
    try {
      throw;
    } catch (const std::exception& error) {
      qFatal("win32: an exception escaped a window procedure: %s", error.what());
    } catch (...) {
      qFatal("win32: an exception escaped a window procedure");
    }
  }
}

} // namespace win32
