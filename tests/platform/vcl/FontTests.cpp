// The families the layout asks for, on whatever fonts the desktop has: with
// Liberation Sans, Arial is served by it unchanged; with DejaVu alone (this
// program runs a second time with a font configuration that sees only the
// faces of fonts-dejavu-core, no condensed face among them), Arial's
// stand-in is condensed to Arial's widths. Either way the stopwatch texts
// show whole in their right-aligned labels. The fonts are those the package
// depends on, fonts-liberation and fonts-dejavu-core (tools/install-deps
// installs both); the tests that need Liberation skip without it.

#include "VclFixture.h"

#include "platform/vcl/runtime/FontSetup.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include <string>

namespace vcl::test {
namespace {

class FontTest : public VclTest {
protected:
  FontTest() { InstallFontSubstitutes(); }

  static bool HasLiberation() { return QFontDatabase::families().contains(QStringLiteral("Liberation Sans")); }

  // The stopwatch labels' font of the layout.
  static QFont StopWatchFont() {
    TFont font;
    font.SetName("Arial");
    font.SetHeight(-15);
    font.SetStyle({fsBold});
    return font.QtFont();
  }

  // The columns of label's rectangle in the form's picture that hold text
  // in colour: the first and the last, or -1 when there are none.
  static std::pair<int, int> InkColumns(const QImage& form, TControl* label, TColor color) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < label->Width(); ++x)
      for (int y = 0; y < label->Height(); ++y) {
        QColor pixel = form.pixelColor(label->Left() + x, label->Top() + y);
        QColor ink = ToQColor(color);
        // Anti-aliased edges are mixed with the background; the glyphs'
        // stems are the colour itself, or close to it.
        if (std::abs(pixel.red() - ink.red()) + std::abs(pixel.green() - ink.green()) +
                std::abs(pixel.blue() - ink.blue()) <
            120) {
          if (first < 0) first = x;
          last = x;
        }
      }
    return {first, last};
  }
};

TEST_F(FontTest, ArialIsLiberationSansUnchangedWhereItIsInstalled) {
  if (!HasLiberation()) GTEST_SKIP() << "Liberation Sans is not installed here";
  QFont font = StopWatchFont();
  EXPECT_EQ(QFontInfo(font).family(), "Liberation Sans");
  EXPECT_TRUE(font.stretch() == QFont::AnyStretch || font.stretch() == 100);
  EXPECT_EQ(QFontMetrics(font).horizontalAdvance("00:00:00.000"), 89); // as Arial's
}

TEST_F(FontTest, ArialsStandInIsCondensedToArialsDigitsWhereNoCompatibleFamilyIs) {
  if (HasLiberation()) GTEST_SKIP() << "Liberation Sans is installed here";
  QFont plain(QStringLiteral("Arial"));
  plain.setPixelSize(15);
  plain.setBold(true);
  QFont font = StopWatchFont();
  ASSERT_NE(QFontInfo(font).family(), "Liberation Sans");
  // The fault it mends: the plain stand-in is wider than the label.
  EXPECT_GT(QFontMetrics(plain).horizontalAdvance("00:00:00.000"), 90);
  EXPECT_LT(font.stretch(), 100);
  EXPECT_LE(QFontMetrics(font).horizontalAdvance("00:00:00.000"), 90);
}

TEST_F(FontTest, MsSansSerifKeepsTheStoredTextHeight) {
  QFont font = [] {
    TFont layoutFont;
    layoutFont.SetName("MS Sans Serif");
    layoutFont.SetHeight(-11);
    return layoutFont.QtFont();
  }();
  EXPECT_EQ(QFontInfo(font).family(), "DejaVu Sans");
  EXPECT_EQ(QFontMetrics(font).height(), 13);
}

// The stopwatch labels of the layout, right-aligned in 90 pixels, with their
// widest text: the first digit is inside the label, not cut off. The second
// is made half as wide, which no family fits: the label condenses the text.
TEST_F(FontTest, TheStopWatchTextShowsWholeInItsLabel) {
  TfrmProbe* form = nullptr;
  App->CreateForm(form);
  form->lbStopTime1->SetCaption("00:00:00.000");
  form->lbStopTime2->SetCaption("23:59:59.999");
  form->lbStopTime2->SetBounds(118, 144, 48, 19);
  form->Show();
  ProcessEvents();
  QImage picture = Grab(form);
  for (TLabel* label : {form->lbStopTime1, form->lbStopTime2}) {
    auto [first, last] = InkColumns(picture, label, clNavy);
    ASSERT_GE(first, 0) << label->Name() << " shows nothing";
    EXPECT_GT(first, 0) << label->Name() << " is cut off on the left";
    EXPECT_GE(last, label->Width() - 4) << label->Name() << " is not right-aligned";
    EXPECT_GT(last - first, label->Width() * 2 / 3) << label->Name() << " is drawn too small";
  }
}

} // namespace
} // namespace vcl::test
