// The controls of the layout: header bars against the gradient formula,
// etched lines, labels, buttons, keyboard order and focus.

#include "VclFixture.h"
#include "platform/win32/user/testing/Win32Testing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QPushButton>
#include <QRect>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

namespace vcl::test {
namespace {

// Compares rendered controls with pixel positions and colours worked out here, and drives buttons
// and focus with simulated input. The three caption colours go into the application palette, the
// probe form is created under it, and its header bars then take their gradient from those values.
// GradientColumn computes what a bar column should look like, and CaptionPixels uses it to
// separate text from gradient. Tests that read the whole form or send input call ShowForm first,
// while a header bar is grabbed without it.
const QColor ActiveCaption(10, 36, 106);
const QColor InactiveCaption(166, 202, 240);
const QColor CaptionText(255, 255, 255);

// The probe form, read with a colour scheme whose caption colours are known.
class ControlTest : public VclTest {
protected:
  // The palette has to be in place before CreateForm, because the gradient takes its colours when
  // it is set up and does not follow later changes. The inactive caption colour is supplied
  // through the Disabled group.
  ControlTest() : FSavedPalette(QApplication::palette()) {
    QPalette palette = FSavedPalette;
    palette.setColor(QPalette::Active, QPalette::Highlight, ActiveCaption);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, InactiveCaption);
    palette.setColor(QPalette::Active, QPalette::HighlightedText, CaptionText);
    QApplication::setPalette(palette);
    App->CreateForm(Form);
  }
  // The palette belongs to the whole application, so it is put back for the tests that follow.
  ~ControlTest() override { QApplication::setPalette(FSavedPalette); }

  // Sets a fixed 800 by 800 screen layout before showing, so the form's placement does not depend
  // on the machine's real screen.
  void ShowForm() {
    win32::SetScreenLayoutForTesting(win32::TScreenLayout{win32::RECT{0, 0, 800, 800}, win32::RECT{0, 0, 800, 800}});
    Form->Show();
    ProcessEvents();
  }

  // The colour the gradient gives column x of a bar width wide.
  static QColor GradientColumn(int x, int width) {
    // 236 stripes share the width, so on a 201 pixel bar some get no column. Stripe 3 runs from
    // MulDiv(3, 201, 236) = 3 to MulDiv(4, 201, 236) = 3 and is empty, so column 3 belongs to
    // stripe 4, which runs from 3 to 4.
    const int n = 236;
    for (int i = 0; i < n; ++i) {
      if (MulDiv(i, width, n) <= x && x < MulDiv(i + 1, width, n)) {
        // Dividing by n - 1 makes the last stripe hit the end colour exactly. For column 100 of
        // 201 the stripe is 117 and red is 10 + MulDiv(117, 156, 235) = 10 + 78 = 88.
        auto channel = [i, n](int from, int to) { return from + MulDiv(i, to - from, n - 1); };
        return QColor(channel(ActiveCaption.red(), InactiveCaption.red()),
                      channel(ActiveCaption.green(), InactiveCaption.green()),
                      channel(ActiveCaption.blue(), InactiveCaption.blue()));
      }
    }
    // Reached for an x outside the bar; an invalid colour equals no pixel.
    return QColor();
  }

  // The rectangle of pixels that differ from the bar's gradient.
  static QRect CaptionPixels(const QImage& bar) {
    // Starts null and grows by one pixel at a time, so a bar without a caption gives a null
    // rectangle.
    QRect box;
    for (int y = 0; y < bar.height(); ++y)
      for (int x = 0; x < bar.width(); ++x)
        if (bar.pixelColor(x, y) != GradientColumn(x, bar.width())) box |= QRect(x, y, 1, 1);
    return box;
  }

