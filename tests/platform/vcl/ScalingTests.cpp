// The layout at 120 pixels per inch (QT_FONT_DPI=120, set by the test's
// environment before the QApplication starts). This program has no MAINICON
// resource.

#include "VclFixture.h"

#include "platform/vcl/controls/Screen.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QWidget>

namespace vcl::test {
namespace {

using ScalingTest = VclTest;

TEST_F(ScalingTest, TheScreenHasTheDensityOfTheEnvironment) { ASSERT_EQ(Screen->PixelsPerInch(), 120); }

TEST_F(ScalingTest, WithoutAMainIconResourceTheApplicationIconIsEmpty) {
  EXPECT_TRUE(App->Icon()->Empty());
  EXPECT_EQ(App->Icon()->Handle(), 0u);
}

TEST_F(ScalingTest, TheLayoutScalesByTheMeasuredHeightOfZeroAgainstThirteen) {
  TfrmProbe* form = nullptr;
  App->CreateForm(form);
  // The form font: -11 * 120 / 96 = -13.75, to the nearest integer.
  EXPECT_EQ(form->Font()->Height(), -14);
  int measured = QFontMetrics(form->Font()->QtFont()).height();
  EXPECT_EQ(measured, 16); // DejaVu Sans at 14 pixels
  EXPECT_EQ(form->TextHeight(), measured);
  EXPECT_EQ(form->PixelsPerInch(), 120);
  auto scaled = [measured](int value) { return MulDiv(value, measured, 13); };

  EXPECT_EQ(form->ClientWidth(), scaled(217));
  EXPECT_EQ(form->ClientHeight(), scaled(330));
  EXPECT_EQ(form->Widget()->size(), QSize(scaled(217), scaled(330)));

  // Edges are scaled; a width is the difference of its scaled edges.
  EXPECT_EQ(form->Bevel1->Left(), scaled(8));
  EXPECT_EQ(form->Bevel1->Top(), scaled(72));
  EXPECT_EQ(form->Bevel1->Width(), scaled(8 + 201) - scaled(8));
  EXPECT_EQ(form->Bevel1->Height(), scaled(72 + 17) - scaled(72));
  EXPECT_EQ(form->ButtonHide->Left(), scaled(112));
  EXPECT_EQ(form->ButtonHide->Width(), scaled(112 + 89) - scaled(112));
  EXPECT_EQ(form->ButtonHide->Widget()->geometry(),
            QRect(scaled(112), scaled(296), scaled(201) - scaled(112), scaled(321) - scaled(296)));

  // Controls that follow the form font have its new height; those with a
  // font of their own are scaled in points: -15 px at 120 per inch is 9
  // points, times 16 / 13 gives 11 points, which is -18 px.
  EXPECT_EQ(form->Label1->Font()->Height(), -14);
  EXPECT_EQ(form->lbStopTime1->Font()->Size(), MulDiv(9, measured, 13));
  EXPECT_EQ(form->lbStopTime1->Font()->Height(), -MulDiv(MulDiv(9, measured, 13), 120, 72));
  EXPECT_EQ(form->LMDFillDateTime->Caption()->Font()->Size(), MulDiv(7, measured, 13));
}

TEST_F(ScalingTest, ALayoutMadeAtTheScreensDensityIsNotScaled) {
  TForm form(nullptr);
  form.CreateFromLayout(
      "object frm: TForm\n  ClientWidth = 217\n  ClientHeight = 330\n  Font.Height = -14\n"
      "  PixelsPerInch = 120\n  TextHeight = 16\n"
      "  object B: TBevel\n    Left = 8\n    Width = 201\n  end\nend\n");
  EXPECT_EQ(form.ClientWidth(), 217);
  EXPECT_EQ(form.Font()->Height(), -14);
  EXPECT_EQ(form.FindComponent("B") != nullptr ? static_cast<TControl*>(form.FindComponent("B"))->Width() : 0, 201);
}

} // namespace
} // namespace vcl::test
