// The real program in the StatusNotifier plugin of XFCE's panel
// (tools/with-tray-panel --host xfce-sntray): a host of StatusNotifierItems
// that draws an item's exported menu itself, as a menu of its own at the
// item's place, on a left click (a right click activates the item, a middle
// click activates it the second way). There is no XEmbed tray. The icon is
// found on the screen by the clock's blue ring, as the plugin draws no window
// of its own for it; every click is a real one (xdotool).

#include "TrayDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>

namespace uhr::e2e {
namespace {

// The panel of tools/with-tray-panel's layout: along the top, 30 pixels high.
constexpr TRect PanelArea{0, 0, 1024, 30};

// Where the panel shows the clock's blue ring.
std::optional<TRect> IconInPanel() { return IconImageWithin(PanelArea); }

// A shown popup menu of another program than the one of mainWindow's class
// "uhr": the plugin's menu of the item.
std::optional<TWindowInfo> ShownHostMenu() {
  const std::vector<std::string> own = VisibleWindowsOfClass("uhr");
  for (const std::string& id : VisibleWindowsOfClass(".")) {
    if (std::find(own.begin(), own.end(), id) != own.end()) continue;
    if (Property(id, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_POPUP_MENU") == std::string::npos) continue;
    const std::optional<TWindowInfo> info = WindowInfo(id);
    if (info && info->Viewable && info->Client.Height > 20) return info;
  }
  return std::nullopt;
}

class XfceSnTrayE2E : public TPanelDesktopTest {
protected:
  void SetUp() override {
    TPanelDesktopTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(SniHost(), "xfce-sntray") << "these tests need tools/with-tray-panel --host xfce-sntray";
  }

  std::optional<TRect> HideToTray() const { return HideToPanel(IconInPanel); }

  // A left click on the icon: the plugin opens its menu of the item below it.
  std::optional<TWindowInfo> OpenHostMenu(const TRect& icon) {
    RunCommand("xdotool mousemove --sync " + std::to_string(icon.Left + icon.Width / 2) + " " +
               std::to_string(icon.Top + icon.Height / 2) + " click 1");
    std::optional<TWindowInfo> menu;
    EXPECT_TRUE(WaitFor([&] { return (menu = ShownHostMenu()).has_value(); }))
        << "the plugin showed no menu on the left click";
    return menu;
  }
};

// The menu is the program's exported one ("Anzeigen", "Beenden"), at the
// icon, below the panel; the program opens no menu of its own. Anzeigen
// brings the window back, and the next Ausblenden serves as the first.
TEST_F(XfceSnTrayE2E, ALeftClickOpensTheMenuAtTheIconAndAnzeigenBringsTheWindowBack) {
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::optional<TRect> icon = HideToTray();
    ASSERT_TRUE(icon);
    const std::optional<TWindowInfo> menu = OpenHostMenu(*icon);
    ASSERT_TRUE(menu);
    std::cout << "menu at " << menu->Client.Left << "," << menu->Client.Top << ", " << menu->Client.Width << "x"
              << menu->Client.Height << "\n";
    EXPECT_GE(menu->Client.Top, PanelArea.Bottom() - 1);
    EXPECT_LE(menu->Client.Top, PanelArea.Bottom() + 10);
    EXPECT_LE(menu->Client.Left, icon->Right());
    EXPECT_GE(menu->Client.Right(), icon->Left);
    EXPECT_TRUE(VisibleWindowsOfClass("uhr").empty()) << "the program showed a window of its own";
    ChooseMenuItem(*menu, 0); // "Anzeigen"
    ASSERT_TRUE(WaitFor([&] { return Mapped(Window); })) << "the window did not come back";
    EXPECT_TRUE(WaitFor([&] { return ItemOf(Uhr.Pid()).empty() && !IconInPanel(); })) << "the item or its icon stayed";
  }
}

// A new panel finds the item already there, and its menu serves as the
// first panel's did.
TEST_F(XfceSnTrayE2E, APanelThatRestartsShowsTheIconAndItsMenuAgain) {
  ASSERT_TRUE(HideToTray());
  ASSERT_TRUE(Panel("stop"));
  ASSERT_TRUE(Panel("start"));
  EXPECT_FALSE(Mapped(Window));
  std::optional<TRect> icon;
  ASSERT_TRUE(WaitFor([&] { return (icon = IconInPanel()).has_value(); })) << "the new panel shows no icon";
  const std::optional<TWindowInfo> menu = OpenHostMenu(*icon);
  ASSERT_TRUE(menu);
  ChooseMenuItem(*menu, 0);
  EXPECT_TRUE(WaitFor([&] { return Mapped(Window); })) << "the window did not come back";
}

TEST_F(XfceSnTrayE2E, BeendenFromThePluginsMenuEndsWithExitCodeZero) {
  const std::optional<TRect> icon = HideToTray();
  ASSERT_TRUE(icon);
  const std::optional<TWindowInfo> menu = OpenHostMenu(*icon);
  ASSERT_TRUE(menu);
  ChooseMenuItem(*menu, 1); // "Beenden"
  EXPECT_EQ(Uhr.WaitForExit(), 0);
  EXPECT_TRUE(WaitFor([&] { return RegisteredItems().empty() && !IconInPanel(); })) << "the item or its icon stayed";
}

} // namespace
} // namespace uhr::e2e
