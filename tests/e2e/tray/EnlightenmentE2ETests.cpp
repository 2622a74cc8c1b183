// The real program on Enlightenment 0.25 (tools/with-tray-panel --host
// enlightenment): window manager, shelf and tray in one process. The tray of
// its shelf along the bottom hosts the program's StatusNotifierItem and draws
// its exported menu on a left click, on the compositor's canvas (no window of
// its own). Enlightenment frames the window with a title bar alone (frame
// extents 0, 0, 23, 0) and sets a font density of 75 dots per inch, so the
// window is smaller than at 96. Every way back from the tray puts the window
// exactly where it stood. Icon and menu are found on the screen; every click
// is a real one (xdotool).

#include "LayoutPlaces.h"
#include "TrayDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

namespace uhr::e2e {
namespace {

// The shelf of the standard profile: along the bottom, 40 pixels high.
constexpr TRect ShelfArea{0, 728, 1024, 40};
// The screen above the shelf, where the shelf's menus open.
constexpr TRect AboveShelf{0, 0, 1024, 728};
// The client area's width at 96 dots per inch.
constexpr int ClientWidthAt96 = 217;

// Where the shelf shows the clock's blue ring: among the pixels of its
// colour, the columns that hold them fall into runs; the icon is the run
// that is about as wide as it is high (the shelf's other blue is a thin
// thermometer and the line under the pager's desk).
std::optional<TRect> IconInShelf() {
  const TPicture shelf = GrabScreen().Crop(ShelfArea);
  std::optional<TRect> icon;
  int runLeft = -1;
  int top = shelf.Height();
  int bottom = -1;
  for (int x = 0; x <= shelf.Width(); ++x) {
    bool blue = false;
    for (int y = 0; x < shelf.Width() && y < shelf.Height(); ++y) {
      if (const TRgb p = shelf.Pixel(x, y); p.B > 100 && p.R < 80) {
        blue = true;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    if (blue && runLeft < 0) runLeft = x;
    if (!blue && runLeft >= 0) {
      const int width = x - runLeft;
      const int height = bottom - top + 1;
      if (width >= 10 && height >= 10 && std::abs(width - height) <= width / 3)
        icon = TRect{ShelfArea.Left + runLeft, ShelfArea.Top + top, width, height};
      runLeft = -1;
      top = shelf.Height();
      bottom = -1;
    }
  }
  return icon;
}

// The smallest rectangle that holds every pixel where two pictures of the
// same area differ; nothing where none does.
std::optional<TRect> Changed(const TPicture& before, const TPicture& after, const TRect& area) {
  return MarkedPixels(after, area, [&](int x, int y) {
    const TRgb a = before.Pixel(x, y);
    const TRgb b = after.Pixel(x, y);
    return a.R != b.R || a.G != b.G || a.B != b.B;
  });
}

class EnlightenmentE2E : public TPanelDesktopTest {
protected:
  void SetUp() override {
    TPanelDesktopTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(SniHost(), "enlightenment") << "these tests need tools/with-tray-panel --host enlightenment";
  }

  // A click on a point of the window at 96 dots per inch, at its place in
  // the window of the font density the desktop gave.
  void ClickScaled(int x, int y) const {
    const std::optional<TWindowInfo> info = WindowInfo(Window);
    ASSERT_TRUE(info);
    const double scale = info->Client.Width / static_cast<double>(ClientWidthAt96);
    // A window shown again from the tray's menu is not focused, and
    // Enlightenment takes the first click on such a window for the focus.
    RunCommand("xdotool windowactivate --sync " + Window);
    RunCommand("xdotool mousemove 1 300");
    Uhr.ClickAt(static_cast<int>(std::lround(x * scale)), static_cast<int>(std::lround(y * scale)));
  }

  // The same, for a click that has done its work once done() holds.
  // Enlightenment may still be busy with a window just shown or focused
  // (it moves it, it takes a click for the focus), and a click then misses:
  // one that did nothing is given once more where the window holds still.
  void ClickScaled(int x, int y, const std::function<bool()>& done) const {
    ClickScaled(x, y);
    if (WaitFor(done, std::chrono::seconds(5))) {
      return;
    }
    // A slow machine may only have been slow: once the window holds still,
    // a click that did its work is not given again.
    SettledPlace(Window);
    if (done()) {
      return;
    }
    std::cout << "the click at " << x << "," << y << " did nothing; clicked again\n";
    ClickScaled(x, y);
  }

  void ClickAusblendenScaled() const {
    ClickScaled(ButtonHideX, ButtonHideY, [&] { return !Mapped(Window); });
  }

  // Hides the program and returns where the shelf shows its icon, once the
  // watcher lists its item and the window is gone.
  std::optional<TRect> HideToShelf() {
    ClickAusblendenScaled();
    EXPECT_TRUE(WaitFor([&] { return !ItemOf(Uhr.Pid()).empty() && !Mapped(Window); }))
        << "no item registered, or the window stayed";
    std::optional<TRect> icon;
    EXPECT_TRUE(WaitFor([&] { return (icon = IconInShelf()).has_value(); })) << "the shelf shows no icon of the clock";
    return icon;
  }

  // A left click on the icon opens the tray's menu of the item above the
  // shelf: the area that changed there, once it holds still.
  std::optional<TRect> OpenShelfMenu(const TRect& icon) {
    RunCommand("xdotool mousemove --sync " + std::to_string(icon.Left + icon.Width / 2) + " " +
               std::to_string(icon.Top + icon.Height / 2));
    // The screen as it stands once it holds still: the compositor fades a
    // hidden window out.
    TPicture before = GrabScreen().Crop(AboveShelf);
    EXPECT_TRUE(WaitFor([&] {
      const TPicture now = GrabScreen().Crop(AboveShelf);
      const bool still = now == before;
      before = now;
      return still;
    })) << "the screen above the shelf never held still";
    RunCommand("xdotool click 1");
    std::optional<TRect> menu;
    std::optional<TRect> last;
    EXPECT_TRUE(WaitFor([&] {
      last = menu;
      menu = Changed(before, GrabScreen().Crop(AboveShelf), AboveShelf);
      return menu && last && menu->Left == last->Left && menu->Top == last->Top && menu->Width == last->Width &&
             menu->Height == last->Height && menu->Height > 20;
    })) << "the shelf showed no menu on the left click";
    return menu;
  }

  void Anzeigen(const TRect& icon) {
    const std::optional<TRect> menu = OpenShelfMenu(icon);
    ASSERT_TRUE(menu);
    // Close above the icon, its two entries one above the other.
    EXPECT_LE(menu->Bottom(), ShelfArea.Top + 1);
    EXPECT_GE(menu->Bottom(), ShelfArea.Top - 10);
    // The pointer on the entry first: the menu takes a click on an entry
    // once it has drawn it as chosen.
    const int x = menu->Left + menu->Width / 2;
    const int y = menu->Top + menu->Height / 4;
    const TRect entry{menu->Left, menu->Top, menu->Width, menu->Height / 2};
    const TPicture plain = GrabScreen().Crop(entry);
    RunCommand("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
    EXPECT_TRUE(WaitFor([&] { return !(GrabScreen().Crop(entry) == plain); })) << "the entry was not drawn as chosen";
    RunCommand("xdotool click 1");
    ASSERT_TRUE(WaitFor([&] { return Mapped(Window); })) << "the window did not come back";
  }
};

// Where the window stands: its client area once Enlightenment is done with
// it (it moves the frame of a window it has mapped again later, from its
// main loop: once it has answered a call on the bus, that move is out, and
// the place the window then holds still at is its last).
std::optional<TRect> PlaceOnceDone(const std::string& window) {
  RunCommand("gdbus call --session --timeout 5 -d org.enlightenment.wm.service -o / -m org.freedesktop.DBus.Peer.Ping");
  return SettledPlace(window);
}

// "In Ecke setzen" puts the frame, title bar and all, into the screen's
// corner, and it stays there through a hide and show.
TEST_F(EnlightenmentE2E, TheCornerHoldsTheWholeFrameThroughHideAndShow) {
  ASSERT_TRUE(SettledPlace(Window));
  const std::optional<TWindowInfo> start = WindowInfo(Window);
  ASSERT_TRUE(start);
  const TPoint corner = Centre("BtnSetInTopLeftCorner");
  ClickScaled(corner.X, corner.Y, [&] {
    const std::optional<TWindowInfo> now = WindowInfo(Window);
    return now && (now->Client.Left != start->Client.Left || now->Client.Top != start->Client.Top);
  });
  const std::optional<std::vector<int>> extents = FrameExtents(Window);
  ASSERT_TRUE(extents);
  std::optional<TRect> inCorner;
  EXPECT_TRUE(WaitFor([&] {
    inCorner = PlaceOnceDone(Window);
    return inCorner && inCorner->Left == (*extents)[0] && inCorner->Top == (*extents)[2];
  })) << "the frame is not in the corner: the client area is at "
      << (inCorner ? std::to_string(inCorner->Left) + "," + std::to_string(inCorner->Top) : "no place");
  const std::optional<TRect> icon = HideToShelf();
  ASSERT_TRUE(icon);
  Anzeigen(*icon);
  if (HasFatalFailure()) return;
  const std::optional<TRect> back = PlaceOnceDone(Window);
  ASSERT_TRUE(back && inCorner);
  EXPECT_EQ(back->Left, inCorner->Left);
  EXPECT_EQ(back->Top, inCorner->Top);
}

TEST_F(EnlightenmentE2E, HideAndShowKeepTheFramesPlaceCycleAfterCycle) {
  const std::optional<TRect> first = SettledPlace(Window);
  ASSERT_TRUE(first) << "the window never held still";
  const std::optional<std::vector<int>> extents = FrameExtents(Window);
  ASSERT_TRUE(extents);
  std::cout << "client at " << first->Left << "," << first->Top << ", " << first->Width << "x" << first->Height
            << ", frame extents " << (*extents)[0] << "," << (*extents)[1] << "," << (*extents)[2] << ","
            << (*extents)[3] << "\n";
  for (int cycle = 1; cycle <= 3; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    const std::optional<TRect> icon = HideToShelf();
    ASSERT_TRUE(icon);
    Anzeigen(*icon);
    if (HasFatalFailure()) return;
    const std::optional<TRect> back = PlaceOnceDone(Window);
    ASSERT_TRUE(back) << "the window never held still";
    std::cout << "cycle " << cycle << ": " << first->Left << "," << first->Top << " -> " << back->Left << ","
              << back->Top << "\n";
    EXPECT_EQ(back->Left, first->Left);
    EXPECT_EQ(back->Top, first->Top);
    EXPECT_EQ(FrameExtents(Window), extents) << "another frame";
  }
}

} // namespace
} // namespace uhr::e2e
