// The real program on Cinnamon 5.6 (tools/with-tray-panel --host cinnamon):
// the systray applet of its panel is the display's XEmbed tray, drawn on the
// shell's stage, which keeps the pointer to itself and forwards only its
// crossing to an icon. The real pointer (xdotool) rests on the icon: the tip
// shows, and it goes when the pointer leaves; the program's menu on the icon
// brings the window back.

#include "TrayDesktop.h"

#include <gtest/gtest.h>

#include <iostream>

namespace uhr::e2e {
namespace {

class CinnamonTrayE2E : public TPanelDesktopTest {
protected:
  void SetUp() override {
    TPanelDesktopTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(SniHost(), "cinnamon") << "these tests need tools/with-tray-panel --host cinnamon";
    // The window stands framed in the middle (the fixture waited for it),
    // and the frame stands there for the pointer: Cinnamon maps it a little
    // after it has placed the window, and until then the pointer is over no
    // window at all.
    RunCommand("xdotool mousemove --sync --window " + Window + " " + std::to_string(ButtonHideX) + " " +
               std::to_string(ButtonHideY));
    ASSERT_TRUE(WaitFor([&] {
      const std::string text = RunCommand("xdotool getmouselocation");
      const std::size_t at = text.find("window:");
      return at != std::string::npos && std::stoul(text.substr(at + 7)) != 0;
    })) << "the pointer never came onto the window's frame";
  }

  std::optional<TRect> HideToPanel() {
    ClickAusblenden();
    // The icon is embedded at the screen's corner first, and then placed
    // in the panel at the bottom, below the work area.
    const std::optional<TRect> work = WorkArea();
    EXPECT_TRUE(work);
    std::optional<TRect> icon;
    EXPECT_TRUE(WaitFor([&] {
      const std::vector<TRect> icons = EmbeddedIcons(Uhr.Pid());
      if (!work || icons.size() != 1 || Mapped(Window) || icons[0].Top < work->Bottom()) return false;
      icon = icons[0];
      return true;
    })) << "no icon in the panel, or the window stayed";
    return icon;
  }
};

TEST_F(CinnamonTrayE2E, TheTipShowsWhileThePointerRestsOnTheIconAndGoesWhenItLeaves) {
  const std::optional<TRect> icon = HideToPanel();
  ASSERT_TRUE(icon);
  std::cout << "icon at " << icon->Left << "," << icon->Top << ", " << icon->Width << "x" << icon->Height << "\n";
  const std::string iconWindow = IconWindowAt(*icon, Window);
  ASSERT_FALSE(iconWindow.empty()) << "the icon's window was not found";
  RunCommand("xdotool mousemove --sync 500 300");
  EXPECT_FALSE(ShownTip(Window, iconWindow)) << "a tip before the pointer came";

  RunCommand("xdotool mousemove --sync " + std::to_string(icon->Left + icon->Width / 2) + " " +
             std::to_string(icon->Top + icon->Height / 2));
  std::optional<TWindowInfo> tip;
  EXPECT_TRUE(WaitFor([&] { return (tip = ShownTip(Window, iconWindow)).has_value(); }))
      << "no tip while the pointer rests on the icon";
  if (tip) {
    std::cout << "tip at " << tip->Client.Left << "," << tip->Client.Top << ", " << tip->Client.Width << "x"
              << tip->Client.Height << "\n";
    // Near the icon, above the panel.
    EXPECT_LE(tip->Client.Bottom(), icon->Top + 1);
    EXPECT_LE(std::abs(tip->Client.Right() - icon->Right()), tip->Client.Width);
  }

  RunCommand("xdotool mousemove --sync 500 300");
  EXPECT_TRUE(WaitFor([&] { return !ShownTip(Window, iconWindow); })) << "the tip stayed after the pointer left";
}

TEST_F(CinnamonTrayE2E, AnzeigenFromTheIconsMenuBringsTheWindowBack) {
  const std::optional<TRect> icon = HideToPanel();
  ASSERT_TRUE(icon);
  EXPECT_TRUE(WaitFor([&] { return ShowsTheIconImage(*icon); })) << "the icon's image is not on the panel";
  const std::optional<TWindowInfo> menu = OpenTrayMenu(*icon, Window);
  ASSERT_TRUE(menu) << "no menu on the right button";
  ChooseMenuItem(*menu, 0); // "Anzeigen"
  EXPECT_TRUE(WaitFor([&] { return Mapped(Window); })) << "the window did not come back";
  EXPECT_TRUE(WaitFor([&] { return EmbeddedIcons(Uhr.Pid()).empty(); })) << "the icon stayed";
}

} // namespace
} // namespace uhr::e2e
