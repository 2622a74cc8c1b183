// Screen metrics, system colours, the cursor position and icon images.

#include "UserFixture.h"
#include "platform/win32/user/testing/Win32Testing.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>

#include <string>
#include <vector>

namespace win32::test {
namespace {

using MetricsTest = UserTest;

// Gives a palette colour the form GetSysColor returns, so the two can be compared. Alpha is
// dropped, and the casts lose nothing since QColor's channels run from 0 to 255.
COLORREF Ref(const QColor& c) {
  return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}

TEST_F(MetricsTest, ScreenMetricsComeFromThePrimaryAndTheVirtualScreen) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  // With no layout set the metrics come from Qt, so the expected values are read from the screen
  // the test happens to run on.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), screen->geometry().width());
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), screen->geometry().height());
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), screen->virtualGeometry().width());
  EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);

  // Two displays: the primary one on the right of a wider one.
  SetScreenLayoutForTesting(TScreenLayout{{0, 0, 1024, 768}, {-1920, -312, 1024, 768}});
  struct TCase {
    int Index;
    int Value;
  };
  // The rectangles are left, top, right, bottom: the virtual width is 1024 - (-1920) = 2944 and
  // its height 768 - (-312) = 1080. The last two rows ask for indexes that are not supported and
  // expect 0.
  const TCase cases[] = {
      {SM_CXSCREEN, 1024},        {SM_CYSCREEN, 768},         {SM_XVIRTUALSCREEN, -1920},  {SM_YVIRTUALSCREEN, -312},
      {SM_CXVIRTUALSCREEN, 2944}, {SM_CYVIRTUALSCREEN, 1080}, {SM_CYVIRTUALSCREEN + 1, 0}, {-1, 0}};
  for (const TCase& c : cases) {
    EXPECT_EQ(GetSystemMetrics(c.Index), c.Value) << "index " << c.Index;
  }
  // An empty optional takes the set layout away; the next check shows that Qt's screen counts
  // again.
  SetScreenLayoutForTesting(std::nullopt);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), screen->geometry().width());
}

TEST_F(MetricsTest, ScreenCoordinatesStartAtThePrimaryDisplaysCornerWhereverItStands) {
  struct TCase {
    const char* Name;
    TScreenLayout Layout;
    POINT ScreenOrigin; // the desktop point that is (0, 0) on the screen
    // The virtual screen's left and top edges as seen from the primary display's corner, so
    // negative when the desktop reaches further left or up.
    int VirtualX;
    int VirtualY;
  };
  // These layouts are in desktop coordinates, where the primary need not start at (0, 0). In the
  // second row it starts at (200, 600) on a desktop that starts at (0, 0), so the virtual corner
  // is at 0 - 200 = -200 and 0 - 600 = -600.
  const TCase cases[] = {
      {"primary right of another", {{1024, 0, 2048, 768}, {0, 0, 2048, 768}}, {1024, 0}, -1024, 0},
      {"primary below a wider one", {{200, 600, 1000, 1200}, {0, 0, 1280, 1200}}, {200, 600}, -200, -600},
      {"primary at the desktop's corner", {{0, 0, 1024, 768}, {0, 0, 2944, 1080}}, {0, 0}, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Read afresh at every call: each layout counts at once.
    SetScreenLayoutForTesting(c.Layout);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.Layout.Primary.right - c.Layout.Primary.left);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.Layout.Primary.bottom - c.Layout.Primary.top);
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), c.VirtualX);
    EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), c.VirtualY);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), c.Layout.Virtual.right - c.Layout.Virtual.left);
    const POINT origin = ScreenToDesktop(POINT{0, 0});
    EXPECT_EQ(origin.x, c.ScreenOrigin.x);
    EXPECT_EQ(origin.y, c.ScreenOrigin.y);
    // The way back subtracts the origin: in the second row (5, 7) becomes (-195, -593).
    const POINT back = DesktopToScreen(POINT{5, 7});
    EXPECT_EQ(back.x, 5 - c.ScreenOrigin.x);
    EXPECT_EQ(back.y, 7 - c.ScreenOrigin.y);
    // The pointer, where the device puts it on the desktop, is read in
    // screen coordinates.
    SetCursorPosForTesting(POINT{1500, 20});
    POINT cursor{};
    ASSERT_TRUE(GetCursorPos(&cursor));
    // In the second row x is 1500 - 200 = 1300 and y is 20 - 600 = -580. The point lies beyond
    // that 1280-wide desktop, and it is still expected unclamped.
    EXPECT_EQ(cursor.x, 1500 - c.ScreenOrigin.x);
    EXPECT_EQ(cursor.y, 20 - c.ScreenOrigin.y);
  }
}

