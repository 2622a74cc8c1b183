// The real program in GNOME Shell's top bar (tools/with-tray-panel --host
// gnome), clicked as a user clicks it: the shell's virtual pointer presses
// the buttons on the icon, and the shell's AppIndicator extension decides
// what to do with them. It never calls the item's ContextMenu: a right click
// opens the shell's own menu of the item, built from the menu the item
// exports, and a left double click calls Activate. Whichever menu a right
// click opens (the program's own window or the shell's), it offers
// "Anzeigen" and "Beenden".

#include "TrayDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <iostream>

namespace uhr::e2e {
namespace {

constexpr int LeftButton = 1;
constexpr int MiddleButton = 2;
constexpr int RightButton = 3;

// The menu that a right click opened.
struct TOpenMenu {
  std::optional<TWindowInfo> Program; // the program's own popup menu
  std::vector<TTopBarMenuItem> Shell; // else the entries of the shell's menu
};

class GnomeTopBarE2E : public ::testing::Test {
protected:
  void SetUp() override {
    if (SniHost() != "gnome") GTEST_SKIP() << "not on tools/with-tray-panel --host gnome";
    ASSERT_TRUE(Panel("start")) << "the AppIndicator extension did not start";
    Window = Uhr.WaitForMainWindow();
    ASSERT_FALSE(Window.empty()) << "the window \"Uhr\" did not appear";
    ASSERT_TRUE(WaitUntilPlaced(Window)) << "the window did not come to stand framed in the middle of the screen";
  }

  // Hides the program into the top bar; returns its icon once the extension
  // shows it complete.
  std::optional<TTopBarIcon> HideToTopBar() {
    RunCommand("xdotool mousemove 1 300");
    Uhr.ClickAt(ButtonHideX, ButtonHideY);
    std::string item;
    EXPECT_TRUE(WaitFor([&] { return !(item = ItemOf(Uhr.Pid())).empty() && !Mapped(Window); }))
        << (item.empty() ? "the watcher lists no item of the program" : "the item is listed")
        << (Mapped(Window) ? ", and the window stayed" : ", and the window is hidden");
    if (item.empty()) return std::nullopt;
    return WaitForCompleteTopBarIcon(item, Uhr.Pid());
  }

  static void ClickIcon(const TTopBarIcon& icon, int button) {
    ShellClick(icon.Place.Left + icon.Place.Width / 2, icon.Place.Top + icon.Place.Height / 2, button);
  }

  // Presses the right button on the icon and waits for a menu with both
  // entries.
  std::optional<TOpenMenu> RightClickMenu(const TTopBarIcon& icon) {
    const auto menuOpen = [&] {
      const std::optional<TTopBarIcon> now = TopBarIconOf(icon.Item);
      return now && now->MenuOpen;
    };
    // Earlier clicks may still be on their way: the shell's menu state is
    // read once it has stayed the same for a while. A menu that an earlier
    // click opened (the shell opens it on a single left click too) is taken
    // as it is, since a right click would close it.
    bool open = menuOpen();
    int same = 0;
    WaitFor([&] {
      const bool now = menuOpen();
      same = now == open ? same + 1 : 0;
      open = now;
      return same >= 10;
    });
    if (!open) ClickIcon(icon, RightButton);
    TOpenMenu menu;
    std::vector<TTopBarMenuItem> before;
    const bool opened = WaitFor([&] {
      menu.Shell = TopBarMenuItems(icon.Item);
      // Open, with both entries, and no longer moving (the menu slides in).
      const bool settled =
          menu.Shell.size() == before.size() &&
          std::equal(menu.Shell.begin(), menu.Shell.end(), before.begin(),
                     [](const TTopBarMenuItem& a, const TTopBarMenuItem& b) {
                       return a.Label == b.Label && a.Place.Left == b.Place.Left && a.Place.Top == b.Place.Top;
                     });
      before = menu.Shell;
      if (settled && menuOpen() && Find(menu.Shell, "Anzeigen") && Find(menu.Shell, "Beenden")) return true;
      for (const std::string& id : VisibleWindowsOfClass("uhr")) {
        const std::optional<TWindowInfo> info = id == Window ? std::nullopt : WindowInfo(id);
        if (info && info->Viewable && info->Client.Width > 40 && info->Client.Height > 20) menu.Program = info;
      }
      return menu.Program.has_value();
    });
    if (!opened) {
      // What the shell showed instead, for the failure's report.
      const std::optional<TTopBarIcon> now = TopBarIconOf(icon.Item);
      std::cout << "no menu: the icon is "
                << (now ? (now->MenuOpen ? "there, its menu open" : "there, its menu closed") : "gone")
                << ", the shell's menu has " << menu.Shell.size() << " entries\n";
      return std::nullopt;
    }
    std::cout << (menu.Program ? "the program's own menu" : "the shell's menu of the item") << " opened\n";
    return menu;
  }