  TfrmProbe* Form = nullptr;

private:
  QPalette FSavedPalette;
};

TEST_F(ControlTest, HeaderBarStripesFollowTheGradientFormulaInEveryColumn) {
  TLMDFill* bar = Form->LMDFillDateTime;
  EXPECT_EQ(bar->Bevel()->Width(), 0);
  EXPECT_EQ(bar->FillRect(), (TRect{0, 0, 201, 17}));
  const auto& colors = bar->FillObject()->Gradient()->Colors();
  ASSERT_EQ(colors.size(), 236u);
  EXPECT_EQ(ToQColor(static_cast<TColor>(colors.front())), ActiveCaption);
  EXPECT_EQ(ToQColor(static_cast<TColor>(colors.back())), InactiveCaption);

  QImage image = Grab(bar);
  ASSERT_EQ(image.size(), QSize(201, 17));
  // The caption lies in the rows between; the top and bottom rows are pure
  // gradient.
  for (int x = 0; x < 201; ++x) {
    EXPECT_EQ(Pixel(image, x, 0), GradientColumn(x, 201)) << "column " << x;
    EXPECT_EQ(Pixel(image, x, 16), GradientColumn(x, 201)) << "column " << x;
  }
  EXPECT_EQ(Pixel(image, 0, 8), ActiveCaption);
  EXPECT_EQ(Pixel(image, 200, 8), InactiveCaption);
}

TEST_F(ControlTest, TheGradientKeepsTheColoursOfWhenItWasSetUp) {
  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(200, 0, 0));
  // Set after the form was created, so the new red must not show up in the bar.
  QApplication::setPalette(palette);
  QImage image = Grab(Form->LMDFillStopWatch);
  EXPECT_EQ(Pixel(image, 0, 0), ActiveCaption);
  EXPECT_EQ(Pixel(image, 100, 0), GradientColumn(100, 201));
}

TEST_F(ControlTest, TheHeaderCaptionIsOneLineLeftAlignedAndVerticallyCentred) {
  TLMDFill* bar = Form->LMDFillDateTime;
  QImage image = Grab(bar);
  QRect caption = CaptionPixels(image);
  ASSERT_FALSE(caption.isNull());
  // The leading space gives the gap at the left edge.
  TCanvas measure;
  measure.Font()->Assign(bar->Caption()->Font());
  int space = measure.TextWidth(" ");
  // Glyphs may start a pixel or two off their cell, hence the margins around the width of the
  // space.
  EXPECT_GE(caption.left(), space - 1);
  EXPECT_LE(caption.left(), space + 2);
  EXPECT_LE(caption.right(), measure.TextWidth(" Heute"));
  // The cell of 13 rows starts at (17 - 13) / 2 = 2.
  EXPECT_EQ(measure.TextHeight(" Heute"), 13);
  EXPECT_GE(caption.top(), 2);
  EXPECT_LE(caption.bottom(), 2 + 13 - 1);
  bool captionColour = false;
  for (int x = caption.left(); x <= caption.right(); ++x)
    for (int y = caption.top(); y <= caption.bottom(); ++y) captionColour |= Pixel(image, x, y) == CaptionText;
  EXPECT_TRUE(captionColour);
}

TEST_F(ControlTest, TheHeaderCaptionDrawsAnAmpersandAsItStands) {
  TLMDFill* bar = Form->LMDFillDateTime;
  bar->Caption()->SetCaption(" AB");
  int plain = CaptionPixels(Grab(bar)).right();
  bar->Caption()->SetCaption(" A&B");
  int withAmpersand = CaptionPixels(Grab(bar)).right();
  TCanvas measure;
  measure.Font()->Assign(bar->Caption()->Font());
  // If the ampersand were taken as a shortcut mark it would add no width; one pixel is allowed for
  // differences at the glyph edges.
  EXPECT_GE(withAmpersand - plain, measure.TextWidth("&") - 1);
}