TEST_F(MetricsTest, SystemColoursFollowTheApplicationPalette) {
  // The palette belongs to the whole application, so it is put back at the end. The checks between
  // are EXPECT, which carry on after a mismatch; a failing ASSERT would return before the restore.
  const QPalette saved = QApplication::palette();
  QPalette palette = saved;
  // Each role gets a colour of its own, so that an index mapped to the wrong role or colour group
  // shows up.
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(10, 36, 106));
  palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(128, 128, 128));
  palette.setColor(QPalette::Active, QPalette::WindowText, QColor(1, 2, 3));
  palette.setColor(QPalette::Active, QPalette::HighlightedText, QColor(250, 251, 252));
  palette.setColor(QPalette::Active, QPalette::Button, QColor(212, 208, 200));
  palette.setColor(QPalette::Active, QPalette::Dark, QColor(100, 101, 102));
  palette.setColor(QPalette::Active, QPalette::Light, QColor(240, 241, 242));
  QApplication::setPalette(palette);
  struct TCase {
    int Index;
    COLORREF Colour;
  };
  const TCase cases[] = {
      {COLOR_ACTIVECAPTION, RGB(10, 36, 106)},
      {COLOR_INACTIVECAPTION, RGB(128, 128, 128)},
      {COLOR_WINDOWTEXT, RGB(1, 2, 3)},
      {COLOR_CAPTIONTEXT, RGB(250, 251, 252)},
      {COLOR_BTNFACE, RGB(212, 208, 200)},
      {COLOR_BTNSHADOW, RGB(100, 101, 102)},
      {COLOR_BTNHIGHLIGHT, RGB(240, 241, 242)},
      {1, 0},
      {99, 0},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(GetSysColor(c.Index), c.Colour) << "index " << c.Index;
  }
  // A palette whose disabled highlight is the active one still gives the
  // inactive caption a colour of its own: half-way to the window colour.
  palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(10, 36, 106));
  palette.setColor(QPalette::Active, QPalette::Window, QColor(210, 236, 206));
  QApplication::setPalette(palette);
  // Channel by channel: (10 + 210) / 2 = 110, (36 + 236) / 2 = 136 and (106 + 206) / 2 = 156. The
  // sums are even, so rounding plays no part.
  EXPECT_EQ(GetSysColor(COLOR_INACTIVECAPTION), RGB(110, 136, 156));
  QApplication::setPalette(saved);
}

TEST_F(MetricsTest, DefaultPaletteGivesAVisibleCaptionGradient) {
  const COLORREF active = GetSysColor(COLOR_ACTIVECAPTION);
  const COLORREF inactive = GetSysColor(COLOR_INACTIVECAPTION);
  // Absolute differences are summed so that a darker channel cannot cancel a lighter one. The 48
  // demanded below is an average of 16 per channel.
  const int distance = std::abs(GetRValue(active) - GetRValue(inactive)) +
                       std::abs(GetGValue(active) - GetGValue(inactive)) +
                       std::abs(GetBValue(active) - GetBValue(inactive));
  EXPECT_GE(distance, 48);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), Ref(QApplication::palette().color(QPalette::Button)));
  EXPECT_NE(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(MetricsTest, CursorPositionIsQtsUnlessATestSetsIt) {
  // Starts off the usual positions, so that a call which succeeds without writing the point is
  // noticed.
  POINT point{-1, -1};
  ASSERT_TRUE(GetCursorPos(&point));
  // Qt's position is in desktop coordinates; the two agree only while the primary display stands
  // at the desktop's origin.
  EXPECT_EQ(point.x, QCursor::pos().x());
  EXPECT_EQ(point.y, QCursor::pos().y());
  SetCursorPosForTesting(POINT{700, 12});
  ASSERT_TRUE(GetCursorPos(&point));
  EXPECT_EQ(point.x, 700);
  EXPECT_EQ(point.y, 12);
  EXPECT_FALSE(GetCursorPos(nullptr));
}

TEST_F(MetricsTest, IconHandlesHoldTheirImagesAndDieAlone) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  const HICON icon = CreateIconFromImage(image);
  ASSERT_NE(icon, 0u);
  const HICON other = CreateIconFromImage(image);
  ASSERT_NE(other, 0u);
  EXPECT_NE(other, icon);
  // The first call ends the handle; a second one reports failure, and a lookup gives a null image
  // instead of the old picture.
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_TRUE(IconImage(icon).isNull());
  // The other icon lives on with its picture.
  EXPECT_EQ(IconImage(other).size(), QSize(32, 32));
  EXPECT_EQ(IconImage(other).pixelColor(3, 3), QColor(Qt::blue));
  EXPECT_EQ(CreateIconFromImage(QImage()), 0u);
  EXPECT_TRUE(IconImage(0).isNull());
  // Handles are not given again soon.
  EXPECT_NE(CreateIconFromImage(image), icon);
}

