// The real program on StatusNotifierItem hosts that nobody here wrote
// (tools/with-tray-panel): swaybar in sway and GNOME Shell's top bar with its
// AppIndicator extension, with the program under XWayland. (XFCE's panel
// under X11 gets the program's icon as an XEmbed window: XfceTrayE2ETests.)
// The program's item is read over the session bus as the host reads it; a
// right click is the call a host makes, ContextMenu(x, y) at the icon:
// swaybar cannot be clicked without an input device, and GNOME's right click
// opens the shell's own menu of the item (GnomeTopBarE2ETests.cpp), so the
// tests make the call.

#include "TrayDesktop.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace uhr::e2e {
namespace {

// swaybar is a Wayland client: nothing of it is in the X server, and sway
// keeps no X task bar. GNOME Shell's top bar is not in the X server either,
// but mutter keeps the list of X clients (its overview and window switcher
// show them).
bool OnSway() { return SniHost() == "sway"; }
bool OnGnome() { return SniHost() == "gnome"; }
bool KeepsClientList() { return !OnSway(); }

class SniTrayE2E : public TPanelDesktopTest {
protected:
  // Hides the program and returns its item's bus name once the watcher lists
  // it (on GNOME: once the top bar shows it); "" when it does not.
  std::string HideToItem() {
    ClickAusblenden();
    std::string item;
    // The program knows the watcher's host from the bus's answers, never by
    // waiting: a click before the host's shell has answered (GNOME Shell busy
    // under load) minimises the window as without a tray. It is brought back
    // and "Ausblenden" clicked again.
    if (OnGnome() && !WaitFor([&] { return !(item = ItemOf(Uhr.Pid())).empty(); }, 5s) && Iconic(Window) &&
        ShellActivate(Window) && WaitFor([&] { return Mapped(Window); })) {
      ClickAusblenden();
    }
    EXPECT_TRUE(WaitFor([&] { return !(item = ItemOf(Uhr.Pid())).empty() && !Mapped(Window); }))
        << "no item registered, or the window stayed";
    if (OnGnome() && !item.empty() && !ShownInTopBar(item)) return {};
    return item;
  }

  // The item's menu, opened as a host asks for it at point (x, y).
  std::optional<TWindowInfo> ContextMenuAt(const std::string& item, int x, int y) {
    EXPECT_TRUE(CallItem(item, "ContextMenu", x, y));
    return WaitForMenu(Window);
  }

private:
  bool ShownInTopBar(const std::string& item) const { return WaitForCompleteTopBarIcon(item, Uhr.Pid()).has_value(); }
};

TEST_F(SniTrayE2E, AusblendenShowsTheItemWithTitleLiveTipAndEverySize) {
  const std::string item = HideToItem();
  ASSERT_FALSE(item.empty());
  if (KeepsClientList()) {
    EXPECT_TRUE(WaitFor([&] { return !InClientList(Window); })) << "the task-bar entry stayed";
  }

  EXPECT_EQ(ItemProperty(item, "Title"), "(<'Uhr'>,)\n");
  EXPECT_EQ(ItemProperty(item, "ItemIsMenu"), "(<false>,)\n");
  EXPECT_EQ(ItemProperty(item, "Status"), "(<'Active'>,)\n");
  // The menu for hosts that show it themselves.
  EXPECT_EQ(ItemProperty(item, "Menu"), "(<objectpath '/StatusNotifierItem/Menu'>,)\n");

  // The tip is the clock's (once the first tick has set it: until then it
  // is the title), refreshed while hidden.
  std::string tip;
  EXPECT_TRUE(WaitFor([&] {
    tip = ItemProperty(item, "ToolTip");
    return std::regex_search(tip, std::regex(R"(\d\d\. \S+ \d{4} - \d\d:\d\d:\d\d)"));
  })) << tip;
  EXPECT_TRUE(WaitFor([&] { return ItemProperty(item, "ToolTip") != tip; })) << "the tip stands";

  // Six square sizes, each with 4 bytes a pixel.
  const std::string pixmaps = ItemProperty(item, "IconPixmap");
  std::set<int> sizes;
  const std::regex size(R"(\((\d+), (\d+), \[)");
  for (auto it = std::sregex_iterator(pixmaps.begin(), pixmaps.end(), size); it != std::sregex_iterator(); ++it) {
    EXPECT_EQ((*it)[1], (*it)[2]);
    sizes.insert(std::stoi((*it)[1]));
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 22, 24, 32, 48, 64}));

  // GNOME's top bar shows the item in its row of 32 pixels, with the image
  // of 16 pixels: the extension takes the smallest one of at least its icon
  // size (by the icon's name, from the item's own theme).
  if (OnGnome()) {
    const std::optional<TTopBarIcon> icon = TopBarIconOf(item);
    ASSERT_TRUE(icon);
    std::cout << "top bar icon at " << icon->Place.Left << "," << icon->Place.Top << ", " << icon->Place.Width << " x "
              << icon->Place.Height << ", image " << icon->ImageWidth << " pixels\n";
    EXPECT_EQ(icon->Place.Top, 0);
    EXPECT_EQ(icon->Place.Height, 32);
    EXPECT_TRUE(WaitFor([&] { return TopBarIconOf(item).value_or(TTopBarIcon{}).ImageWidth == 16; }))
        << "the extension took no image of 16 pixels";
  }
}

