// The form's canvas: text in an opaque cell exactly as wide as the text,
// over older text; it stays through what the window system does to the
// window and is gone when the form repaints itself.

#include "VclFixture.h"

#include "platform/vcl/controls/Form.h"
#include "platform/vcl/controls/Graphics.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QExposeEvent>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <string>

namespace vcl::test {
namespace {

// Draws on a live form's canvas or on a plain image and judges the result mostly by its pixels. On
// the form, TextOut or FillRect makes a drawing, ProcessEvents lets pending painting run, and Grab
// turns the window into an image. The brush colour tells a drawn cell from the button-face
// background. The tests on a plain image count surface changes instead, to see whether a repeated
// TextOut draws again or leaves the standing text alone.
constexpr TColor CellColor = 0x00E0C0A0;  // RGB(0xA0, 0xC0, 0xE0)
constexpr TColor OtherColor = 0x0040A0F0; // RGB(0xF0, 0xA0, 0x40)

class CanvasTest : public VclTest {
protected:
  // The initialiser of Form has run before this body, so the canvas can be fetched and set up
  // here. The form is shown before a test draws, because drawings made while it is hidden are
  // lost.
  CanvasTest() {
    Form->SetBorderStyle(bsSingle);
    Form->SetClientWidth(260);
    Form->SetClientHeight(100);
    Canvas = Form->Canvas();
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(CellColor);
    Canvas->Font()->SetName("Arial");
    Canvas->Font()->SetSize(12);
    Canvas->Font()->SetStyle({fsBold});
    Form->Show();
    ProcessEvents();
  }
  // Runs before the VclTest part is destroyed, so the form goes while its owner App still exists.
  ~CanvasTest() override { delete Form; }

  bool IsBackground(const QImage& image, int x, int y) { return Pixel(image, x, y) == Rgb(clBtnFace); }

