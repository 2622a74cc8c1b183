// The real program in Plasma's own system tray (tools/with-tray-panel --host
// plasma): plasmashell's panel along the top holds the tray, which hosts the
// program's StatusNotifierItem, shows its tip in a tip of Plasma's own and
// draws the exported menu itself. The pointer (xdotool) rests on the icon and
// clicks it as a user does; the icon is found on the screen by the clock's
// blue ring, as the tray draws no window of its own for it.

#include "TrayDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <regex>
#include <string>

namespace uhr::e2e {
namespace {

// The panel of tools/with-tray-panel's layout: along the top, 32 pixels high.
constexpr TRect PanelArea{0, 0, 1024, 32};

// Where the panel shows the clock's blue ring.
std::optional<TRect> IconInPanel() { return IconImageWithin(PanelArea); }

// A shown window of plasmashell's whose window type is type (a tip: TOOLTIP,
// a menu: POPUP_MENU).
std::optional<TWindowInfo> ShownPlasmaWindow(const std::string& type) {
  for (const std::string& id : VisibleWindowsOfClass("plasmashell")) {
    if (Property(id, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_" + type + ",") == std::string::npos) continue;
    const std::optional<TWindowInfo> info = WindowInfo(id);
    if (info && info->Viewable) return info;
  }
  return std::nullopt;
}

void PointAt(const TRect& icon) {
  RunCommand("xdotool mousemove --sync " + std::to_string(icon.Left + icon.Width / 2) + " " +
             std::to_string(icon.Top + icon.Height / 2));
}

class PlasmaTrayE2E : public TPanelDesktopTest {
protected:
  void SetUp() override {
    TPanelDesktopTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(SniHost(), "plasma") << "these tests need tools/with-tray-panel --host plasma";
  }

  // Hides the program and returns where the panel shows its icon; Item is
  // its item then.
  std::optional<TRect> HideToTray() {
    std::optional<TRect> icon = HideToPanel(IconInPanel);
    Item = ItemOf(Uhr.Pid());
    return icon;
  }

  // Opens Plasma's menu of the item by a right click on its icon; the
  // program opens no menu of its own then.
  std::optional<TWindowInfo> OpenPlasmaMenu(const TRect& icon) {
    PointAt(icon);
    RunCommand("xdotool click 3");
    std::optional<TWindowInfo> menu;
    EXPECT_TRUE(WaitFor([&] { return (menu = ShownPlasmaWindow("POPUP_MENU")).has_value(); }))
        << "Plasma showed no menu on the right click";
    EXPECT_TRUE(VisibleWindowsOfClass("uhr").empty()) << "the program showed a window of its own";
    return menu;
  }

  std::string Item;
};

TEST_F(PlasmaTrayE2E, TheIconShowsInThePanelWithThePlasmaTipOfTheProgramsTip) {
  const std::optional<TRect> icon = HideToTray();
  ASSERT_TRUE(icon);
  EXPECT_LE(icon->Width, PanelArea.Height);
  EXPECT_LE(icon->Height, PanelArea.Height);
  std::string tip;
  EXPECT_TRUE(WaitFor([&] {
    tip = ItemProperty(Item, "ToolTip");
    return std::regex_search(tip, std::regex(R"('\w+ \d\d\. \w+ \d{4} - \d\d:\d\d:\d\d')"));
  })) << "the item has no tip of the program's: "
      << tip;

  EXPECT_FALSE(ShownPlasmaWindow("TOOLTIP")) << "a tip before the pointer came";
  PointAt(*icon);
  // The tip holds the date and time in one line, below the panel. Plasma
  // maps the tip's window before it has laid the text out in it, so the tip
  // is the window once it is a line's width.
  std::optional<TWindowInfo> shown;
  EXPECT_TRUE(WaitFor([&] {
    shown = ShownPlasmaWindow("TOOLTIP");
    return shown && shown->Client.Width > 150;
  })) << "no tip of a line's width while the pointer rests on the icon"
      << (shown ? ": the tip is " + std::to_string(shown->Client.Width) + " wide" : "");
  if (shown) {
    EXPECT_GE(shown->Client.Top, PanelArea.Bottom());
    EXPECT_LT(shown->Client.Height, 100);
  }
  RunCommand("xdotool mousemove --sync 500 400");
  EXPECT_TRUE(WaitFor([&] { return !ShownPlasmaWindow("TOOLTIP"); })) << "the tip stayed after the pointer left";
}

// Plasma's menu of the item is the program's exported menu, drawn by the
// tray: "Anzeigen" and "Beenden".
TEST_F(PlasmaTrayE2E, AnzeigenFromPlasmasMenuBringsTheWindowBackAndTakesTheItemAway) {
  const std::optional<TRect> icon = HideToTray();
  ASSERT_TRUE(icon);
  const std::optional<TWindowInfo> menu = OpenPlasmaMenu(*icon);
  ASSERT_TRUE(menu);
  ChooseMenuItem(*menu, 0);
  EXPECT_TRUE(WaitFor([&] { return Mapped(Window); })) << "the window did not come back";
  EXPECT_TRUE(WaitFor([&] { return ItemOf(Uhr.Pid()).empty() && !IconInPanel(); })) << "the item or its icon stayed";
}

TEST_F(PlasmaTrayE2E, BeendenFromPlasmasMenuEndsWithExitCodeZeroAndTakesTheIconAway) {
  const std::optional<TRect> icon = HideToTray();
  ASSERT_TRUE(icon);
  const std::optional<TWindowInfo> menu = OpenPlasmaMenu(*icon);
  ASSERT_TRUE(menu);
  ChooseMenuItem(*menu, 1);
  EXPECT_EQ(Uhr.WaitForExit(), 0);
  EXPECT_TRUE(WaitFor([&] { return RegisteredItems().empty() && !IconInPanel(); })) << "the item or its icon stayed";
}

// plasmashell killed and started again under the same watcher, which says
// nothing of the new shell's host and keeps saying it has one: the window
// comes back when the shell dies, and the next "Ausblenden" puts the icon on
// the new shell's panel, not into the task bar.
TEST_F(PlasmaTrayE2E, AfterPlasmashellStartsAgainAusblendenPutsTheIconOnTheNewPanel) {
  ASSERT_TRUE(HideToTray());
  ASSERT_TRUE(Panel("crash")) << "plasmashell did not end";
  EXPECT_TRUE(WaitFor([&] { return Mapped(Window); })) << "the window did not come back when the panel died";
  ASSERT_TRUE(Panel("start")) << "plasmashell did not start again";
  const std::optional<TRect> icon = HideToTray();
  EXPECT_TRUE(icon) << "the new panel shows no icon";
  EXPECT_FALSE(Iconic(Window)) << "the window was minimised instead";
}

} // namespace
} // namespace uhr::e2e
