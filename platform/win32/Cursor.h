#pragma once

// The cursor position, in the platform's screen coordinates.

#include "platform/win32/Types.h"

#include <optional>

namespace win32 {

BOOL GetCursorPos(POINT* point);
// While set, GetCursorPos answers point instead of the pointer's position;
// std::nullopt gives the pointer's position back.
void SetCursorPosOverride(std::optional<POINT> point);

} // namespace win32