  // Chooses "Anzeigen" (0) or "Beenden" (1).
  static void Choose(const TOpenMenu& menu, int entry) {
    if (menu.Program) {
      ChooseMenuItem(*menu.Program, entry);
      return;
    }
    const TTopBarMenuItem* item = Find(menu.Shell, entry == 0 ? "Anzeigen" : "Beenden");
    ASSERT_NE(item, nullptr);
    ShellClick(item->Place.Left + item->Place.Width / 2, item->Place.Top + item->Place.Height / 2, LeftButton);
  }

  static const TTopBarMenuItem* Find(const std::vector<TTopBarMenuItem>& items, const std::string& label) {
    for (const TTopBarMenuItem& item : items) {
      if (item.Label == label) return &item;
    }
    return nullptr;
  }

  TUhrProcess Uhr;
  std::string Window;
};

TEST_F(GnomeTopBarE2E, ARightClickOnTheIconOpensTheMenuAndBeendenEndsWithExitCodeZero) {
  const std::optional<TTopBarIcon> icon = HideToTopBar();
  ASSERT_TRUE(icon);
  const std::optional<TOpenMenu> menu = RightClickMenu(*icon);
  ASSERT_TRUE(menu) << "a right click on the icon opened no menu with \"Anzeigen\" and \"Beenden\"";
  Choose(*menu, 1);
  EXPECT_EQ(Uhr.WaitForExit(), 0);
  EXPECT_TRUE(WaitFor([] { return RegisteredItems().empty() && TopBarIcons().empty(); }))
      << "the icon stayed in the top bar";
}

TEST_F(GnomeTopBarE2E, LeftDoubleAndMiddleClicksLeaveTheWindowHiddenAndAnzeigenBringsItBack) {
  const std::optional<TTopBarIcon> icon = HideToTopBar();
  ASSERT_TRUE(icon);
  ClickIcon(*icon, LeftButton);
  ClickIcon(*icon, LeftButton); // with the first one a double click: Activate
  ClickIcon(*icon, MiddleButton);
  // The shell opens its menu on a single left click too; a click on the
  // empty desktop closes whatever those clicks left open, so that the right
  // click below opens the menu afresh.
  EXPECT_FALSE(WaitFor([&] { return Mapped(Window); }, std::chrono::seconds(1)))
      << "a left or middle click brought the window back";
  ShellClick(500, 600, LeftButton);
  EXPECT_TRUE(WaitFor([&] { return !TopBarIconOf(icon->Item).value_or(TTopBarIcon{}).MenuOpen; }))
      << "the shell's menu stayed open";
  // The shell handles the clicks in order and the program its calls, so
  // once the right click's menu is open, the others have had their effect.
  const std::optional<TOpenMenu> menu = RightClickMenu(*icon);
  ASSERT_TRUE(menu) << "a right click on the icon opened no menu with \"Anzeigen\" and \"Beenden\"";
  EXPECT_FALSE(Mapped(Window)) << "a left or middle click brought the window back";
  Choose(*menu, 0);
  EXPECT_TRUE(WaitFor([&] { return Mapped(Window) && InClientList(Window); })) << "the window did not come back";
  EXPECT_TRUE(WaitFor([] { return TopBarIcons().empty(); })) << "the icon stayed in the top bar";
}

TEST_F(GnomeTopBarE2E, SigtermWhileTheMenuIsOpenEndsWithExitCodeZeroAndTakesTheIconAway) {
  const std::optional<TTopBarIcon> icon = HideToTopBar();
  ASSERT_TRUE(icon);
  ASSERT_TRUE(RightClickMenu(*icon)) << "a right click on the icon opened no menu with \"Anzeigen\" and \"Beenden\"";
  kill(Uhr.Pid(), SIGTERM);
  EXPECT_EQ(Uhr.WaitForExit(), 0);
  EXPECT_TRUE(WaitFor([] { return RegisteredItems().empty() && TopBarIcons().empty(); }))
      << "the icon stayed in the top bar";
}

} // namespace
} // namespace uhr::e2e
