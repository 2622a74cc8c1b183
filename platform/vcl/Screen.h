#pragma once

#include "platform/vcl/Graphics.h"

// The screen and the mouse, read live from the platform.
namespace vcl {

class TScreen {
public:
  // The logical pixel density of the primary screen (Qt's own high-DPI
  // scaling is off, so pixels are device pixels); 96 without a screen.
  int PixelsPerInch() const;
  // The primary display (SM_CXSCREEN, SM_CYSCREEN).
  int Width() const;
  int Height() const;
  // The virtual screen spanning every display (SM_CXVIRTUALSCREEN, ...).
  int DesktopWidth() const;
  int DesktopHeight() const;
};

class TMouse {
public:
  // The cursor's position in screen coordinates (GetCursorPos).
  TPoint CursorPos() const;
};

extern TScreen* const Screen;
extern TMouse* const Mouse;

} // namespace vcl
