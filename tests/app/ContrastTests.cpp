// Every text of the main window readable on light, dark and high-contrast
// desktops: the contrast of each text against its background, measured from
// the drawn window, is at least 4.5:1. The dark schemes are read from the
// files their desktops install (qt6ct's, KDE's Breeze Dark); GTK's
// Adwaita-dark and the high-contrast ones are written out here.

#include "UhrFixture.h"

#include "app/UnMainLines.h"
#include "platform/vcl/controls/Button.h"
#include "platform/vcl/controls/Form.h"
#include "platform/vcl/controls/Graphics.h"
#include "platform/vcl/controls/LMDFill.h"
#include "platform/vcl/controls/Label.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPalette>
#include <QRect>
#include <QSettings>
#include <QStringList>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace uhr::test {
namespace {

// WCAG 2's contrast ratio of two colours.
double Contrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto linear = [](int v) {
      const double s = v / 255.0;
      return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct TScheme {
  const char* Name;
  QPalette (*Make)(bool& available);
};

// A colour file of qt6ct: per group the 21 colours in the order of QPalette's roles.
QPalette Qt6ctScheme(const char* file, bool& available) {
  QPalette palette;
  const QString path = QStringLiteral("/usr/share/qt6ct/colors/") + QLatin1String(file);
  available = QFile::exists(path);
  QSettings scheme(path, QSettings::IniFormat);
  const std::pair<const char*, QPalette::ColorGroup> groups[] = {{"ColorScheme/active_colors", QPalette::Active},
                                                                 {"ColorScheme/inactive_colors", QPalette::Inactive},
                                                                 {"ColorScheme/disabled_colors", QPalette::Disabled}};
  for (const auto& [key, group] : groups) {
    const QStringList colors = scheme.value(QLatin1String(key)).toStringList();
    for (int role = 0; role < colors.size() && role < QPalette::NColorRoles; ++role)
      palette.setColor(group, static_cast<QPalette::ColorRole>(role), QColor(colors[role].trimmed()));
  }
  return palette;
}

// KDE's colour file: the normal back- and foreground of each set, as KDE
// hands them to Qt's roles.
QPalette KdeScheme(const char* file, bool& available) {
  const QString path = QStringLiteral("/usr/share/color-schemes/") + QLatin1String(file);
  available = QFile::exists(path);
  QSettings scheme(path, QSettings::IniFormat);
  auto color = [&scheme](const char* set, const char* key) {
    const QStringList rgb = scheme.value(QLatin1String(set) + QLatin1Char('/') + QLatin1String(key)).toStringList();
    return rgb.size() == 3 ? QColor(rgb[0].toInt(), rgb[1].toInt(), rgb[2].toInt()) : QColor();
  };
  const QColor button = color("Colors:Button", "BackgroundNormal");
  QPalette palette(button, color("Colors:Window", "BackgroundNormal"));
  palette.setColor(QPalette::WindowText, color("Colors:Window", "ForegroundNormal"));
  palette.setColor(QPalette::ButtonText, color("Colors:Button", "ForegroundNormal"));
  palette.setColor(QPalette::Base, color("Colors:View", "BackgroundNormal"));
  palette.setColor(QPalette::Text, color("Colors:View", "ForegroundNormal"));
  palette.setColor(QPalette::Highlight, color("Colors:Selection", "BackgroundNormal"));
  palette.setColor(QPalette::HighlightedText, color("Colors:Selection", "ForegroundNormal"));
  return palette;
}

// A scheme of a few colours; the shades of the button follow from its face.
QPalette Written(QColor window, QColor text, QColor button, QColor buttonText, QColor highlight,
                 QColor highlightedText) {
  QPalette palette(button, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Base, window);
  palette.setColor(QPalette::ButtonText, buttonText);
  palette.setColor(QPalette::Highlight, highlight);
  palette.setColor(QPalette::HighlightedText, highlightedText);
  return palette;
}

const TScheme Schemes[] = {
    {"Light",
     [](bool& available) {
       available = true;
       return QApplication::style()->standardPalette();
     }},
    {"Qt6ctDarker", [](bool& available) { return Qt6ctScheme("darker.conf", available); }},
    {"Qt6ctDusk", [](bool& available) { return Qt6ctScheme("dusk.conf", available); }},
    {"BreezeDark", [](bool& available) { return KdeScheme("BreezeDark.colors", available); }},
    {"BreezeLight", [](bool& available) { return KdeScheme("BreezeLight.colors", available); }},
    // GTK 3's Adwaita-dark as the gtk3 platform theme hands it to Qt.
    {"AdwaitaDark",
     [](bool& available) {
       available = true;
       return Written(QColor("#353535"), QColor("#eeeeec"), QColor("#353535"), QColor("#eeeeec"), QColor("#15539e"),
                      QColor("#ffffff"));
     }},
    {"HighContrastBlack",
     [](bool& available) {
       available = true;
       return Written(Qt::black, Qt::white, Qt::black, Qt::white, QColor("#1aebff"), Qt::black);
     }},
    {"HighContrastWhite",
     [](bool& available) {
       available = true;
       return Written(Qt::white, Qt::black, Qt::white, Qt::black, QColor("#37006e"), Qt::white);
     }},
};

// Puts a scheme in force before the main window is made (its canvas keeps
// the face of start-up), and the one before back after it has gone.
struct TSchemeInForce {
  explicit TSchemeInForce(const TScheme& scheme) : Before(QApplication::palette()) {
    QApplication::setPalette(scheme.Make(Available));
  }
  ~TSchemeInForce() { QApplication::setPalette(Before); }
  QPalette Before;
  bool Available = false;
};

// The cell that the canvas line at the designed top filled, on its own
// background (the window's face beside it may have another colour).
QRect LineCell(const TfrmMain& form, int designedTop) {
  const int top = vcl::MulDiv(designedTop, form.PixelsPerInch(), 96);
  for (const vcl::TCanvas::TTextOnSurface& text : form.Canvas()->TextsOnSurface())
    if (text.Place.Y == top) return QRect(text.Cell.Left, text.Cell.Top, text.Cell.Width(), text.Cell.Height());
  ADD_FAILURE() << "no line at " << top;
  return QRect(0, 0, 1, 1);
}

class ContrastTest : public testing::WithParamInterface<TScheme>, public TSchemeInForce, public UhrTest {
protected:
  ContrastTest() : TSchemeInForce(GetParam()) {}
};

// The contrast of the text in rect against its background: the colour that
// most of its pixels have, or per column the colour of its top row (a
// horizontal gradient). The text's own colour is the pixel that stands out
// most.
double TextContrast(const QImage& image, const QRect& rect, bool gradient) {
  std::map<QRgb, int> counts;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) ++counts[image.pixel(x, y)];
  const QColor common(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                        return a.second < b.second;
                      })->first);
  double best = 1;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QColor background = gradient ? QColor(image.pixel(x, rect.top())) : common;
      best = std::max(best, Contrast(QColor(image.pixel(x, y)), background));
    }
  return best;
}

