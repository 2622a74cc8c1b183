// The real program under the Ayatana indicator service with MATE's indicator
// applet as the panel (tools/with-tray-panel --host ayatana): the service is
// the watcher and hands the applet each item's icon by its name and theme
// folder, which the applet draws; it draws no pixmaps. The service says it
// has a host for as long as it runs, also once the panel is gone.

#include "TrayDesktop.h"

#include <gtest/gtest.h>

#include <string>

namespace uhr::e2e {
namespace {

// The panel of tools/with-tray-panel's layout: along the top, 32 pixels high.
constexpr TRect PanelArea{0, 0, 1024, 32};

class AyatanaTrayE2E : public TPanelDesktopTest {
protected:
  void SetUp() override {
    TPanelDesktopTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(SniHost(), "ayatana") << "these tests need tools/with-tray-panel --host ayatana";
  }

  // Hides the program; true once the watcher lists its item, the window is
  // gone and the panel draws the clock's blue ring, not a placeholder.
  bool HideToTray() {
    ClickAusblenden();
    std::string item;
    if (!WaitFor([&] { return !(item = ItemOf(Uhr.Pid())).empty() && !Mapped(Window); })) {
      ADD_FAILURE() << "no item registered, or the window stayed";
      return false;
    }
    if (!WaitFor([&] { return ShowsTheIconImage(PanelArea); })) {
      ADD_FAILURE() << "the panel does not draw the clock's icon; the item names the icon "
                    << ItemProperty(item, "IconName") << " in " << ItemProperty(item, "IconThemePath");
      return false;
    }
    return true;
  }
};

TEST_F(AyatanaTrayE2E, TheAppletDrawsTheIconByItsName) {
  ASSERT_TRUE(HideToTray());
  EXPECT_FALSE(Iconic(Window));
}

// The panel killed: the service keeps saying it has a host, yet the window
// comes back; the panel started again gets the icon at the next hide.
TEST_F(AyatanaTrayE2E, KillingThePanelBringsTheWindowBackAndItsReturnTakesTheIconAgain) {
  ASSERT_TRUE(HideToTray());
  ASSERT_TRUE(Panel("crash")) << "the panel did not end";
  EXPECT_TRUE(WaitFor([&] { return Mapped(Window); })) << "the window did not come back when the panel died";
  ASSERT_TRUE(Panel("start")) << "the panel did not start again";
  EXPECT_TRUE(HideToTray());
  EXPECT_FALSE(Iconic(Window)) << "the window was minimised instead";
}

} // namespace
} // namespace uhr::e2e
