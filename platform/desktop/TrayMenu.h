#pragma once

// The menu of a notification-area icon as a tray that shows it itself takes
// it from the program, through the layers above.

#include <string>
#include <vector>

namespace desktop {

// An item of the menu, as the popup menu describes it: its visible items
// only, each with its place among all the items of its parent.
struct TTrayMenuItem {
  int Index = 0;
  std::string Caption; // "-" for a separator
  bool Enabled = true;
  bool Checked = false;
  std::vector<TTrayMenuItem> Items; // a submenu's
};

enum class TTrayMenuMode {
  Open,     // open as usual
  Describe, // answer the items with AnswerTrayMenuRequest, open nothing
  Choose,   // run the item that Chosen names, open nothing
};

struct TTrayMenuRequest {
  TTrayMenuMode Mode = TTrayMenuMode::Open;
  std::vector<int> Chosen; // the Index of the item at each level
};

} // namespace desktop
