// The date and time lines of every locale the system offers, every month
// with every weekday, at the pixel density (QT_FONT_DPI) or scale factor
// (QT_SCALE_FACTOR) that the test's environment sets before the
// QApplication starts: each line stands whole within the window, up to the
// right edge of the header bar above it.

#include "UhrFixture.h"

#include "app/UnMainLines.h"
#include "platform/vcl/controls/Graphics.h"
#include "platform/vcl/controls/LMDFill.h"
#include "timekeeping/ClockTexts.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace uhr::test {
namespace {

// The names that `locale -a` lists, without C and POSIX, which have no names.
std::vector<std::string> SystemLocales() {
  std::vector<std::string> names;
  FILE* list = popen("locale -a 2>/dev/null", "r");
  if (list == nullptr) return names;
  char line[256];
  while (std::fgets(line, sizeof line, list) != nullptr) {
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.") || name.starts_with("POSIX."))
      continue;
    names.push_back(name);
  }
  pclose(list);
  return names;
}

using LocaleLineTest = UhrTest;

TEST_F(LocaleLineTest, EveryDateAndTimeOfEveryLocaleStandsWholeUpToTheBarsEdge) {
  const std::vector<std::string> locales = SystemLocales();
  // The long Finnish names are what ran out of the window; install-deps
  // generates them for the tests.
  ASSERT_NE(std::find(locales.begin(), locales.end(), "fi_FI.utf8"), locales.end())
      << "the system has no fi_FI.UTF-8 (tools/install-deps test generates it)";
  ShowWindow();
  const int right = Form->LMDFillDateTime->Left() + Form->LMDFillDateTime->Width();
  const int left = vcl::MulDiv(TextLineLeft, Form->PixelsPerInch(), 96);
  const int dateTop = vcl::MulDiv(DateLineTop, Form->PixelsPerInch(), 96);
  const int timeTop = vcl::MulDiv(TimeLineTop, Form->PixelsPerInch(), 96);
  const QColor face = vcl::ToQColor(static_cast<vcl::TColor>(vcl::ColorToRGB(vcl::clBtnFace)));
  const win32::LCID before = win32::GetThreadLocale();

  using namespace std::chrono;
  for (const std::string& name : locales) {
    const win32::LCID locale = win32::LocaleIdFromName(name);
    ASSERT_NE(locale, 0u) << name;
    ASSERT_TRUE(win32::SetThreadLocale(locale));
    LoadLocaleTexts();
    for (unsigned month = 1; month <= 12; ++month) {
      // 22 to 28 of a month: every weekday, each with a two-digit day.
      for (unsigned day = 22; day <= 28; ++day) {
        Clock.Manual.SetLocalTime(2027, static_cast<win32::WORD>(month), static_cast<win32::WORD>(day), 23, 58, 58);
        Clock.Advance(250);
        const std::string dateLine = FormatClockTime(DateLinePattern, EncodeClockTime(2027, month, day, 23, 58, 58, 0));
        SCOPED_TRACE(name + ": " + dateLine);
        // The canvas wrote the whole text, and its cell ends at the bar's edge or before.
        bool dateSeen = false;
        bool timeSeen = false;
        for (const vcl::TCanvas::TTextOnSurface& text : Form->Canvas()->TextsOnSurface()) {
          if (text.Place.X != left) continue;
          if (text.Place.Y == dateTop) {
            dateSeen = true;
            EXPECT_EQ(text.Text, dateLine);
          } else if (text.Place.Y != timeTop) {
            continue;
          } else {
            timeSeen = true;
          }
          EXPECT_LE(text.Cell.Right, right) << "a line runs past the bar's edge at " << text.Cell.Right;
        }
        EXPECT_TRUE(dateSeen && timeSeen);
        // On the screen: nothing of the lines right of the bar's edge.
        const QImage beyond =
            Form->Widget()
                ->grab(QRect(right, dateTop, Form->ClientWidth() - right, timeTop - dateTop + LineHeight()))
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        bool clear = true;
        for (int y = 0; y < beyond.height() && clear; ++y)
          for (int x = 0; x < beyond.width() && clear; ++x) clear = beyond.pixelColor(x, y) == face;
        EXPECT_TRUE(clear) << "ink right of the bar's edge";
        if (HasFailure()) {
          win32::SetThreadLocale(before);
          return; // one case shows the fault; the rest would repeat it
        }
      }
    }
  }
  win32::SetThreadLocale(before);
}

} // namespace
} // namespace uhr::test
