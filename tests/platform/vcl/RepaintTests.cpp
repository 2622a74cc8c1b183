// What the platform repaints, and what it leaves alone: a focus change and
// an expose repaint nothing of the form, a label that paints its own background
// repaints only itself, and the header bar renders its fill only when its
// size or colours change. Paints are counted by watching the widgets' paint
// events, never by timing anything.

#include "VclFixture.h"

#include "platform/vcl/controls/Form.h"
#include "platform/vcl/controls/Graphics.h"
#include "platform/vcl/controls/LMDFill.h"
#include "platform/vcl/controls/Label.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QExposeEvent>
#include <QImage>
#include <QObject>
#include <QPaintEvent>
#include <QPoint>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>

namespace vcl::test {
namespace {

// Counts the paint events a widget receives and the region they cover.
class TPaintCounter : public QObject {
public:
  explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }

  int Paints = 0;
  QRegion Painted;

  void Reset() {
    Paints = 0;
    Painted = QRegion();
  }

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++Paints;
      Painted += static_cast<QPaintEvent*>(event)->region();
    }
    return false;
  }
};

constexpr TColor CellColor = 0x00E0C0A0;

class RepaintTest : public VclTest {
protected:
  RepaintTest() {
    Form->CreateFromResource();
    Form->Show();
    ProcessEvents();
  }
  ~RepaintTest() override { delete Form; }

  TfrmProbe* Form = new TfrmProbe(App.get());
};

TEST_F(RepaintTest, AFocusChangeNeitherRepaintsTheLinesNorErasesTheCanvas) {
  TCanvas* canvas = Form->Canvas();
  canvas->Brush()->SetColor(CellColor);
  canvas->TextOut(10, 32, "12:00:00");
  ProcessEvents();
  ASSERT_TRUE(Form->Widget()->isActiveWindow());

  TPaintCounter formPaints(Form->Widget());
  QWidget other;
  other.resize(50, 50);
  other.show();
  other.activateWindow();
  ProcessEvents();
  ASSERT_FALSE(Form->Widget()->isActiveWindow());
  Form->BringToFront();
  ProcessEvents();
  ASSERT_TRUE(Form->Widget()->isActiveWindow());

  // The focused button may redraw its focus frame; the form beneath the
  // lines stays as it is.
  QRect lines(0, 32, Form->ClientWidth(), 40);
  EXPECT_FALSE(formPaints.Painted.intersects(lines)) << "repainted " << formPaints.Painted.boundingRect().width()
                                                     << " x " << formPaints.Painted.boundingRect().height();
  EXPECT_EQ(Pixel(Grab(Form), 10, 32), Rgb(CellColor));
}

TEST_F(RepaintTest, AnExposeRepaintsNothingSoTheLinesAreBackAtOnce) {
  // As when the window is uncovered or mapped again: what Qt shows again is
  // its copy of the window, canvas drawings included, without a repaint that
  // would wait for the program.
  Form->Canvas()->TextOut(10, 32, "12:00:00");
  ProcessEvents();
  TPaintCounter formPaints(Form->Widget());
  QExposeEvent event(QRegion(0, 0, 217, 330));
  QCoreApplication::sendEvent(Form->Widget()->windowHandle(), &event);
  ProcessEvents();
  EXPECT_EQ(formPaints.Paints, 0);
  EXPECT_NE(Pixel(Grab(Form), 10, 32), Rgb(clBtnFace));
}

TEST_F(RepaintTest, AnOpaqueLabelRepaintsOnlyItselfAndATransparentOneTheFormBeneath) {
  TLabel* label = Form->lbStopTime1;
  ASSERT_FALSE(label->Transparent());
  TPaintCounter formPaints(Form->Widget());
  TPaintCounter labelPaints(label->Widget());

  label->SetCaption("00:00:01,250");
  ProcessEvents();
  EXPECT_GE(labelPaints.Paints, 1);
  EXPECT_EQ(formPaints.Paints, 0);

  label->SetTransparent(true);
  ProcessEvents();
  formPaints.Reset();
  label->SetCaption("00:00:01,500");
  ProcessEvents();
  // Beneath a transparent label the form shows through and is painted first.
  EXPECT_GE(formPaints.Paints, 1);
  EXPECT_TRUE(formPaints.Painted.intersects(label->Widget()->geometry()));
}

