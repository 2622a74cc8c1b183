// The program's lines for what keeps the desktop from serving it.

#include "app/DesktopLines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using desktop::TDesktopProblem;
using TKind = TDesktopProblem::TKind;

// Runs a table of sample problems through DesktopLine and compares the complete returned text, so
// wording, German quotation marks and the closing full stop all have to match.
TEST(DesktopLinesTest, EachProblemIsOneGermanLineThatNamesWhatIsMissing) {
  struct TCase {
    TDesktopProblem Problem;
    std::string Line;
  };
  // Memory limits go in as bytes and come out as KiB: 1ull << 40 divided by 1024 is 1073741824,
  // and 1ull << 41 gives 2147483648. File counts such as 16 and 64 are printed unconverted. Empty
  // braces skip the text and list members to reach the two numbers.
  const TCase cases[] = {
      {{TKind::NoDisplayVariable}, "uhr: Keine Anzeige gefunden (DISPLAY ist nicht gesetzt)."},
      {{TKind::DisplayUnreachable, ":97"},
       "uhr: Keine Anzeige gefunden (die Anzeige \u201E:97\u201C ist nicht erreichbar)."},
      {{TKind::DisplaySilent, "far:0"}, "uhr: Die Anzeige \u201Efar:0\u201C antwortet nicht."},
      {{TKind::UnknownPlatform, "foo", {"offscreen", "xcb"}},
       "uhr: Die Anzeigeart \u201Efoo\u201C gibt es nicht (QT_QPA_PLATFORM); vorhanden sind offscreen, xcb."},
      {{TKind::NoRuntimeFolder}, "uhr: Keine Wayland-Anzeige gefunden (XDG_RUNTIME_DIR ist nicht gesetzt)."},
      {{TKind::WaylandUnreachable, "wayland-0"},
       "uhr: Keine Wayland-Anzeige gefunden (\u201Ewayland-0\u201C ist nicht erreichbar)."},
      {{TKind::TooFewFiles, {}, {}, 16, 64}, "uhr: Zu wenige Dateideskriptoren: 16 erlaubt, 64 nötig (ulimit -n)."},
      {{TKind::TooLittleMemory, {}, {}, 1ull << 40, 1ull << 41},
       "uhr: Nicht genügend Speicher: 1073741824 KiB Adressraum erlaubt, 2147483648 KiB nötig (ulimit -v)."},
      {{TKind::NoThread}, "uhr: Nicht genügend Speicher: Qt kann keinen Thread starten."},
      {{TKind::NoPlatformStarts}, "uhr: Keine Anzeige nutzbar: Qt kann keine Anzeigeart starten."},
      {{TKind::QtFatal, "Could not find DRM device"}, "uhr: Abbruch beim Start: Could not find DRM device."},
      {{TKind::StartupHangs}, "uhr: Der Start kommt nicht voran und wird abgebrochen."},
      {{TKind::FarewellHangs}, "uhr: Die Anzeige gibt Uhr nicht frei; Uhr endet ohne sie."},
  };
  // The trace carries the expected line, so a failure tells which case it belongs to, and
  // EXPECT_EQ lets the remaining cases run.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    EXPECT_EQ(DesktopLine(c.Problem), c.Line);
  }
}

} // namespace
