#pragma once

// Window procedures and the object-instance facility: callables registered
// under 32-bit ids ("addresses").

#include "platform/win32/kernel/Types.h"

#include <functional>

namespace win32 {

// A plain window procedure, as a function of the program would be.
using TWindowProcedure = std::function<LRESULT(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)>;

// Registers a plain procedure and gives it an id ("address"); never 0.
WNDPROC RegisterWindowProcedure(TWindowProcedure procedure);
// Takes a registered procedure back; calls to its id are refused from then on.
void UnregisterWindowProcedure(WNDPROC procedure);

// The object-instance facility: turns a method that takes the message record
// into a window procedure id. The stub packs the four arguments into a
// TMessage with Result 0, calls the method and returns the record's Result.
WNDPROC MakeObjectInstance(std::function<void(TMessage&)> method);
// Takes an object instance back. Calling a freed id is a detected error: the
// call returns 0 and reaches nothing.
void FreeObjectInstance(WNDPROC instance);

// Calls the registered procedure with the four arguments and returns its
// result. An id that is no live procedure is refused: the call returns 0 and
// reaches nothing. Id 0 is no registered procedure; CallWindowProcA (the
// window layer) makes it the default procedure.
LRESULT CallRegisteredProcedure(WNDPROC procedure, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace win32
