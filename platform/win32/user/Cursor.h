#pragma once

// The cursor position, in the platform's screen coordinates.

#include "platform/win32/kernel/Types.h"

#include <optional>

namespace win32 {

// The pointer's position in screen coordinates (Metrics.h).
BOOL GetCursorPos(POINT* point);

namespace detail {

// The cursor position of the message being dispatched, if it has one (a tray
// callback carries the point of the click); GetCursorPos answers it first.
std::optional<POINT>& DispatchCursor();

} // namespace detail

} // namespace win32
