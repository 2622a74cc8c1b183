// The main window at another pixel density (QT_FONT_DPI, set per run by the
// test's environment before the QApplication starts): the date and time
// lines stand where they stand at 96 pixels per inch, scaled with the form.

#include "UhrFixture.h"

#include "platform/vcl/controls/Bevel.h"
#include "platform/vcl/controls/Graphics.h"
#include "platform/vcl/controls/LMDFill.h"
#include "platform/vcl/controls/Screen.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>

namespace uhr::test {
namespace {

// The bounding box of the ink (pixels much darker than the window) within
// the rows top .. bottom - 1 of the client area.
QRect InkBetween(const QImage& image, int top, int bottom) {
  QRect ink;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 100) ink |= QRect(x, y, 1, 1);
  return ink;
}

using DensityTest = UhrTest;

TEST_F(DensityTest, TheLinesStandBelowTheBarApartAndInsideTheWindowAsAt96) {
  const int density = vcl::Screen->PixelsPerInch();
  ASSERT_NE(density, 96) << "the run sets another density";
  ShowWindow();
  Clock.Advance(250);
  ProcessEvents();
  const QImage client = Grab();
  const int barBottom = Form->LMDFillDateTime->Top() + Form->LMDFillDateTime->Height();
  // Bevel1 draws its etched line in its bottom two rows.
  const int lineBelow = Form->Bevel1->Top() + Form->Bevel1->Height() - 2;
  const double scale = density / 96.0;
  // The cells' top-left corners, at the scaled places.
  const int left = vcl::MulDiv(10, density, 96);
  const int dateTop = vcl::MulDiv(32, density, 96);
  const int timeTop = vcl::MulDiv(56, density, 96);
  const QColor cell = vcl::ToQColor(static_cast<vcl::TColor>(vcl::ColorToRGB(vcl::clBtnFace)));
  EXPECT_EQ(client.pixelColor(left, dateTop), cell);
  EXPECT_EQ(client.pixelColor(left, timeTop), cell);

  const int split = (dateTop + Form->Canvas()->TextHeight("0") + timeTop) / 2;
  const QRect date = InkBetween(client, barBottom, split);
  const QRect time = InkBetween(client, split, lineBelow);
  ASSERT_FALSE(date.isEmpty());
  ASSERT_FALSE(time.isEmpty());
  SCOPED_TRACE(::testing::Message() << density << " dpi: date " << date.top() << ".." << date.bottom() << ", time "
                                    << time.top() << ".." << time.bottom() << ", bar ends at " << barBottom);
  // At 96 the date line's ink starts 9 rows below the bar: the room scales,
  // give or take a row of rounding.
  EXPECT_GE(date.top() - barBottom, static_cast<int>(9 * scale) - 1);
  // Apart from each other, with the room between them scaled too (at 96 the
  // time line's ink starts 10 rows below the date line's descenders).
  EXPECT_GE(time.top() - date.bottom(), static_cast<int>(10 * scale) - 2);
  // Both start where the layout's left edge starts, and end inside the
  // window.
  EXPECT_GE(date.left(), left);
  EXPECT_LE(date.left(), left + static_cast<int>(2 * scale) + 1);
  EXPECT_LT(date.right(), Form->ClientWidth());
  EXPECT_LT(time.bottom(), lineBelow);
}

} // namespace
} // namespace uhr::test