// Hidden, the clock ticks once a second, just after each second of the wall
// clock begins: the item's NewToolTip signals, as a monitor of the bus
// receives them, come within milliseconds of it. The bound is generous, for
// desktops side by side on a loaded machine, and most seconds must keep it.
TEST_F(SniTrayE2E, TipChangesWithinMillisecondsOfEachNewSecond) {
  const std::string item = HideToItem();
  ASSERT_FALSE(item.empty());
  // A bus name holds no character that the shell's double quotes change.
  std::istringstream lines(
      RunCommand("timeout 6 dbus-monitor --profile \"type='signal',sender='" + item + "',member='NewToolTip'\""));
  std::vector<double> lags;
  std::string all;
  for (std::string line; std::getline(lines, line);) {
    // sig <seconds.microseconds> serial sender destination path interface member
    std::istringstream fields(line);
    std::string type;
    double seconds = 0;
    if (!(fields >> type >> seconds) || type != "sig" || line.find("NewToolTip") == std::string::npos) continue;
    const double lag = (seconds - std::floor(seconds)) * 1000;
    lags.push_back(lag);
    all += " " + std::to_string(lag);
  }
  ASSERT_GE(lags.size(), 4u) << "NewToolTip at (ms into the second):" << all;
  EXPECT_LE(lags.size(), 7u) << all;
  const auto onTime = std::count_if(lags.begin(), lags.end(), [](double lag) { return lag < 100; });
  EXPECT_GE(onTime * 4, static_cast<long>(lags.size()) * 3) << "lags in ms:" << all;
}

TEST_F(SniTrayE2E, ContextMenuOpensTheMenuAtThePointAndAnzeigenBringsTheWindowBack) {
  const std::string item = HideToItem();
  ASSERT_FALSE(item.empty());
  // The point a host names: the middle of the icon in GNOME's top bar; on
  // sway, a point in the bar's tray at the top right.
  int x = 1000;
  int y = 10;
  if (OnGnome()) {
    const std::optional<TTopBarIcon> icon = TopBarIconOf(item);
    ASSERT_TRUE(icon);
    x = icon->Place.Left + icon->Place.Width / 2;
    y = icon->Place.Top + icon->Place.Height / 2;
  }
  const std::optional<TWindowInfo> menu = ContextMenuAt(item, x, y);
  ASSERT_TRUE(menu) << "no menu on ContextMenu";
  // Qt keeps the menu out of the panel: it opens just below it.
  const auto [dx, dy] = MenuDistance(*menu, x, y);
  std::cout << "menu at " << menu->Client.Left << "," << menu->Client.Top << " for ContextMenu(" << x << ", " << y
            << "): distance " << dx << ", " << dy << " from its place in the work area\n";
  EXPECT_LE(std::abs(dx), 1);
  EXPECT_LE(std::abs(dy), 1);

  ChooseMenuItem(*menu, 0); // "Anzeigen"
  EXPECT_TRUE(WaitFor([&] { return Mapped(Window) && (!KeepsClientList() || InClientList(Window)); }))
      << "the window did not come back";
  EXPECT_TRUE(WaitFor([&] { return ItemOf(Uhr.Pid()).empty(); })) << "the item stayed";
  EXPECT_TRUE(WaitFor([&] { return !BusNameOwned(item); })) << "the item's name stayed on the bus";

  // Left, middle and wheel do nothing: the window stays as it is.
  const std::string again = HideToItem();
  ASSERT_FALSE(again.empty());
  EXPECT_TRUE(CallItem(again, "Activate", x, y));
  EXPECT_TRUE(CallItem(again, "SecondaryActivate", x, y));
  RunCommand("gdbus call --session --timeout 5 -d '" + again +
             "' -o /StatusNotifierItem -m org.kde.StatusNotifierItem.Scroll 1 vertical");
  EXPECT_EQ(ItemOf(Uhr.Pid()), again);
  EXPECT_FALSE(Mapped(Window));
  EXPECT_TRUE(VisibleWindowsOfClass("uhr").empty()) << "something of the program showed";
}

