#pragma once

// Screen metrics: the primary screen and the virtual screen that covers all
// displays, in the platform's coordinates.

#include "platform/win32/Types.h"

#include <optional>

namespace win32 {

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_XVIRTUALSCREEN = 76;
inline constexpr int SM_YVIRTUALSCREEN = 77;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;
int GetSystemMetrics(int index);  // 0 for an index it does not know

// The primary screen and the virtual screen.
struct TScreenLayout {
  RECT Primary;
  RECT Virtual;
};
// While set, the metrics describe layout instead of the desktop's screens,
// for a caller that must not depend on the display it runs on (a test);
// std::nullopt gives the desktop's screens back.
void SetScreenLayoutOverride(std::optional<TScreenLayout> layout);

} // namespace win32
