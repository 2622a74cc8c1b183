/*
 * Reads the state of the desktop for the tray tests, mostly by running command-line tools (xprop,
 * xwininfo, gdbus) and picking the answer out of their text with regular expressions. The
 * functions keep nothing between calls, so a result is a snapshot and callers poll it with WaitFor
 * until it fits. The X side finds windows, icons and tips; the bus side goes from the watcher's
 * list to one item's bus name, which then addresses the property reads, the method calls and the
 * top-bar lookups. The GNOME functions all go through CallProbe.
 */
#include "TrayDesktop.h"

#include <sys/wait.h>
#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>

namespace uhr::e2e {

std::optional<TRect> WorkArea() {
  const std::string text = RunCommand("xprop -root _NET_WORKAREA");
  // Takes the first four numbers after the equals sign, so where the property lists an area for
  // each of several desktops, the first one counts. "= 0, 32, 1280, 768" gives left 0, top 32,
  // width 1280, height 768.
  const std::regex area(R"(=\s*(-?\d+),\s*(-?\d+),\s*(\d+),\s*(\d+))");
  std::smatch match;
  if (std::regex_search(text, match, area))
    return TRect{std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]), std::stoi(match[4])};
  // No window manager says (XWayland): the whole screen.
  const std::string root = RunCommand("xwininfo -root");
  std::smatch width;
  std::smatch height;
  if (!std::regex_search(root, width, std::regex(R"(Width:\s+(\d+))")) ||
      !std::regex_search(root, height, std::regex(R"(Height:\s+(\d+))")))
    return std::nullopt;
  return TRect{0, 0, std::stoi(width[1]), std::stoi(height[1])};
}

std::pair<int, int> MenuDistance(const TWindowInfo& menu, int x, int y) {
  // Without a known area the huge rectangle leaves any point on a real screen unclamped.
  const TRect area = WorkArea().value_or(TRect{0, 0, 1 << 20, 1 << 20});
  // std::clamp needs a lower bound no greater than the upper one, so the menu must fit into the
  // area. With an area that starts at top 32, a request at y = 16 is expected at 32, and a menu
  // there has distance 0.
  const int left = std::clamp(x, area.Left, area.Right() - menu.Client.Width);
  const int top = std::clamp(y, area.Top, area.Bottom() - menu.Client.Height);
  return {menu.Client.Left - left, menu.Client.Top - top};
}

// Every window listed below a top-level window of another program and
// indented deeper is inside it; an icon of the program is one of its class
// there, of an icon's size.
std::vector<TRect> EmbeddedIcons(int pid) {
  std::vector<TRect> icons;
  std::istringstream lines(RunCommand("xwininfo -root -tree"));
  // Groups: indent, window id, width, height, then the absolute position. The offsets relative to
  // the parent are matched but not captured: "24x24+0+0  +1200+776" gives a size of 24 x 24 at
  // 1200, 776.
  const std::regex line(R"x(^( +)(0x[0-9a-f]+) .*\("uhr" "uhr"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))x");
  const std::string topLevelIndent = "     0x";
  std::string text;
  std::smatch match;
  while (std::getline(lines, text)) {
    // A line that begins with exactly five spaces and the id is a direct child of the root, so it
    // is one of the program's own top-level windows and not embedded.
    if (!std::regex_search(text, match, line) || text.rfind(topLevelIndent, 0) == 0) continue;
    const int width = std::stoi(match[3]);
    const int height = std::stoi(match[4]);
    // The size comes from text already read, so large windows drop out before the commands below
    // are run for them.
    if (width > 64 || height > 64) continue;
    const std::optional<TWindowInfo> info = WindowInfo(match[2]);
    if (!info || !info->Viewable) continue;
    // The whole output is compared, line end included: a window without the property, or of
    // another process of the same class, is passed over.
    if (RunCommand("xprop -id " + std::string(match[2]) + " _NET_WM_PID") !=
        "_NET_WM_PID(CARDINAL) = " + std::to_string(pid) + "\n")
      continue;
    icons.push_back({std::stoi(match[5]), std::stoi(match[6]), width, height});
  }
  return icons;
}

// One pixel with blue above 100 and red below 80 is enough. Green is not looked at; white fails on
// its red.
bool ShowsTheIconImage(const TRect& area) {
  const TPicture shown = GrabScreen().Crop(area);
  for (int y = 0; y < shown.Height(); ++y)
    for (int x = 0; x < shown.Width(); ++x)
      if (const TRgb p = shown.Pixel(x, y); p.B > 100 && p.R < 80) return true;
  return false;
}