// One plain colour per image lets a single pixel tell which image was taken.
QImage Filled(int width, int height, const QColor& colour) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

// The sizes of images, "16x16 32x32".
std::string Sizes(const std::vector<QImage>& images) {
  std::string sizes;
  for (const QImage& image : images) {
    // The separator goes before every entry but the first, so an empty list gives an empty string.
    if (!sizes.empty()) sizes += ' ';
    sizes += std::to_string(image.width()) + 'x' + std::to_string(image.height());
  }
  return sizes;
}

TEST_F(MetricsTest, AnIconHoldsOneImagePerSizeAscending) {
  // Given out of order, with a null image and a second 16-pixel one.
  const HICON icon = CreateIconFromImages({Filled(64, 64, Qt::blue), QImage(), Filled(16, 16, Qt::red),
                                           Filled(32, 32, Qt::green), Filled(16, 16, Qt::yellow)});
  ASSERT_NE(icon, 0u);
  const std::vector<QImage> images = IconImages(icon);
  EXPECT_EQ(Sizes(images), "16x16 32x32 64x64");
  // ASSERT, because the next check indexes the list and must not run on an empty one.
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0].pixelColor(0, 0), QColor(Qt::red)) << "of one size, the first given stays";
  // The standard image is the 32-pixel one.
  EXPECT_EQ(IconImage(icon).pixelColor(0, 0), QColor(Qt::green));

  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_TRUE(IconImages(icon).empty());

  // Without a usable image no icon is made: an empty list and a list of null images both give
  // handle 0.
  EXPECT_EQ(CreateIconFromImages({}), 0u);
  EXPECT_EQ(CreateIconFromImages({QImage(), QImage()}), 0u);
  EXPECT_TRUE(IconImages(0).empty());
  // One image is an icon of one size.
  EXPECT_EQ(Sizes(IconImages(CreateIconFromImage(Filled(20, 20, Qt::red)))), "20x20");
}

TEST_F(MetricsTest, TheImageForASizeIsThatSizeElseTheNearestLargerElseTheLargest) {
  struct TCase {
    std::vector<int> Sizes;
    int Size;
    int Expected; // the side of the image taken; 0 for none
  };
  // At 22 the 16 is too small and 32 is the smallest that covers it; at 128 nothing does, so the
  // largest, 64, is taken. With no images the result is a null image, whose width is 0.
  const TCase cases[] = {
      {{16, 32, 64}, 16, 16},  {{16, 32, 64}, 22, 32}, {{16, 32, 64}, 32, 32}, {{16, 32, 64}, 48, 64},
      {{16, 32, 64}, 128, 64}, {{16, 24}, 32, 24},     {{48}, 16, 48},         {{}, 32, 0},
  };
  for (const TCase& c : cases) {
    std::vector<QImage> images;
    for (int size : c.Sizes) images.push_back(Filled(size, size, Qt::red));
    // IconImageSet prepares the list as an icon would hold it, so the choice is tested without a
    // handle.
    EXPECT_EQ(IconImageForSize(IconImageSet(images), c.Size).width(), c.Expected) << Sizes(images) << " at " << c.Size;
    // The standard image follows the same rule at 32 pixels.
    if (c.Size == StandardIconSize) {
      // This holds for the empty row too: no icon is made, and handle 0 gives a null image of
      // width 0.
      EXPECT_EQ(IconImage(CreateIconFromImages(images)).width(), c.Expected) << Sizes(images);
    }
  }
  // An image covers a size only in both directions: a 40 x 20 image does not
  // cover 32, so the square 48 is taken.
  const std::vector<QImage> wide = IconImageSet({Filled(40, 20, Qt::red), Filled(48, 48, Qt::blue)});
  EXPECT_EQ(Sizes(wide), "40x20 48x48");
  // The 40 is wide enough but its height of 20 is below 32; a rule that looked at the width alone
  // would return 40 here.
  EXPECT_EQ(IconImageForSize(wide, 32).width(), 48);
}

} // namespace
} // namespace win32::test
