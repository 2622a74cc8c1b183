// A desktop at 200 %: a font density of 192 (QT_FONT_DPI=192) and a device
// pixel ratio of 2 (QT_SCALE_FACTOR=2), both set by the test's environment
// before the QApplication starts. The form keeps its size in its own pixels
// and the ratio doubles it; the canvas draws at device pixels.

#include "VclFixture.h"

#include "platform/vcl/controls/Form.h"
#include "platform/vcl/controls/Graphics.h"
#include "platform/vcl/controls/Screen.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

namespace vcl::test {
namespace {

TEST(FormPixelsPerInchTest, TheFontDensityAndTheRatioNameOneEnlargementTheLargerHolds) {
  struct TCase {
    double FontDensity;
    double Ratio;
    int Density;
  };
  const TCase cases[] = {
      {96, 1, 96},     {120, 1, 120},  {192, 1, 192},   {72, 1, 72}, // the font density alone
      {192, 2, 96},    {144, 1.5, 96}, {120, 1.25, 96},              // both for the same enlargement
      {96, 2, 96},     {96, 1.5, 96},                                // the ratio alone
      {192, 1.5, 128}, {288, 2, 144},                                // fonts larger than the ratio
      {72, 1.25, 96},                                                // never smaller than the ratio
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FormPixelsPerInch(c.FontDensity, c.Ratio), c.Density) << c.FontDensity << " at " << c.Ratio;
}

class RatioTest : public VclTest {
protected:
  RatioTest() {
    App->CreateForm(Form);
    Form->Show();
    ProcessEvents();
  }
  ~RatioTest() override { delete Form; }

  TfrmProbe* Form = nullptr;
};

TEST_F(RatioTest, TheWindowIsTheSizeTheScaleAsksForNotTwiceIt) {
  ASSERT_EQ(Form->Widget()->devicePixelRatioF(), 2.0);
  EXPECT_EQ(Screen->PixelsPerInch(), 96);
  EXPECT_EQ(Form->ClientWidth(), 217);
  EXPECT_EQ(Form->ClientHeight(), 330);
  EXPECT_EQ(Form->Font()->Height(), -11);
}

TEST_F(RatioTest, TheCanvasDrawsAtDevicePixels) {
  TCanvas* canvas = Form->Canvas();
  canvas->Brush()->SetColor(clWhite);
  canvas->Font()->SetName("Arial");
  canvas->Font()->SetSize(12);
  canvas->Font()->SetStyle({fsBold});
  const std::string line = "Mittwoch 07. Feb. 2024";
  canvas->TextOut(10, 32, line);
  ProcessEvents();
  const QImage image = Grab(Form);
  ASSERT_EQ(image.width(), 2 * 217);
  // A drawing made at the form's pixels and enlarged would fill each 2 x 2
  // block of device pixels with one colour; at device pixels the glyphs'
  // edges run through the blocks.
  int inkBlocks = 0;
  int splitBlocks = 0;
  for (int y = 2 * 32; y < 2 * (32 + canvas->TextHeight(line)); y += 2) {
    for (int x = 2 * 10; x < 2 * (10 + canvas->TextWidth(line)); x += 2) {
      const QRgb first = image.pixel(x, y);
      const bool uniform =
          image.pixel(x + 1, y) == first && image.pixel(x, y + 1) == first && image.pixel(x + 1, y + 1) == first;
      if (uniform && first == QColor(Qt::white).rgb()) continue;
      ++inkBlocks;
      if (!uniform) ++splitBlocks;
    }
  }
  ASSERT_GT(inkBlocks, 100);
  EXPECT_GT(splitBlocks, inkBlocks / 4) << splitBlocks << " of " << inkBlocks;
  // The cell still covers exactly the text's own cell, in device pixels.
  EXPECT_EQ(image.pixelColor(2 * 10, 2 * 32), QColor(Qt::white));
  EXPECT_NE(image.pixelColor(2 * 10 - 1, 2 * 32), QColor(Qt::white));
  EXPECT_NE(image.pixelColor(2 * 10, 2 * 32 - 1), QColor(Qt::white));
}

} // namespace
} // namespace vcl::test
