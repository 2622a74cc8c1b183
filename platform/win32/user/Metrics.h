#pragma once

// Screen metrics: the primary screen and the virtual screen that covers all
// displays, in the platform's coordinates.

#include "platform/win32/kernel/Types.h"

namespace win32 {

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_XVIRTUALSCREEN = 76;
inline constexpr int SM_YVIRTUALSCREEN = 77;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;
// Screen coordinates have their origin at the primary display's top-left
// corner (negative left of it or above it), as on the original platform;
// SM_CXSCREEN and SM_CYSCREEN are the primary display's size, the virtual
// screen spans every display in the same coordinates. The layout is read
// afresh at every call, so a display added, removed or made primary counts
// from the next call on. 0 for an index it does not know or without a display.
int GetSystemMetrics(int index);

// The desktop's coordinates are the window system's (Qt's global ones: the
// origin at the top-left corner of the whole X screen). These two map a
// point between them and screen coordinates.
POINT ScreenToDesktop(POINT point);
POINT DesktopToScreen(POINT point);

} // namespace win32