TEST_P(ContrastTest, EveryTextStandsOutFromItsBackground) {
  if (!Available) GTEST_SKIP() << "the scheme's file is not installed (tools/install-deps test)";
  ShowWindow();
  Form->BtnStartTimer1->Click();
  Clock.Advance(1250); // stopwatch 1 reads 00:00:01.250, stopwatch 2 stands
  ProcessEvents();
  const QImage client = Grab();
  auto place = [](const vcl::TControl* control) {
    return QRect(control->Left(), control->Top(), control->Width(), control->Height());
  };
  struct TText {
    const char* Name;
    QRect Rect;
    bool Gradient;
  };
  const TText texts[] = {
      {"date line", LineCell(*Form, DateLineTop), false},
      {"time line", LineCell(*Form, TimeLineTop), false},
      {"Heute", place(Form->LMDFillDateTime), true},
      {"Stoppuhr", place(Form->LMDFillStopWatch), true},
      {"Zeit 1", place(Form->Label1), false},
      {"Zeit 2", place(Form->Label2), false},
      {"stopwatch 1", place(Form->lbStopTime1), false},
      {"stopwatch 2", place(Form->lbStopTime2), false},
      // The captions of the buttons, inside their frames.
      {"Ausblenden", place(Form->ButtonHide).adjusted(5, 5, -5, -5), false},
      {"In Ecke setzen", place(Form->BtnSetInTopLeftCorner).adjusted(5, 5, -5, -5), false},
      {"Start", place(Form->BtnStartTimer1).adjusted(5, 5, -5, -5), false},
      {"Stopp", place(Form->BtnStopTimer1).adjusted(5, 5, -5, -5), false},
      {"Reset", place(Form->btnResetTimer2).adjusted(5, 5, -5, -5), false},
  };
  for (const TText& text : texts) {
    const double contrast = TextContrast(client, text.Rect, text.Gradient);
    EXPECT_GE(contrast, 4.5) << text.Name << " stands out by " << contrast << ":1 only";
  }
}

// A scheme changed while the program runs: the lines keep the face of
// start-up behind them, and their text, which follows the scheme, stays
// readable on it.
using SchemeChangeTest = UhrTest;

TEST_F(SchemeChangeTest, TheLinesStayReadableWhenTheSchemeTurnsDarkAfterStartUp) {
  TSchemeInForce darker(Schemes[1]);
  if (!darker.Available) GTEST_SKIP() << "qt6ct's schemes are not installed (tools/install-deps test)";
  ShowWindow();
  Clock.Advance(250);
  ProcessEvents();
  const double contrast = TextContrast(Grab(), LineCell(*Form, TimeLineTop), false);
  EXPECT_GE(contrast, 4.5) << "the time line stands out by " << contrast << ":1 only";
}

INSTANTIATE_TEST_SUITE_P(, ContrastTest, testing::ValuesIn(Schemes),
                         [](const testing::TestParamInfo<TScheme>& info) { return std::string(info.param.Name); });

} // namespace
} // namespace uhr::test
