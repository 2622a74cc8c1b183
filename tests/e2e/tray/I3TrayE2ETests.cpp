// The real program on i3 4.22 with i3bar's XEmbed tray (tools/with-tray-panel
// --host i3). i3 floats the fixed-size window in a frame of its own and sets
// no _NET_FRAME_EXTENTS: the window is centred once, and every way back
// from the tray ("Anzeigen", the bar ending while the window is hidden)
// puts it exactly where it stood, also after "In Ecke setzen".

#include "LayoutPlaces.h"
#include "TrayDesktop.h"

#include <gtest/gtest.h>

#include <iostream>

namespace uhr::e2e {
namespace {

constexpr int ScreenWidth = 1024;
constexpr int ScreenHeight = 768;

class I3TrayE2E : public TPanelDesktopTest {
protected:
  void SetUp() override {
    TPanelDesktopTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(SniHost(), "i3") << "these tests need tools/with-tray-panel --host i3";
  }

  std::optional<TRect> HideToBar() {
    ClickAusblenden();
    std::optional<TRect> icon;
    EXPECT_TRUE(WaitFor([&] {
      const std::vector<TRect> icons = EmbeddedIcons(Uhr.Pid());
      if (icons.size() != 1 || Mapped(Window)) return false;
      icon = icons[0];
      return true;
    })) << "no icon in the bar, or the window stayed";
    return icon;
  }

  void Anzeigen(const TRect& icon) {
    const std::optional<TWindowInfo> menu = OpenTrayMenu(icon, Window);
    ASSERT_TRUE(menu) << "no menu on the right button";
    ChooseMenuItem(*menu, 0);
    ASSERT_TRUE(WaitFor([&] { return Mapped(Window); })) << "the window did not come back";
  }

  static void ExpectSamePlace(const std::optional<TRect>& before, const std::optional<TRect>& after, int cycle) {
    ASSERT_TRUE(before && after);
    std::cout << "cycle " << cycle << ": " << before->Left << "," << before->Top << " -> " << after->Left << ","
              << after->Top << "\n";
    EXPECT_EQ(after->Left, before->Left) << "cycle " << cycle;
    EXPECT_EQ(after->Top, before->Top) << "cycle " << cycle;
  }
};

TEST_F(I3TrayE2E, HideAndShowKeepThePlaceCycleAfterCycle) {
  const std::optional<TRect> first = SettledPlace(Window);
  ASSERT_TRUE(first) << "the window never held still";
  // Centred on the screen, give or take i3's frame.
  EXPECT_LE(std::abs(first->Left + first->Width / 2 - ScreenWidth / 2), 4);
  EXPECT_LE(std::abs(first->Top + first->Height / 2 - ScreenHeight / 2), 24);
  for (int cycle = 1; cycle <= 3; ++cycle) {
    const std::optional<TRect> icon = HideToBar();
    ASSERT_TRUE(icon);
    Anzeigen(*icon);
    ExpectSamePlace(first, SettledPlace(Window), cycle);
  }
}

TEST_F(I3TrayE2E, TheCornerIsKeptThroughHideAndShow) {
  ASSERT_TRUE(SettledPlace(Window));
  const TPoint corner = Centre("BtnSetInTopLeftCorner");
  Uhr.ClickAt(corner.X, corner.Y);
  // The frame in the top-left corner: the client area within i3's border
  // and title.
  std::optional<TRect> inCorner;
  ASSERT_TRUE(WaitFor([&] {
    inCorner = SettledPlace(Window);
    return inCorner && inCorner->Left < 10 && inCorner->Top < 40;
  })) << "not in the top-left corner";
  const std::optional<TRect> icon = HideToBar();
  ASSERT_TRUE(icon);
  Anzeigen(*icon);
  ExpectSamePlace(inCorner, SettledPlace(Window), 1);
}

TEST_F(I3TrayE2E, TheBarEndingBringsTheWindowBackInItsPlace) {
  const std::optional<TRect> first = SettledPlace(Window);
  ASSERT_TRUE(first);
  ASSERT_TRUE(HideToBar());
  ASSERT_TRUE(Panel("crash"));
  EXPECT_TRUE(WaitFor([&] { return Mapped(Window); })) << "the window stayed hidden";
  ExpectSamePlace(first, SettledPlace(Window), 1);
  EXPECT_TRUE(Uhr.Running());
}

} // namespace
} // namespace uhr::e2e
