#pragma once

namespace desktop {

// What a tray reports of the mouse on an icon.
enum class TTrayClick {
  LeftDown,
  RightDown,
  LeftDoubleClick, // the second press of a double click of the left button
};

} // namespace desktop