std::optional<TRect> MarkedPixels(const TPicture& picture, const TRect& area,
                                  const std::function<bool(int x, int y)>& marked) {
  // The bounds start inside out, so the first marked pixel sets all four, and right stays -1 when
  // there is none.
  int left = picture.Width();
  int top = picture.Height();
  int right = -1;
  int bottom = -1;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      if (marked(x, y)) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) return std::nullopt;
  // The picture must be the crop of area, since its pixel (0, 0) is put at area's corner. Both
  // bounds are inclusive, hence the + 1: columns 3 to 18 in an area at left 100 give left 103 and
  // width 16.
  return TRect{area.Left + left, area.Top + top, right - left + 1, bottom - top + 1};
}

std::optional<TRect> IconImageWithin(const TRect& area) {
  const TPicture shown = GrabScreen().Crop(area);
  return MarkedPixels(shown, area, [&](int x, int y) {
    const TRgb p = shown.Pixel(x, y);
    return p.B > 100 && p.R < 80;
  });
}

std::string IconWindowAt(const TRect& icon, const std::string& mainWindow) {
  for (const std::string& id : VisibleWindowsOfClass("uhr")) {
    // Only the top-left corner is compared, and it must match exactly. The main window is left out
    // even if it stands there.
    const std::optional<TWindowInfo> info = WindowInfo(id);
    if (id != mainWindow && info && info->Client.Left == icon.Left && info->Client.Top == icon.Top) return id;
  }
  return "";
}

std::optional<TWindowInfo> ShownTip(const std::string& mainWindow, const std::string& iconWindow) {
  for (const std::string& id : VisibleWindowsOfClass("uhr")) {
    if (id == mainWindow || id == iconWindow) continue;
    const std::optional<TWindowInfo> info = WindowInfo(id);
    // A window can vanish between the listing and this reading, so missing info just moves on to
    // the next one.
    if (info && info->Viewable && info->Client.Width > 40 && info->Client.Height < 60) return info;
  }
  return std::nullopt;
}

bool Mapped(const std::string& window) {
  const std::optional<TWindowInfo> info = WindowInfo(window);
  return info && info->Viewable;
}

std::optional<TRect> SettledPlace(const std::string& window) {
  std::optional<TRect> last;
  int same = 0;
  WaitFor([&] {
    const std::optional<TWindowInfo> info = WindowInfo(window);
    if (!info || !info->Viewable) {
      same = 0;
      return false;
    }
    const TRect now = info->Client;
    // Counts readings that repeat the position before them; the size is not compared. Places (0,
    // 0), (5, 20), (5, 20), (5, 20) give 0, 0, 1, 2, and 2 ends the wait.
    same = last && now.Left == last->Left && now.Top == last->Top ? same + 1 : 0;
    last = now;
    return same >= 2;
  });
  return same >= 2 ? last : std::nullopt;
}

bool Iconic(const std::string& window) {
  return RunCommand("xprop -id '" + window + "' WM_STATE").find("window state: Iconic") != std::string::npos;
}

bool Panel(const std::string& command) {
  const char* panel = std::getenv("UHR_SNI_PANEL");
  if (panel == nullptr) return false;
  // The script bounds its own waits (a minute each, Cinnamon's start tried
  // twice); this bounds the script.
  const int status = std::system(("timeout 150 '" + std::string(panel) + "' " + command).c_str());
  // When the time is up, timeout exits with 124, so a script that hangs counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> RegisteredItems() {
  const std::string text = RunCommand(
      "gdbus call --session --timeout 5 -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher "
      "-m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems");
  std::vector<std::string> items;
  const std::regex item(R"('([^']+)')");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), item); it != std::sregex_iterator(); ++it)
    items.push_back((*it)[1]);
  return items;
}

std::string ItemOf(int pid) {
  // The closing hyphen keeps pid 47 from matching an item of pid 4711.
  const std::string prefix = "org.kde.StatusNotifierItem-" + std::to_string(pid) + "-";
  for (const std::string& item : RegisteredItems()) {
    // The watcher may list an item with its object path; cutting at the slash leaves the bare bus
    // name that gdbus takes after -d. Without a slash, find gives npos and the whole string is
    // kept.
    if (item.rfind(prefix, 0) == 0) return item.substr(0, item.find('/'));
  }
  return {};
}