TEST_F(RepaintTest, AnOpaqueLabelStillPaintsEveryPixelOfItsRectangle) {
  TLabel* label = Form->lbStopTime1;
  label->SetColor(CellColor);
  label->SetCaption("00:00:00,000");
  ProcessEvents();
  QImage image = Grab(label);
  // The corners lie outside the glyphs: the label's own background.
  EXPECT_EQ(Pixel(image, 0, 0), Rgb(CellColor));
  EXPECT_EQ(Pixel(image, image.width() - 1, image.height() - 1), Rgb(CellColor));
}

class HeaderBarTest : public VclTest {
protected:
  HeaderBarTest() {
    Form->SetBorderStyle(bsSingle);
    Form->SetClientWidth(240);
    Form->SetClientHeight(60);
    Bar->SetParent(Form);
    Bar->SetBounds(4, 4, 200, 17);
    Bar->FillObject()->SetStyle(sfGradient);
    Bar->FillObject()->Gradient()->SetColor(clNavy);
    Bar->FillObject()->Gradient()->SetEndColor(clBlack);
    Bar->FillObject()->Gradient()->SetColorCount(236);
    Bar->Caption()->SetCaption("Datum und Uhrzeit");
    Form->Show();
    ProcessEvents();
  }
  ~HeaderBarTest() override { delete Form; }

  // One repaint of the bar, as an uncovered part of the window.
  void Repaint() {
    Bar->Repaint();
    ProcessEvents();
  }

  TForm* Form = new TForm(App.get());
  TLMDFill* Bar = new TLMDFill(Form);
};

TEST_F(HeaderBarTest, RepaintsReuseTheRenderedFillUntilItsSizeOrColoursChange) {
  int renders = Bar->FillRenders();
  ASSERT_GE(renders, 1);
  Repaint();
  Repaint();
  Bar->Caption()->SetCaption("Stoppuhr");
  Repaint();
  EXPECT_EQ(Bar->FillRenders(), renders) << "neither a repaint nor the caption changes the fill";

  struct TChange {
    const char* What;
    std::function<void()> Apply;
  };
  const TChange changes[] = {
      {"width", [this] { Bar->SetBounds(4, 4, 180, 17); }},
      {"height", [this] { Bar->SetBounds(4, 4, 180, 20); }},
      {"start colour", [this] { Bar->FillObject()->Gradient()->SetColor(clMaroon); }},
      {"end colour", [this] { Bar->FillObject()->Gradient()->SetEndColor(clWhite); }},
      {"colour count", [this] { Bar->FillObject()->Gradient()->SetColorCount(16); }},
      {"direction", [this] { Bar->FillObject()->Gradient()->SetStyle(gstVertical); }},
      {"fill style", [this] { Bar->FillObject()->SetStyle(sfBrush); }},
      {"brush colour", [this] { Bar->FillObject()->SetColor(clTeal); }},
  };
  for (const TChange& change : changes) {
    renders = Bar->FillRenders();
    change.Apply();
    Repaint();
    EXPECT_EQ(Bar->FillRenders(), renders + 1) << change.What;
  }
}

TEST_F(HeaderBarTest, TheCachedFillShowsTheNewColoursAfterAChange) {
  Bar->FillObject()->Gradient()->SetColor(clRed);
  Bar->FillObject()->Gradient()->SetEndColor(clRed);
  Repaint();
  EXPECT_EQ(Pixel(Grab(Bar), 1, 1), Rgb(clRed));
  Bar->FillObject()->Gradient()->SetColor(clBlue);
  Bar->FillObject()->Gradient()->SetEndColor(clBlue);
  Repaint();
  EXPECT_EQ(Pixel(Grab(Bar), 1, 1), Rgb(clBlue));
  Bar->SetBounds(4, 4, 220, 17);
  Repaint();
  EXPECT_EQ(Pixel(Grab(Bar), 219, 1), Rgb(clBlue));
}

} // namespace
} // namespace vcl::test
