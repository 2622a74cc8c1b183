#pragma once

// The places of the main window's controls in its client area, at 96 pixels
// per inch, as the program's stored layout has them (read by
// tools/uhr-geometry, whose path the test program is built with as
// UHR_GEOMETRY_TOOL). Without them no test can aim, so the program stops at
// once.

#include "UhrDesktop.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace uhr::e2e {

struct TPoint {
  int X;
  int Y;
};

inline TRect ControlPlace(const std::string& name) {
  std::istringstream place(RunCommand(std::string(UHR_GEOMETRY_TOOL) + " " + name));
  TRect rect;
  if (!(place >> rect.Left >> rect.Top >> rect.Width >> rect.Height)) {
    std::fprintf(stderr, "no place for %s in the stored layout\n", name.c_str());
    std::abort();
  }
  return rect;
}

// The middle of a control, where a click aims.
inline TPoint Centre(const std::string& control) {
  const TRect place = ControlPlace(control);
  return {place.Left + place.Width / 2, place.Top + place.Height / 2};
}

} // namespace uhr::e2e
