#pragma once

// The menu of a notification-area icon as a tray that shows it itself takes
// it from the program, through the layers above.

#include <functional>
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

// How a tray that draws an icon's menu itself reaches the program's menu:
// the items as they are now, and running one of them by its Index at each
// level. The program hands it in for each icon; either may be empty.
struct TTrayMenuProvider {
  std::function<std::vector<TTrayMenuItem>()> Items;
  std::function<void(const std::vector<int>& chosen)> Choose;
};

} // namespace desktop