  TForm* Form = new TForm(App.get());
  TCanvas* Canvas = nullptr;
};

TEST_F(CanvasTest, TextFillsExactlyItsOwnCellWithTheBrushAndDrawsGlyphsInTheFontColour) {
  const std::string text = "Mittwoch 07. Feb. 2024";
  Canvas->TextOut(10, 32, text);
  int width = Canvas->TextWidth(text);
  int height = Canvas->TextHeight(text);
  QImage image = Grab(Form);
  int cellPixels = 0;
  int glyphPixels = 0;
  for (int y = 32; y < 32 + height; ++y) {
    for (int x = 10; x < 10 + width; ++x) {
      QColor pixel = Pixel(image, x, y);
      // A smoothed glyph edge may be a blend of font and brush colour, so here a pixel just must
      // not be background; the two counters take the pure colours.
      EXPECT_NE(pixel, Rgb(clBtnFace)) << "unfilled at " << x << ", " << y;
      if (pixel == Rgb(CellColor)) ++cellPixels;
      if (pixel == Rgb(Canvas->Font()->Color())) ++glyphPixels;
    }
  }
  EXPECT_GT(cellPixels, width * height / 2);
  EXPECT_GT(glyphPixels, 0);
  EXPECT_EQ(Pixel(image, 10, 32), Rgb(CellColor));
  // Walks the one-pixel frame around the cell, corners included: column 9 and column 10 + width,
  // then rows 31 and 32 + height. A fill one pixel too large on a side fails here.
  for (int y = 30; y < 32 + height + 2; ++y) {
    EXPECT_TRUE(IsBackground(image, 9, y)) << y;
    EXPECT_TRUE(IsBackground(image, 10 + width, y)) << y;
  }
  for (int x = 8; x < 10 + width + 2; ++x) {
    EXPECT_TRUE(IsBackground(image, x, 31)) << x;
    EXPECT_TRUE(IsBackground(image, x, 32 + height)) << x;
  }
}

TEST_F(CanvasTest, ANarrowerTextLeavesTheTailOfTheWiderOneBesideIt) {
  const std::string wide = "Donnerstag 01. Jan. 2024";
  const std::string narrow = "Mo 1";
  Canvas->TextOut(10, 32, wide);
  Canvas->Brush()->SetColor(OtherColor);
  Canvas->TextOut(10, 32, narrow);
  ProcessEvents();
  QImage image = Grab(Form);
  int narrowWidth = Canvas->TextWidth(narrow);
  int wideWidth = Canvas->TextWidth(wide);
  ASSERT_LT(narrowWidth + 4, wideWidth);
  EXPECT_EQ(Pixel(image, 10, 32), Rgb(OtherColor));
  EXPECT_EQ(Pixel(image, 10 + narrowWidth - 1, 32), Rgb(OtherColor));
  // First column past the narrow cell: the second TextOut must not have touched it, so it still
  // shows the first colour.
  EXPECT_EQ(Pixel(image, 10 + narrowWidth, 32), Rgb(CellColor));
  EXPECT_EQ(Pixel(image, 10 + wideWidth - 1, 32), Rgb(CellColor));
}

TEST_F(CanvasTest, TheCanvasOwnRepaintKeepsTheText) {
  Canvas->TextOut(10, 32, "12:00:00");
  ProcessEvents();
  ProcessEvents();
  EXPECT_EQ(Pixel(Grab(Form), 10, 32), Rgb(CellColor));
}

TEST_F(CanvasTest, ShowingAfterHidingErasesTheDrawings) {
  Canvas->TextOut(10, 32, "12:00:00");
  Form->Hide();
  Form->Show();
  ProcessEvents();
  EXPECT_TRUE(IsBackground(Grab(Form), 10, 32));
}

// The desktop keeps what the window showed: whatever the window system does
// to the window, the drawings stand until the form repaints itself.
TEST_F(CanvasTest, WhatTheWindowSystemDoesToTheWindowKeepsTheDrawings) {
  struct TCase {
    const char* What;
    std::function<void()> Apply;
  };
  const TCase cases[] = {
      {"an uncover (expose)",
       [this] {
         QExposeEvent expose(QRegion(0, 0, 260, 100));
         QCoreApplication::sendEvent(Form->Widget()->windowHandle(), &expose);
       }},
      {"a repaint of part of the client area", [this] { Form->Widget()->update(QRect(0, 30, 260, 40)); }},
      {"a move", [this] { Form->SetLeft(Form->Left() + 40); }},
      {"minimising and restoring",
       [this] {
         Form->SetWindowState(wsMinimized);
         // Lets the minimising take effect before the restore, so the two do not collapse into no
         // change.
         ProcessEvents();
         Form->SetWindowState(wsNormal);
       }},
  };
  for (const TCase& c : cases) {
    Canvas->TextOut(10, 32, "12:00:00");
    ProcessEvents();
    const QImage drawn = Grab(Form);
    // Without this check two images that both lack the text would compare equal and pass.
    ASSERT_EQ(Pixel(drawn, 10, 32), Rgb(CellColor)) << c.What;
    c.Apply();
    ProcessEvents();
    EXPECT_EQ(Grab(Form), drawn) << c.What;
  }
}

TEST_F(CanvasTest, WhatIsDrawnWhileMinimisedShowsWhenRestored) {
  Canvas->TextOut(10, 32, "12:00:00");
  Form->SetWindowState(wsMinimized);
  ProcessEvents();
  Canvas->Brush()->SetColor(OtherColor);
  // Unlike a hidden form, a minimised one still takes drawings. The other colour and row 60 keep
  // this line apart from the one drawn before.
  Canvas->TextOut(10, 60, "12:00:01");
  Form->SetWindowState(wsNormal);
  ProcessEvents();
  QImage image = Grab(Form);
  EXPECT_EQ(Pixel(image, 10, 32), Rgb(CellColor));
  EXPECT_EQ(Pixel(image, 10, 60), Rgb(OtherColor));
}

TEST_F(CanvasTest, NothingIsDrawnWhileTheFormIsHidden) {
  Form->Hide();
  Canvas->TextOut(10, 32, "12:00:00");
  Form->Show();
  ProcessEvents();
  EXPECT_TRUE(IsBackground(Grab(Form), 10, 32));
}

TEST_F(CanvasTest, DrawingsFarApartAndAtTheEdgesAllStay) {
  // Each drawing beyond the earlier ones enlarges what the form keeps of
  // them; none may move or lose an earlier one.
  Canvas->TextOut(100, 40, "12");
  // Starts left of and above the first drawing at (100, 40), so what is kept has to grow towards
  // the origin without shifting that drawing.
  Canvas->TextOut(10, 32, "12");
  // Reaches past the 260 by 100 client area: the part that can show is columns 250 to 259 and rows
  // 90 to 99, hence the check at (259, 99).
  Canvas->FillRect(TRect{250, 90, 270, 110});
  Canvas->FillRect(TRect{-5, -5, 5, 5});
  ProcessEvents();
  QImage image = Grab(Form);
  EXPECT_EQ(Pixel(image, 100, 40), Rgb(CellColor));
  EXPECT_EQ(Pixel(image, 10, 32), Rgb(CellColor));
  EXPECT_EQ(Pixel(image, 259, 99), Rgb(CellColor));
  EXPECT_EQ(Pixel(image, 0, 0), Rgb(CellColor));
  EXPECT_EQ(Pixel(image, 4, 4), Rgb(CellColor));
  EXPECT_TRUE(IsBackground(image, 5, 5));
  EXPECT_TRUE(IsBackground(image, 249, 99));
  EXPECT_TRUE(IsBackground(image, 99, 40));
}

TEST_F(CanvasTest, AClearBrushDrawsOnlyTheGlyphs) {
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->TextOut(10, 32, "12:00:00");
  ProcessEvents();
  QImage image = Grab(Form);
  EXPECT_TRUE(IsBackground(image, 10, 32));
  int glyphPixels = 0;
  for (int x = 10; x < 10 + Canvas->TextWidth("12:00:00"); ++x)
    for (int y = 32; y < 32 + Canvas->TextHeight("12:00:00"); ++y)
      if (!IsBackground(image, x, y)) ++glyphPixels;
  EXPECT_GT(glyphPixels, 0);
}

TEST_F(CanvasTest, FillRectPaintsTheRectangleInTheBrushColour) {
  // Right and bottom are exclusive: this fills columns 5 to 14 and rows 5 to 9, so (14, 9) is the
  // last filled pixel.
  Canvas->FillRect(TRect{5, 5, 15, 10});
  ProcessEvents();
  QImage image = Grab(Form);
  EXPECT_EQ(Pixel(image, 5, 5), Rgb(CellColor));
  EXPECT_EQ(Pixel(image, 14, 9), Rgb(CellColor));
  EXPECT_TRUE(IsBackground(image, 15, 9));
  EXPECT_TRUE(IsBackground(image, 14, 10));
}

TEST_F(CanvasTest, TheCanvasFontFollowsAChangeOfTheFormFont) {
  EXPECT_EQ(Canvas->Font()->Name(), "Arial");
  Form->Font()->SetName("DejaVu Sans");
  EXPECT_EQ(Canvas->Font()->Name(), "DejaVu Sans");
  EXPECT_EQ(Canvas->Font()->Height(), Form->Font()->Height());
}

TEST_F(CanvasTest, FontSizeInPointsFollowsThePixelDensity) {
  // The numbers fit 96 pixels per inch: 12 * 96 / 72 = 16. Height is negative when it measures the
  // characters rather than the whole line cell.
  EXPECT_EQ(Canvas->Font()->Height(), -16);
  EXPECT_EQ(Canvas->Font()->Size(), 12);
  TFont font;
  EXPECT_EQ(font.Name(), "MS Sans Serif");
  // 8 * 96 / 72 = 10.67 rounds to 11, and back again 11 * 72 / 96 = 8.25 rounds to 8.
  EXPECT_EQ(font.Height(), -11);
  EXPECT_EQ(font.Size(), 8);
}

// A canvas on an image of its own that counts what it draws.
class TCountingCanvas : public TCanvas {
public:
  explicit TCountingCanvas(QImage* image) : TCanvas(image) {}
  int Draws = 0;

protected:
  void SurfaceChanged(const TRect&) override { ++Draws; }
};

class StandingTextTest : public VclTest {
protected:
  StandingTextTest() {
    // A QImage made from a size has undefined pixels until it is filled.
    Image.fill(Qt::white);
    Canvas.Brush()->SetColor(CellColor);
    Canvas.Font()->SetName("Arial");
    Canvas.Font()->SetSize(12);
  }

