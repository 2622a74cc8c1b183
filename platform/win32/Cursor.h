#pragma once

// The cursor position, in the platform's screen coordinates.

#include "platform/win32/Types.h"

#include <optional>

namespace win32 {

// The pointer's position in screen coordinates (Metrics.h).
BOOL GetCursorPos(POINT* point);
// While set, GetCursorPos answers point instead of the pointer's position;
// point is in the desktop's coordinates, as the pointer device reports it,
// and is mapped as the real position is. std::nullopt gives the pointer's
// position back.
void SetCursorPosOverride(std::optional<POINT> point);

namespace detail {

// The cursor position of the message being dispatched, if it has one (a tray
// callback carries the point of the click); GetCursorPos answers it first.
std::optional<POINT>& DispatchCursor();

// Screen coordinates (origin at the primary display's top-left corner) of a
// point on the desktop, as Qt names it.
POINT ScreenPointOf(int desktopX, int desktopY);

} // namespace detail

} // namespace win32
