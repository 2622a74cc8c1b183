#pragma once

// The guard around every dispatch that starts in Qt's event loop.

#include <functional>

namespace win32 {

// Messages that Qt's event loop hands over (posted messages, timer expiry,
// close requests, the session manager's query) are dispatched inside Qt, where
// no exception may pass. One that escapes a window procedure there goes to
// handler, called inside the catch block (so it may rethrow to inspect it);
// with no handler set, the program ends with the exception's message. Where
// the program itself dispatches (SendMessageA, the messages that
// ProcessPendingMessages takes from the queue), the exception goes on
// to its caller as usual.
void SetDispatchExceptionHandler(std::function<void()> handler);

namespace detail {

// Runs work, which dispatches window messages, where Qt's event loop called
// in (a posted wake-up, a timer, a close event, the session manager). An
// exception must not unwind through Qt's event loop: one that escapes work is
// handed to the handler of SetDispatchExceptionHandler, or ends the program
// with its message when none is set.
void GuardedDispatch(const std::function<void()>& work);

} // namespace detail

} // namespace win32
