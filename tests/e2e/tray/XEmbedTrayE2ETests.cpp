// The real program on IceWM's XEmbed tray (tools/with-xvfb): the menu opens
// where the right button was pressed, and a tray that dies while the window
// is hidden in it gives the window back.

#include "TrayDesktop.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <sstream>

namespace uhr::e2e {
namespace {

class XEmbedTrayE2E : public ::testing::Test {
protected:
  void SetUp() override {
    Window = Uhr.WaitForMainWindow();
    ASSERT_FALSE(Window.empty()) << "the window \"Uhr\" did not appear";
  }

  TRect HideToTray() {
    Uhr.ClickAt(ButtonHideX, ButtonHideY);
    TRect icon;
    EXPECT_TRUE(WaitFor([&] {
      const std::vector<TRect> icons = TrayIcons();
      if (icons.size() != 1 || Mapped(Window)) return false;
      icon = icons[0];
      return true;
    })) << "the icon did not replace the window";
    return icon;
  }

  TUhrProcess Uhr;
  std::string Window;
};

TEST_F(XEmbedTrayE2E, RightPressOpensTheMenuWhereThePointerIs) {
  const TRect icon = HideToTray();
  EXPECT_TRUE(WaitFor([&] { return ShowsTheIconImage(icon); })) << "the icon's image is not in the tray";
  // Off the icon's middle, so that a menu placed at the icon's corner or
  // middle instead of the pointer shows.
  const int x = icon.Left + 5;
  const int y = icon.Top + 17;
  RunCommand("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " mousedown 3");
  const std::optional<TWindowInfo> menu = WaitForMenu(Window);
  RunCommand("xdotool mouseup 3");
  ASSERT_TRUE(menu) << "no menu on the right button";
  // IceWM's tray is in its task bar at the bottom, outside the work area:
  // Qt opens the menu just above it.
  const auto [dx, dy] = MenuDistance(*menu, x, y);
  std::cout << "menu at " << menu->Client.Left << "," << menu->Client.Top << " for the pointer at " << x << "," << y
            << ": distance " << dx << ", " << dy << " from its place in the work area\n";
  EXPECT_LE(std::abs(dx), 1);
  EXPECT_LE(std::abs(dy), 1);
  ChooseMenuItem(*menu, 0); // "Anzeigen"
  EXPECT_TRUE(WaitFor([&] { return Mapped(Window); }));
}

TEST_F(XEmbedTrayE2E, ATrayThatDiesGivesTheWindowBack) {
  HideToTray();
  // IceWM, started by the desktop script that started this test, takes its
  // tray with it; no window manager is left.
  std::istringstream children(RunCommand("ps -o pid=,comm= --ppid " + std::to_string(getppid())));
  pid_t icewm = 0;
  std::string pid;
  std::string name;
  while (children >> pid >> name)
    if (name == "icewm") icewm = std::stoi(pid);
  ASSERT_GT(icewm, 0) << "IceWM not found";
  kill(icewm, SIGTERM);
  EXPECT_TRUE(WaitFor([&] { return Mapped(Window); })) << "the window stayed hidden";
  EXPECT_TRUE(Uhr.Running());
}

} // namespace
} // namespace uhr::e2e
