// The real program on XFCE's panel 4.18 (tools/with-tray-panel): its status
// tray hosts StatusNotifierItems and is the display's XEmbed tray too. On
// this X11 session the program's icon is an XEmbed window in it: the panel
// never asks an item without an exported menu for its menu (a right click
// shows the panel's own), while an embedded window gets the user's own
// right click at the pointer. Every click here is a real one (xdotool).

#include "TrayDesktop.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <regex>

namespace uhr::e2e {
namespace {

class XfceTrayE2E : public TPanelDesktopTest {
protected:
  // Hides the program into the panel; the icon's place there.
  std::optional<TRect> HideToPanel() {
    ClickAusblenden();
    return WaitForIcon();
  }

  std::optional<TRect> WaitForIcon() {
    std::optional<TRect> icon;
    const bool shown = WaitFor([&] {
      const std::vector<TRect> icons = EmbeddedIcons(Uhr.Pid());
      if (icons.size() != 1 || Mapped(Window)) return false;
      icon = icons[0];
      return true;
    });
    EXPECT_TRUE(shown) << "no icon in the panel, or the window stayed";
    return shown ? icon : std::nullopt;
  }

  // A real press of button at (x, y), and its release.
  static void Click(int x, int y, int button) {
    RunCommand("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click " +
               std::to_string(button));
  }
};

TEST_F(XfceTrayE2E, AusblendenPutsTheIconInThePanelWithItsImageAndNoTaskBarEntry) {
  const std::optional<TRect> icon = HideToPanel();
  ASSERT_TRUE(icon);
  EXPECT_TRUE(WaitFor([&] { return !InClientList(Window); })) << "the task-bar entry stayed";
  // Inside the panel at the top of the screen, at the panel's icon size.
  EXPECT_LT(icon->Top, 30);
  EXPECT_GE(icon->Width, 16);
  std::cout << "icon at " << icon->Left << "," << icon->Top << ", " << icon->Width << "x" << icon->Height << "\n";
  EXPECT_TRUE(WaitFor([&] { return ShowsTheIconImage(*icon); })) << "the icon's image is not on the panel";
  // No item on the bus besides: one icon, in one tray.
  EXPECT_TRUE(ItemOf(Uhr.Pid()).empty());
}

TEST_F(XfceTrayE2E, ARightClickOpensTheMenuAtThePointerAndAnzeigenBringsTheWindowBack) {
  const std::optional<TRect> icon = HideToPanel();
  ASSERT_TRUE(icon);
  // Off the icon's middle, so that a menu placed at the icon's corner or
  // middle instead of the pointer shows.
  const int x = icon->Left + icon->Width / 4;
  const int y = icon->Top + icon->Height * 3 / 4;
  Click(x, y, 3);
  const std::optional<TWindowInfo> menu = WaitForMenu(Window);
  ASSERT_TRUE(menu) << "no menu on the right click";
  const auto [dx, dy] = MenuDistance(*menu, x, y);
  std::cout << "menu at " << menu->Client.Left << "," << menu->Client.Top << " for the pointer at " << x << "," << y
            << ": distance " << dx << ", " << dy << " from its place in the work area\n";
  EXPECT_LE(std::abs(dx), 1);
  EXPECT_LE(std::abs(dy), 1);
  ChooseMenuItem(*menu, 0); // "Anzeigen"
  EXPECT_TRUE(WaitFor([&] { return Mapped(Window) && InClientList(Window); })) << "the window did not come back";
  EXPECT_TRUE(WaitFor([&] { return EmbeddedIcons(Uhr.Pid()).empty(); })) << "the icon stayed";

  // Left, middle and wheel do nothing: the window stays hidden, no menu.
  const std::optional<TRect> again = HideToPanel();
  ASSERT_TRUE(again);
  Click(again->Left + again->Width / 2, again->Top + again->Height / 2, 1);
  for (const int button : {2, 4, 5}) RunCommand("xdotool click " + std::to_string(button));
  EXPECT_FALSE(
      WaitFor([&] { return Mapped(Window) || VisibleWindowsOfClass("uhr").size() > 1; }, std::chrono::seconds(1)))
      << "the window or a menu showed";
  EXPECT_EQ(EmbeddedIcons(Uhr.Pid()).size(), 1u);
}

TEST_F(XfceTrayE2E, BeendenFromTheMenuEndsWithExitCodeZeroAndTakesTheIconAway) {
  const std::optional<TRect> icon = HideToPanel();
  ASSERT_TRUE(icon);
  Click(icon->Left + icon->Width / 2, icon->Top + icon->Height / 2, 3);
  const std::optional<TWindowInfo> menu = WaitForMenu(Window);
  ASSERT_TRUE(menu) << "no menu on the right click";
  ChooseMenuItem(*menu, 1); // "Beenden"
  EXPECT_EQ(Uhr.WaitForExit(), 0);
  EXPECT_TRUE(EmbeddedIcons(Uhr.Pid()).empty());
}

TEST_F(XfceTrayE2E, SigtermWithTheMenuOpenEndsWithExitCodeZero) {
  const std::optional<TRect> icon = HideToPanel();
  ASSERT_TRUE(icon);
  Click(icon->Left + icon->Width / 2, icon->Top + icon->Height / 2, 3);
  ASSERT_TRUE(WaitForMenu(Window)) << "no menu on the right click";
  kill(Uhr.Pid(), SIGTERM);
  EXPECT_EQ(Uhr.WaitForExit(), 0);
  EXPECT_TRUE(VisibleWindowsOfClass("uhr").empty()) << "a window of the program stayed";
}

TEST_F(XfceTrayE2E, APanelThatRestartsGetsTheIconBackAndTheWindowStaysHidden) {
  ASSERT_TRUE(HideToPanel());
  ASSERT_TRUE(Panel("stop"));
  // Nothing of the icon stands on the desktop meanwhile.
  EXPECT_TRUE(WaitFor([&] { return VisibleWindowsOfClass("uhr").empty(); })) << "the icon's window stands alone";
  ASSERT_TRUE(Panel("start"));
  const std::optional<TRect> icon = WaitForIcon();
  ASSERT_TRUE(icon) << "the new panel has no icon";
  EXPECT_FALSE(Mapped(Window));
  // And it serves as before. The new panel may still be laying out its tray
  // when the icon first shows there: a click that found no icon under the
  // pointer is given again at the icon's place then.
  std::optional<TWindowInfo> menu;
  std::optional<TRect> place = icon;
  for (int attempt = 1; attempt <= 3 && place && !menu; ++attempt) {
    Click(place->Left + place->Width / 2, place->Top + place->Height / 2, 3);
    menu = WaitForMenu(Window);
    if (!menu) {
      std::cout << "click " << attempt << " at the icon's place " << place->Left << "," << place->Top
                << " opened no menu\n";
      place = WaitForIcon();
    }
  }
  ASSERT_TRUE(menu) << "no menu on the right click";
  ChooseMenuItem(*menu, 0);
  EXPECT_TRUE(WaitFor([&] { return Mapped(Window); }));
}

TEST_F(XfceTrayE2E, APanelThatDiesBringsTheWindowBackAndOneThatReturnsIsUsedAgain) {
  ASSERT_TRUE(HideToPanel());
  ASSERT_TRUE(Panel("crash"));
  // After the grace period the window is back on the screen and in the task
  // bar, and nothing of the icon is left.
  EXPECT_TRUE(WaitFor([&] { return Mapped(Window) && InClientList(Window); })) << "the window stayed hidden";
  EXPECT_TRUE(Uhr.Running());
  EXPECT_EQ(VisibleWindowsOfClass("uhr").size(), 1u) << "the icon's window stands alone";

  ASSERT_TRUE(Panel("start"));
  EXPECT_TRUE(HideToPanel());
}

// A proxy makes an item of the embedded icon for the host, titled with the
// window's class and without the program's tip: the program shows its own
// item instead, and the embedded icon goes.
TEST_F(XfceTrayE2E, AProxysItemOfTheIconGivesWayToTheProgramsOwnItem) {
  const std::optional<TRect> icon = HideToPanel();
  ASSERT_TRUE(icon);
  std::string iconWindow;
  for (const std::string& id : VisibleWindowsOfClass("uhr")) {
    const std::optional<TWindowInfo> info = WindowInfo(id);
    if (info && info->Client.Left == icon->Left && info->Client.Top == icon->Top) iconWindow = id;
  }
  ASSERT_FALSE(iconWindow.empty()) << "the icon's window was not found";
  // The proxy's item, its standard output read here; it ends with the test.
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  const std::string program = UHR_FAKE_PROXY_ITEM;
  char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(iconWindow.c_str()), nullptr};
  pid_t proxy = -1;
  ASSERT_EQ(posix_spawn(&proxy, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  // The item registers within its own bound of ten seconds, or ends.
  FILE* said = fdopen(output[0], "r");
  char line[32] = {};
  EXPECT_NE(std::fgets(line, sizeof line, said), nullptr) << "the proxy's item did not register";

  std::string item;
  EXPECT_TRUE(WaitFor([&] { return !(item = ItemOf(Uhr.Pid())).empty() && EmbeddedIcons(Uhr.Pid()).empty(); }))
      << "the program kept its embedded icon";
  EXPECT_FALSE(Mapped(Window)) << "the window came back";
  if (!item.empty()) {
    EXPECT_NE(ItemProperty(item, "Title").find("Uhr"), std::string::npos);
    EXPECT_TRUE(WaitFor([&] {
      return std::regex_search(ItemProperty(item, "ToolTip"), std::regex(R"(\d\d:\d\d:\d\d)"));
    })) << "the item has no tip of the program's";
  }
  kill(proxy, SIGTERM);
  waitpid(proxy, nullptr, 0);
  std::fclose(said);
}

class LateXfcePanelE2E : public XfceTrayE2E {
protected:
  LateXfcePanelE2E() { StartPanelFirst = false; }
};

TEST_F(LateXfcePanelE2E, APanelThatStartsAfterAHideWithoutTrayIsUsedAtTheNextAusblenden) {
  // No tray at all: the window is minimised to its task-bar entry.
  ClickAusblenden();
  EXPECT_TRUE(WaitFor([&] { return !Mapped(Window); })) << "not minimised";
  EXPECT_TRUE(InClientList(Window));
  RunCommand("xdotool windowactivate --sync " + Window);
  ASSERT_TRUE(WaitFor([&] { return Mapped(Window); })) << "the task-bar entry did not bring it back";

  ASSERT_TRUE(Panel("start"));
  EXPECT_TRUE(HideToPanel());
  EXPECT_TRUE(WaitFor([&] { return !InClientList(Window); })) << "hidden into the tray, no task-bar entry";
}

} // namespace
} // namespace uhr::e2e
