#pragma once

// The cursor position, in the platform's screen coordinates.

#include "platform/win32/Types.h"

#include <optional>

namespace win32 {

BOOL GetCursorPos(POINT* point);
void SetCursorPosForTesting(std::optional<POINT> point);

} // namespace win32