TEST_F(ControlTest, EtchedLinesLieInTheirRowsAndColumns) {
  ShowForm();
  QImage image = Grab(Form);
  QColor shadow = Rgb(clBtnShadow);
  QColor highlight = Rgb(clBtnHighlight);
  QColor face = Rgb(clBtnFace);
  // If an edge colour equalled the face, its checks below would pass with no line drawn.
  ASSERT_NE(shadow, face);
  ASSERT_NE(highlight, face);
  // Bevel1: rows 87 and 88 from x 8 to 208.
  for (int x = 8; x <= 208; ++x) {
    EXPECT_EQ(Pixel(image, x, 86), face) << x;
    EXPECT_EQ(Pixel(image, x, 87), shadow) << x;
    EXPECT_EQ(Pixel(image, x, 88), highlight) << x;
    EXPECT_EQ(Pixel(image, x, 89), face) << x;
  }
  EXPECT_EQ(Pixel(image, 7, 87), face);
  EXPECT_EQ(Pixel(image, 209, 87), face);
  // Bevel2: rows 279 and 280 from x 5 to 208.
  EXPECT_EQ(Pixel(image, 5, 279), shadow);
  EXPECT_EQ(Pixel(image, 208, 280), highlight);
  EXPECT_EQ(Pixel(image, 4, 279), face);
  EXPECT_EQ(Pixel(image, 5, 278), face);
  // Bevel3: columns 108 and 109 from y 120 to 264.
  for (int y = 120; y <= 264; ++y) {
    EXPECT_EQ(Pixel(image, 107, y), face) << y;
    EXPECT_EQ(Pixel(image, 108, y), shadow) << y;
    EXPECT_EQ(Pixel(image, 109, y), highlight) << y;
    EXPECT_EQ(Pixel(image, 110, y), face) << y;
  }
  EXPECT_EQ(Pixel(image, 108, 119), face);
  EXPECT_EQ(Pixel(image, 108, 265), face);
}

TEST_F(ControlTest, LabelsAlignTheirTextInTheirRectangle) {
  ShowForm();
  Form->lbStopTime1->SetCaption("0:00:00,000");
  ProcessEvents();
  QImage image = Grab(Form);
  QColor face = Rgb(clBtnFace);
  // Bounding box of the pixels in the given rectangle that are not the form's face colour; null if
  // the text left none.
  auto ink = [&](int left, int top, int width, int height) {
    QRect box;
    for (int y = top; y < top + height; ++y)
      for (int x = left; x < left + width; ++x)
        if (Pixel(image, x, y) != face) box |= QRect(x, y, 1, 1);
    return box;
  };
  QRect centred = ink(8, 120, 89, 13);
  ASSERT_FALSE(centred.isNull());
  // The middle is 8 + 44 = 52 by integer division, with two pixels of play for the glyphs' own
  // margins.
  EXPECT_NEAR(centred.center().x(), 8 + 89 / 2, 2);
  QRect right = ink(6, 144, 90, 19);
  ASSERT_FALSE(right.isNull());
  TCanvas measure;
  measure.Font()->Assign(Form->lbStopTime1->Font());
  // The label covers columns 6 to 95, so the last ink may end no more than two columns before its
  // right edge.
  EXPECT_GE(right.right(), 6 + 90 - 3);
  EXPECT_NEAR(right.left(), 6 + 90 - measure.TextWidth("0:00:00,000"), 2);
  bool navy = false;
  for (int x = right.left(); x <= right.right(); ++x)
    for (int y = right.top(); y <= right.bottom(); ++y) navy |= Pixel(image, x, y) == Rgb(clNavy);
  EXPECT_TRUE(navy);
  // The labels' own font, the rest the form's.
  EXPECT_EQ(Form->lbStopTime1->Font()->Name(), "Arial");
  EXPECT_EQ(Form->lbStopTime1->Font()->Height(), -15);
  EXPECT_FALSE(Form->lbStopTime1->ParentFont());
  EXPECT_EQ(Form->Label1->Font()->Name(), "MS Sans Serif");
  EXPECT_TRUE(Form->Label1->ParentFont());
  EXPECT_EQ(Form->Label1->Width(), 89);
}

class TPaintCounter : public QObject {
public:
  int Paints = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    // False passes the event on, so the label still paints while being counted.
    return false;
  }
};

TEST_F(ControlTest, ALabelRepaintsOnlyWhenItsTextChanges) {
  ShowForm();
  TPaintCounter counter;
  Form->lbStopTime1->Widget()->installEventFilter(&counter);
  Form->lbStopTime1->SetCaption("0:00:01,250");
  ProcessEvents();
  // Proves that the counter sees paints at all, without which the zero below would mean nothing.
  EXPECT_GT(counter.Paints, 0);
  counter.Paints = 0;
  Form->lbStopTime1->SetCaption("0:00:01,250");
  ProcessEvents();
  EXPECT_EQ(counter.Paints, 0);
  Form->lbStopTime1->Widget()->removeEventFilter(&counter);
}

