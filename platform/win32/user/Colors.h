#pragma once

// The system colours, from the desktop's palette.

#include "platform/win32/kernel/Types.h"

namespace win32 {

inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
// From the desktop's palette; 0 for an index it does not know.
COLORREF GetSysColor(int index);

} // namespace win32
