// Screen metrics, system colours, the cursor position and icon images.

#include "UserFixture.h"
#include "platform/win32/testing/Win32Testing.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>

namespace win32::test {
namespace {

using MetricsTest = UserTest;

COLORREF Ref(const QColor& c) {
  return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}

TEST_F(MetricsTest, ScreenMetricsComeFromThePrimaryAndTheVirtualScreen) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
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
  const TCase cases[] = {{SM_CXSCREEN, 1024},        {SM_CYSCREEN, 768},        {SM_XVIRTUALSCREEN, -1920},
                         {SM_YVIRTUALSCREEN, -312},  {SM_CXVIRTUALSCREEN, 2944}, {SM_CYVIRTUALSCREEN, 1080},
                         {SM_CYVIRTUALSCREEN + 1, 0}, {-1, 0}};
  for (const TCase& c : cases) {
    EXPECT_EQ(GetSystemMetrics(c.Index), c.Value) << "index " << c.Index;
  }
  SetScreenLayoutForTesting(std::nullopt);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), screen->geometry().width());
}

TEST_F(MetricsTest, SystemColoursFollowTheApplicationPalette) {
  const QPalette saved = QApplication::palette();
  QPalette palette = saved;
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
      {COLOR_ACTIVECAPTION, RGB(10, 36, 106)},  {COLOR_INACTIVECAPTION, RGB(128, 128, 128)},
      {COLOR_WINDOWTEXT, RGB(1, 2, 3)},         {COLOR_CAPTIONTEXT, RGB(250, 251, 252)},
      {COLOR_BTNFACE, RGB(212, 208, 200)},      {COLOR_BTNSHADOW, RGB(100, 101, 102)},
      {COLOR_BTNHIGHLIGHT, RGB(240, 241, 242)}, {1, 0},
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
  EXPECT_EQ(GetSysColor(COLOR_INACTIVECAPTION), RGB(110, 136, 156));
  QApplication::setPalette(saved);
}

TEST_F(MetricsTest, DefaultPaletteGivesAVisibleCaptionGradient) {
  const COLORREF active = GetSysColor(COLOR_ACTIVECAPTION);
  const COLORREF inactive = GetSysColor(COLOR_INACTIVECAPTION);
  const int distance = std::abs(GetRValue(active) - GetRValue(inactive)) +
                       std::abs(GetGValue(active) - GetGValue(inactive)) +
                       std::abs(GetBValue(active) - GetBValue(inactive));
  EXPECT_GE(distance, 48);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), Ref(QApplication::palette().color(QPalette::Button)));
  EXPECT_NE(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(MetricsTest, CursorPositionIsQtsUnlessATestSetsIt) {
  POINT point{-1, -1};
  ASSERT_TRUE(GetCursorPos(&point));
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
  const HICON copy = CopyIcon(icon);
  ASSERT_NE(copy, 0u);
  EXPECT_NE(copy, icon);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_TRUE(IconImage(icon).isNull());
  EXPECT_EQ(CopyIcon(icon), 0u);
  // The copy lives on with the picture.
  EXPECT_EQ(IconImage(copy).size(), QSize(32, 32));
  EXPECT_EQ(IconImage(copy).pixelColor(3, 3), QColor(Qt::blue));
  EXPECT_EQ(CreateIconFromImage(QImage()), 0u);
  EXPECT_TRUE(IconImage(0).isNull());
  // Handles are not given again soon.
  EXPECT_NE(CreateIconFromImage(image), icon);
}

} // namespace
} // namespace win32::test