TEST_F(ControlTest, AnAutoSizedLabelTakesTheSizeOfItsText) {
  auto* label = new TLabel(Form);
  label->SetParent(Form);
  label->SetCaption("Hallo");
  TCanvas measure;
  measure.Font()->Assign(Form->Font());
  EXPECT_EQ(label->Width(), measure.TextWidth("Hallo"));
  EXPECT_EQ(label->Height(), 13); // the line height of DejaVu Sans at 11 pixels
  label->SetAutoSize(false);
  label->SetCaption("Hallo, Welt");
  // With AutoSize off the longer text leaves the width measured for "Hallo".
  EXPECT_EQ(label->Width(), measure.TextWidth("Hallo"));
}

TEST_F(ControlTest, TheLayoutsTabOrderIsTheKeyboardOrder) {
  std::vector<std::string> names;
  for (TWinControl* control : Form->TabList()) names.push_back(control->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"ButtonHide", "BtnSetInTopLeftCorner", "BtnStartTimer1", "BtnStopTimer1",
                                             "btnResetTimer1", "BtnStartTimer2", "BtnStopTimer2", "btnResetTimer2"}));
  EXPECT_EQ(Form->BtnStartTimer2->TabOrder(), 5);
  ShowForm();
  std::vector<std::string> visited;
  // Notes the control that has the focus, then tabs on. The first must hold the focus from the
  // showing of the form, as nothing in this test sets it.
  for (int i = 0; i < 8; ++i) {
    QWidget* focused = QApplication::focusWidget();
    for (TWinControl* control : Form->TabList())
      if (control->Widget() == focused) visited.push_back(control->Name());
    QTest::keyClick(focused, Qt::Key_Tab);
  }
  EXPECT_EQ(visited, names);
}

TEST_F(ControlTest, SettingTheTabOrderMovesTheControlAndRenumbersTheOthers) {
  Form->btnResetTimer2->SetTabOrder(0);
  EXPECT_EQ(Form->btnResetTimer2->TabOrder(), 0);
  EXPECT_EQ(Form->ButtonHide->TabOrder(), 1);
  // A place past the end is cut to the last one, 7 for eight controls.
  Form->btnResetTimer2->SetTabOrder(99);
  EXPECT_EQ(Form->btnResetTimer2->TabOrder(), 7);
}

TEST_F(ControlTest, AButtonIsClickedByTheMouseAndByTheSpaceBar) {
  ShowForm();
  QTest::mouseClick(Form->BtnStartTimer1->Widget(), Qt::LeftButton);
  Form->BtnStopTimer1->SetFocus();
  EXPECT_TRUE(Form->BtnStopTimer1->Focused());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(Form->Events, (std::vector<std::string>{"FormCreate", "Click BtnStartTimer1", "Click BtnStopTimer1"}));
  EXPECT_EQ(static_cast<QPushButton*>(Form->BtnStopTimer1->Widget())->text(), "Stopp");
}

TEST_F(ControlTest, AnExceptionFromAClickHandlerIsReported) {
  ShowForm();
  Form->ButtonHide->OnClick = [](TObject*) { throw rtl::Exception("No PopupMenu available!"); };
  // The exception must not come out of keyClick; it is expected as one entry in Reports.
  QTest::keyClick(Form->ButtonHide->Widget(), Qt::Key_Space);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Text, "No PopupMenu available!");
}

TEST_F(ControlTest, FocusCannotGoToAControlThatCannotTakeIt) {
  try {
    // The form is created but not yet shown, which is reason enough for the refusal.
    Form->BtnStartTimer1->SetFocus();
    FAIL() << "a control of a hidden form took the focus";
  } catch (const rtl::Exception& error) {
    EXPECT_EQ(error.Message(), "Ein deaktiviertes oder unsichtbares Fenster kann nicht den Fokus erhalten");
  }
  ShowForm();
  Form->BtnStartTimer1->SetEnabled(false);
  EXPECT_FALSE(Form->BtnStartTimer1->CanFocus());
  EXPECT_THROW(Form->BtnStartTimer1->SetFocus(), rtl::Exception);
  Form->BtnStartTimer2->SetFocus();
  EXPECT_EQ(QApplication::focusWidget(), Form->BtnStartTimer2->Widget());
}

} // namespace
} // namespace vcl::test