TEST_F(SniTrayE2E, BeendenFromTheMenuEndsWithExitCodeZeroAndTakesTheItemAway) {
  const std::string item = HideToItem();
  ASSERT_FALSE(item.empty());
  const std::optional<TWindowInfo> menu = ContextMenuAt(item, 500, 300);
  ASSERT_TRUE(menu) << "no menu on ContextMenu";
  // A point in the open: the menu's corner is exactly there.
  EXPECT_LE(std::abs(menu->Client.Left - 500), 1);
  EXPECT_LE(std::abs(menu->Client.Top - 300), 1);
  ChooseMenuItem(*menu, 1); // "Beenden"
  EXPECT_EQ(Uhr.WaitForExit(), 0);
  EXPECT_TRUE(WaitFor([] { return RegisteredItems().empty(); })) << "the item stayed with the watcher";
}

TEST_F(SniTrayE2E, SigtermWithTheProgramsMenuOpenEndsWithExitCodeZeroAndTakesTheItemAway) {
  const std::string item = HideToItem();
  ASSERT_FALSE(item.empty());
  ASSERT_TRUE(ContextMenuAt(item, 500, 300)) << "no menu on ContextMenu";
  kill(Uhr.Pid(), SIGTERM);
  EXPECT_EQ(Uhr.WaitForExit(), 0);
  EXPECT_TRUE(WaitFor([] { return RegisteredItems().empty(); })) << "the item stayed with the watcher";
  EXPECT_FALSE(BusNameOwned(item));
}

class LatePanelE2E : public SniTrayE2E {
protected:
  LatePanelE2E() { StartPanelFirst = false; }
};

TEST_F(LatePanelE2E, APanelThatStartsAfterAHideWithoutTrayIsUsedAtTheNextAusblenden) {
  // No tray at all: the window is minimised to its task-bar entry (sway
  // has none and leaves it where it is). mutter keeps a minimised window
  // mapped, in the iconic state, and brings it back only when it is chosen
  // in the shell (the probe does that), not for _NET_ACTIVE_WINDOW.
  ClickAusblenden();
  const auto minimised = [&] { return !Mapped(Window) || Iconic(Window); };
  if (KeepsClientList()) {
    EXPECT_TRUE(WaitFor(minimised)) << "not minimised";
    EXPECT_TRUE(InClientList(Window));
  }
  EXPECT_TRUE(RegisteredItems().empty());
  if (minimised()) {
    if (OnGnome()) {
      EXPECT_TRUE(ShellActivate(Window));
    } else {
      RunCommand("xdotool windowactivate --sync " + Window);
    }
  }
  ASSERT_TRUE(WaitFor([&] { return !minimised(); })) << "the task-bar entry did not bring it back";

  ASSERT_TRUE(Panel("start"));
  const std::string item = HideToItem();
  EXPECT_FALSE(item.empty());
  if (KeepsClientList()) {
    EXPECT_TRUE(WaitFor([&] { return !InClientList(Window); })) << "hidden into the tray, no task-bar entry";
  }
}

TEST_F(SniTrayE2E, APanelThatRestartsGetsTheItemBackAndTheWindowStaysHidden) {
  const std::string item = HideToItem();
  ASSERT_FALSE(item.empty());
  ASSERT_TRUE(Panel("stop"));
  EXPECT_TRUE(RegisteredItems().empty());
  ASSERT_TRUE(Panel("start"));
  EXPECT_TRUE(WaitFor([&] { return ItemOf(Uhr.Pid()) == item; })) << "the new watcher does not list the item";
  EXPECT_FALSE(Mapped(Window));
  // And it serves as before.
  const std::optional<TWindowInfo> menu = ContextMenuAt(item, 300, 15);
  ASSERT_TRUE(menu);
  ChooseMenuItem(*menu, 0);
  EXPECT_TRUE(WaitFor([&] { return Mapped(Window); }));
}

TEST_F(SniTrayE2E, APanelThatDiesBringsTheWindowBackAndOneThatReturnsIsUsedAgain) {
  const std::string item = HideToItem();
  ASSERT_FALSE(item.empty());
  ASSERT_TRUE(Panel("crash"));
  // After the grace period the window is back on the screen and in the task
  // bar, and the item is taken off the bus.
  EXPECT_TRUE(WaitFor([&] { return Mapped(Window) && (!KeepsClientList() || InClientList(Window)); }))
      << "the window stayed hidden";
  EXPECT_TRUE(WaitFor([&] { return !BusNameOwned(item); })) << "the item stayed on the bus";
  EXPECT_TRUE(Uhr.Running());

  ASSERT_TRUE(Panel("start"));
  const std::string next = HideToItem();
  EXPECT_FALSE(next.empty());
}

} // namespace
} // namespace uhr::e2e
