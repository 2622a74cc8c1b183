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

// Ends the program for the escaped exception that nothing could handle;
// after names what else went wrong ("" for nothing).
[[noreturn]] void EndFor(const std::exception_ptr& escaped, const char* after) {
  try {
    std::rethrow_exception(escaped);
  } catch (const std::exception& error) {
    qFatal("win32: an exception escaped a window procedure: %s%s", error.what(), after);
  } catch (...) {
    qFatal("win32: an exception escaped a window procedure%s", after);
  }
}

} // namespace

void SetDispatchExceptionHandler(std::function<void()> handler) { ExceptionHandler() = std::move(handler); }

void detail::GuardedDispatch(const std::function<void()>& work) {
  try {
    work();
  } catch (...) {
    const std::exception_ptr escaped = std::current_exception();
    const std::function<void()> handler = ExceptionHandler();
    if (!handler) {
      EndFor(escaped, "");
    }
    try {
      handler();
    } catch (...) {
      // A handler that fails itself leaves the program no sound way on.
      EndFor(escaped, "; its handler failed too");
    }
  }
}

} // namespace win32
