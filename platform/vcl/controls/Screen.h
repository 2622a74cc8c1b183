#pragma once

#include "platform/vcl/Geometry.h"

// The screen and the mouse, read live from the platform; the screen also
// keeps what the forms learn about the desktop's window frames.
namespace vcl {

// The density that forms scale to on a screen whose fonts are set to
// fontDensity pixels per inch (Xft.dpi) and whose device pixel ratio is
// ratio. A desktop at 200 % may set both, a font density of 192 and a ratio
// of 2: they name one enlargement, not two. So the larger of the two holds,
// and the ratio supplies its part of it: above a ratio of 1 the density is
// fontDensity / ratio, and at least 96; at a ratio of 1 or less it is
// fontDensity.
int FormPixelsPerInch(double fontDensity, double ratio);

class TScreen {
public:
  // The pixel density of the primary screen in the forms' pixels, which the
  // device pixel ratio enlarges (Qt's own high-DPI scaling is off, so
  // without a ratio they are device pixels): FormPixelsPerInch of the
  // desktop's font density and the screen's ratio; 96 without a screen.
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
