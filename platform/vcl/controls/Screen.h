#pragma once

#include "platform/vcl/Geometry.h"

// The screen and the mouse, read live from the platform; the screen also
// keeps what the forms learn about the desktop's window frames.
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

  // The frame margins (left, top, right, bottom) of the last window whose
  // frame was known: the best guess for a window that the window manager
  // has not framed yet. Empty until a form learns one.
  TRect LastFrameMargins() const { return FLastFrameMargins; }
  void SetLastFrameMargins(const TRect& margins) { FLastFrameMargins = margins; }

  // Forgets what was learned about the desktop; a new application object
  // starts from here.
  void Reset() { FLastFrameMargins = TRect{}; }

private:
  TRect FLastFrameMargins{};
};

class TMouse {
public:
  // The cursor's position in screen coordinates (GetCursorPos).
  TPoint CursorPos() const;
};

extern TScreen* const Screen;
extern TMouse* const Mouse;

} // namespace vcl