// The reply is a variant within a tuple, so the title Uhr comes back as "(<'Uhr'>,)" with a line
// end, and comparisons must include all of that.
std::string ItemProperty(const std::string& service, const std::string& name) {
  return RunCommand("gdbus call --session --timeout 5 -d '" + service +
                    "' -o /StatusNotifierItem -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem " +
                    name);
}

bool CallItem(const std::string& service, const std::string& method, int x, int y) {
  int exitCode = -1;
  RunCommand("gdbus call --session --timeout 5 -d '" + service +
                 "' -o /StatusNotifierItem -m org.kde.StatusNotifierItem." + method + " " + std::to_string(x) + " " +
                 std::to_string(y),
             &exitCode);
  // True means that the item answered the call, not that its effect is visible yet: a menu still
  // has to be waited for.
  return exitCode == 0;
}

bool BusNameOwned(const std::string& name) {
  const std::string text = RunCommand(
      "gdbus call --session --timeout 5 -d org.freedesktop.DBus -o /org/freedesktop/DBus -m "
      "org.freedesktop.DBus.NameHasOwner '" +
      name + "'");
  return text.find("true") != std::string::npos;
}

std::string SniHost() {
  const char* host = std::getenv("UHR_SNI_HOST");
  // An unset variable becomes "", because a std::string must not be built from a null pointer.
  return host != nullptr ? host : "";
}

namespace {

// The text goes into the command line as it is, so callers quote string arguments themselves, as
// TopBarMenuItems does.
std::string CallProbe(const std::string& methodAndArguments) {
  return RunCommand(
      "gdbus call --session --timeout 5 -d org.gnome.Shell -o /org/uhr/ShellProbe -m org.uhr.ShellProbe." +
      methodAndArguments);
}

} // namespace

std::vector<TTopBarIcon> TopBarIcons() {
  const std::string text = CallProbe("Icons");
  // The fields follow the order of TTopBarIcon: name, left, top, width, height, shown, ready,
  // image width, menu open. An entry that differs from this form is skipped.
  const std::regex icon(
      R"(\('([^']*)', (-?\d+), (-?\d+), (\d+), (\d+), (true|false), (true|false), (\d+), (true|false)\))");
  std::vector<TTopBarIcon> icons;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), icon); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    icons.push_back(TTopBarIcon{m[1], TRect{std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5])},
                                m[6] == "true", m[7] == "true", std::stoi(m[8]), m[9] == "true"});
  }
  return icons;
}

std::optional<TTopBarIcon> TopBarIconOf(const std::string& item) {
  for (const TTopBarIcon& icon : TopBarIcons()) {
    if (icon.Item == item) return icon;
  }
  return std::nullopt;
}

std::optional<TTopBarIcon> WaitForCompleteTopBarIcon(const std::string& item, int pid) {
  std::optional<TTopBarIcon> icon;
  std::string listed = item;
  // Waits for Ready alone; Shown is judged afterwards from the last reading. The watcher's list is
  // read in each round only so that the failure message can tell a dropped icon from an item that
  // is no longer registered.
  WaitFor([&] {
    icon = TopBarIconOf(item);
    listed = ItemOf(pid);
    return icon && icon->Ready;
  });
  const bool complete = icon && icon->Ready && icon->Shown;
  EXPECT_TRUE(complete)
      << "the top bar does not show the item: the AppIndicator extension dropped it (it keeps only an item with an "
         "Id and a Menu; its reason is in the shell's log); icon "
      << (icon ? "there" : "gone") << ", " << (icon && icon->Ready ? "ready" : "not ready") << ", watcher lists \""
      << listed << "\"";
  return complete ? icon : std::nullopt;
}

std::vector<TTopBarMenuItem> TopBarMenuItems(const std::string& item) {
  const std::string text = CallProbe("MenuItems '" + item + "'");
  const std::regex entry(R"(\('([^']*)', (-?\d+), (-?\d+), (\d+), (\d+)\))");
  std::vector<TTopBarMenuItem> items;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    items.push_back(TTopBarMenuItem{m[1], TRect{std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5])}});
  }
  return items;
}

void ShellClick(int x, int y, int button) {
  CallProbe("Click " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(button));
}

bool ShellActivate(const std::string& window) {
  // Window ids are text such as "0x1e00007"; base 0 lets stoul accept the hexadecimal prefix, and
  // the probe gets 31457287. An empty id would make stoul throw.
  return CallProbe("Activate " + std::to_string(std::stoul(window, nullptr, 0))).find("true") != std::string::npos;
}

} // namespace uhr::e2e