  // Whether writing the line once more draws it.
  bool WritingAgainDraws() {
    int before = Canvas.Draws;
    Canvas.TextOut(10, 32, Line);
    return Canvas.Draws > before;
  }

  // Declared before Canvas, which takes its address and is destroyed first.
  QImage Image{260, 100, QImage::Format_ARGB32_Premultiplied};
  TCountingCanvas Canvas{&Image};
  const std::string Line = "12:00:00";
};

TEST_F(StandingTextTest, TheSameTextAtTheSamePlaceIsDrawnOnceUntilSomethingChangesIt) {
  Canvas.TextOut(10, 32, Line);
  ASSERT_EQ(Canvas.Draws, 1);
  EXPECT_FALSE(WritingAgainDraws());
  QImage drawn = Image;

  struct TCase {
    const char* What;
    std::function<void()> Between;
    bool DrawsAgain;
  };
  const int cellWidth = Canvas.TextWidth(Line);
  // The cell spans columns 10 to 10 + cellWidth - 1 from row 32 down. A rectangle starting at
  // column 10 + cellWidth or ending at bottom 32 touches it without overlap and must not cause a
  // redraw, while a single pixel inside, such as (12, 34), must.
  const TCase cases[] = {
      {"nothing", [] {}, false},
      {"another text elsewhere", [this] { Canvas.TextOut(10, 60, "12:00:01"); }, false},
      {"a fill beside the cell", [this, cellWidth] { Canvas.FillRect(TRect{10 + cellWidth, 32, 200, 48}); }, false},
      {"an erase beside the cell", [this] { Canvas.SurfaceErased(TRect{0, 0, 260, 32}); }, false},
      {"another text there", [this] { Canvas.TextOut(10, 32, "12:00:01"); }, true},
      {"a text over part of the cell", [this] { Canvas.TextOut(30, 40, "x"); }, true},
      {"a fill over part of the cell", [this] { Canvas.FillRect(TRect{12, 34, 13, 35}); }, true},
      {"an erase of part of the cell", [this] { Canvas.SurfaceErased(TRect{15, 40, 16, 41}); }, true},
      {"an erase of the surface", [this] { Canvas.SurfaceErased(); }, true},
      {"the font colour", [this] { Canvas.Font()->SetColor(clBlue); }, true},
      {"the brush colour", [this] { Canvas.Brush()->SetColor(OtherColor); }, true},
      {"the brush style", [this] { Canvas.Brush()->SetStyle(bsClear); }, true},
      {"the font size", [this] { Canvas.Font()->SetSize(14); }, true},
      {"the font style", [this] { Canvas.Font()->SetStyle({fsBold}); }, true},
      {"the font name", [this] { Canvas.Font()->SetName("DejaVu Sans"); }, true},
  };
  for (const TCase& c : cases) {
    c.Between();
    EXPECT_EQ(WritingAgainDraws(), c.DrawsAgain) << c.What;
    // Back to the settings of the first line, drawn once more where needed.
    Canvas.Font()->SetColor(clWindowText);
    Canvas.Font()->SetName("Arial");
    Canvas.Font()->SetSize(12);
    Canvas.Font()->SetStyle({});
    Canvas.Brush()->SetStyle(bsSolid);
    Canvas.Brush()->SetColor(CellColor);
    // Draws if the case disturbed the cell or the settings, so the next check and the next case
    // start from a standing line.
    Canvas.TextOut(10, 32, Line);
    EXPECT_FALSE(WritingAgainDraws()) << "after " << c.What;
  }
  // What stands is what was drawn the first time.
  EXPECT_EQ(Image.copy(10, 32, cellWidth, Canvas.TextHeight(Line)),
            drawn.copy(10, 32, cellWidth, Canvas.TextHeight(Line)));
}

TEST_F(StandingTextTest, MeasurementsFollowTheFont) {
  int width = Canvas.TextWidth(Line);
  int height = Canvas.TextHeight(Line);
  Canvas.TextOut(10, 32, Line);
  EXPECT_EQ(Canvas.TextWidth(Line), width);
  Canvas.Font()->SetSize(20);
  EXPECT_GT(Canvas.TextWidth(Line), width);
  EXPECT_GT(Canvas.TextHeight(Line), height);
  Canvas.Font()->SetSize(12);
  // Back at the first size, both measurements must be the first ones again, not those of size 20.
  EXPECT_EQ(Canvas.TextExtent(Line), (TSize{width, height}));
  Canvas.Font()->SetStyle({fsBold});
  EXPECT_GT(Canvas.TextWidth(Line), width);
  EXPECT_EQ(Canvas.TextWidth(""), 0);
}

// Each way the form repaints itself erases the canvas, and the next write
// of the same line draws it again, so the line is back at the next tick.
TEST_F(CanvasTest, TheFormRepaintingItselfErasesAndTheSameLineComesBack) {
  struct TCase {
    const char* What;
    std::function<void()> Erase;
  };
  const TCase cases[] = {
      {"hiding and showing",
       [this] {
         Form->Hide();
         Form->Show();
       }},
      {"a change of size", [this] { Form->SetClientHeight(Form->ClientHeight() + 10); }},
      {"a change of colour", [this] { Form->SetColor(clWhite); }},
      {"Invalidate", [this] { Form->Invalidate(); }},
      {"Repaint", [this] { Form->Repaint(); }},
  };
  const std::string line = "12:00:00";
  const QRect cell(10, 32, Canvas->TextWidth(line), Canvas->TextHeight(line));
  for (const TCase& c : cases) {
    Canvas->TextOut(10, 32, line);
    ProcessEvents();
    // Just the cell is kept, because a case may change the form's size or colour around it.
    QImage drawn = Grab(Form).copy(cell);
    ASSERT_EQ(Pixel(drawn, 0, 0), Rgb(CellColor)) << c.What;
    c.Erase();
    ProcessEvents();
    // The current form colour is asked for, since after the colour case the erased background is
    // white and not clBtnFace.
    EXPECT_EQ(Pixel(Grab(Form), 10, 32), Rgb(Form->Color())) << c.What;
    // Text, place and settings are those of the first write, so the line comes back only if the
    // erase also made the canvas forget its standing text.
    Canvas->TextOut(10, 32, line);
    ProcessEvents();
    EXPECT_EQ(Grab(Form).copy(cell), drawn) << c.What;
    // Undoes the colour case for those that follow; the added height of the size case stays.
    Form->SetColor(clBtnFace);
  }
}

TEST(MulDivTest, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(MulDiv(1, 1, 2), 1);
  // 3 / 2 = 1.5 goes up to 2, and -3 / 2 = -1.5 below goes down to -2, so the sign does not change
  // the rounding.
  EXPECT_EQ(MulDiv(3, 1, 2), 2);
  EXPECT_EQ(MulDiv(-1, 1, 2), -1);
  EXPECT_EQ(MulDiv(-3, 1, 2), -2);
  EXPECT_EQ(MulDiv(1, 1, 3), 0);
  EXPECT_EQ(MulDiv(2, 1, 3), 1);
  EXPECT_EQ(MulDiv(-11, 120, 96), -14); // -13.75
  EXPECT_EQ(MulDiv(217, 16, 13), 267);
  EXPECT_EQ(MulDiv(5, -7, -2), 18); // 17.5
  // A zero divisor gives -1 instead of a division fault.
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

} // namespace
} // namespace vcl::test
