// The real program on IceWM's XEmbed tray (tools/with-xvfb): the menu opens
// where the right button was pressed, the tip shows on an icon that only
// hears of the pointer's crossing, and a tray that dies while the window is
// hidden in it gives the window back.

#include "TrayDesktop.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include <iostream>
#include <sstream>

namespace uhr::e2e {
namespace {

class XEmbedTrayE2E : public ::testing::Test {
protected:
  void SetUp() override {
    Window = Uhr.WaitForMainWindow();
    ASSERT_FALSE(Window.empty()) << "the window \"Uhr\" did not appear";
    ASSERT_TRUE(WaitUntilPlaced(Window)) << "the window did not come to stand framed in the middle of the screen";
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

// Sends the window a crossing of the pointer (EnterNotify or LeaveNotify) and
// nothing else, as a tray that keeps the pointer to itself forwards it.
void SendCrossing(const std::string& window, const TRect& icon, bool enter) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(connection), 0);
  const auto target = static_cast<xcb_window_t>(std::stoul(window, nullptr, 0));
  xcb_enter_notify_event_t crossing{};
  crossing.response_type = enter ? XCB_ENTER_NOTIFY : XCB_LEAVE_NOTIFY;
  crossing.detail = XCB_NOTIFY_DETAIL_ANCESTOR;
  crossing.root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  crossing.event = target;
  crossing.event_x = static_cast<int16_t>(icon.Width / 2);
  crossing.event_y = static_cast<int16_t>(icon.Height / 2);
  crossing.root_x = static_cast<int16_t>(icon.Left + icon.Width / 2);
  crossing.root_y = static_cast<int16_t>(icon.Top + icon.Height / 2);
  crossing.mode = XCB_NOTIFY_MODE_NORMAL;
  crossing.same_screen_focus = 2; // on the same screen as the root window
  // With no mask the event goes to the window's own client (Qt hears of
  // crossings through XInput 2 and selects no core crossing events). The
  // answer to the checked request tells that the server has taken it.
  xcb_generic_error_t* error = xcb_request_check(
      connection,
      xcb_send_event_checked(connection, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&crossing)));
  EXPECT_EQ(error, nullptr) << "the X server refused the crossing";
  std::free(error);
  xcb_disconnect(connection);
}

TEST_F(XEmbedTrayE2E, TheTipShowsOnACrossingAloneAndGoesOnTheLeave) {
  const TRect icon = HideToTray();
  // The pointer stays far from the icon: the icon hears of the crossing only.
  RunCommand("xdotool mousemove --sync 500 300");
  const std::string iconWindow = IconWindowAt(icon, Window);
  ASSERT_FALSE(iconWindow.empty()) << "the icon's window was not found";
  EXPECT_FALSE(ShownTip(Window, iconWindow)) << "a tip before the pointer came";
  SendCrossing(iconWindow, icon, true);
  std::optional<TWindowInfo> tip;
  EXPECT_TRUE(WaitFor([&] { return (tip = ShownTip(Window, iconWindow)).has_value(); })) << "no tip after the Enter";
  // Beside the icon, above the task bar at the bottom, not on the icon where
  // the crossing came in.
  if (tip) {
    EXPECT_LE(tip->Client.Bottom(), icon.Top + 1)
        << "the tip at " << tip->Client.Top << " covers the icon at " << icon.Top;
  }
  SendCrossing(iconWindow, icon, false);
  EXPECT_TRUE(WaitFor([&] { return !ShownTip(Window, iconWindow); })) << "the tip stayed after the Leave";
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
