// The real program on machines unlike the test desktop: two monitors with
// the primary one on the right, a zone file replaced while it runs, a display
// without a window manager (and one that starts later), its window destroyed
// by another client, and start-ups that cannot succeed.

#include "LayoutPlaces.h"
#include "PrivateDisplay.h"
#include "UhrDesktop.h"

#include "app/UnMainLines.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace uhr::e2e {
namespace {

namespace fs = std::filesystem;

// The time line as the window draws it, read from a box of 200 x 19 pixels,
// and its hours and minutes ("hh:nn"), which two programs showing the same
// zone show alike however their ticks fall.
constexpr TRect TimeLine{TextLineLeft, TimeLineTop, 200, 19};
constexpr TRect HoursAndMinutes{TextLineLeft, TimeLineTop, 42, 19};
const TRect StopTime1 = ControlPlace("lbStopTime1");
const TRect StopTime2 = ControlPlace("lbStopTime2");

const TPoint ButtonHide = Centre("ButtonHide");
const TPoint BtnSetInTopLeftCorner = Centre("BtnSetInTopLeftCorner");
const TPoint BtnStartTimer1 = Centre("BtnStartTimer1");

TDisplaySetup Display(bool windowManager, std::string screen = "1024x768x24", std::vector<std::string> monitors = {}) {
  TDisplaySetup setup;
  setup.WindowManager = windowManager;
  setup.Screen = std::move(screen);
  setup.Monitors = std::move(monitors);
  return setup;
}

TRunSetup Started(std::map<std::string, std::optional<std::string>> environment,
                  std::optional<unsigned long long> fileDescriptors = std::nullopt,
                  std::optional<unsigned long long> addressSpaceKiB = std::nullopt) {
  TRunSetup setup;
  setup.Environment = std::move(environment);
  setup.FileDescriptors = fileDescriptors;
  setup.AddressSpaceKiB = addressSpaceKiB;
  return setup;
}

// ---- Start-ups that cannot succeed ----

// Each ends at once with exit code 1 and one line on standard error that
// says what is missing: no abort, no core, no hang.
TEST(StartupFailureE2E, EachEndsWithOneGermanLineAndExitCodeOne) {
  TPrivateDisplay display(Display(false));
  ASSERT_TRUE(display.Ready()) << display.Problem();
  struct TCase {
    const char* Name;
    TRunSetup Setup;
    const char* Line;
  };
  const TCase cases[] = {
      {"DISPLAY unset", Started({{"DISPLAY", std::nullopt}}),
       "uhr: Keine Anzeige gefunden (DISPLAY ist nicht gesetzt).\n"},
      {"DISPLAY leads nowhere", Started({{"DISPLAY", ":9999"}}),
       "uhr: Keine Anzeige gefunden (die Anzeige \u201E:9999\u201C ist nicht erreichbar).\n"},
      {"an unknown platform", Started({{"QT_QPA_PLATFORM", "foo"}}),
       "uhr: Die Anzeigeart \u201Efoo\u201C gibt es nicht"},
      {"16 file descriptors", Started({}, 16), "uhr: Zu wenige Dateideskriptoren: 16 erlaubt, 64 nötig (ulimit -n).\n"},
#ifndef UHR_SANITIZED
      {"100 MB of address space", Started({}, std::nullopt, 100000),
       "uhr: Nicht genügend Speicher: 100000 KiB Adressraum erlaubt, 163840 KiB nötig (ulimit -v).\n"},
#endif
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRunResult result = RunUhrToEnd(c.Setup, std::chrono::seconds(20));
    EXPECT_FALSE(result.EndedAtLimit) << "still running";
    EXPECT_EQ(result.Signal, 0);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Errors.rfind(c.Line, 0), 0u) << result.Errors;
    EXPECT_EQ(result.Errors.find('\n'), result.Errors.size() - 1) << "more than one line: " << result.Errors;
  }
}

// ---- The running program ----

// Whether part of a picture holds text: pixels much darker than the
// window's light background.
bool HasText(const TPicture& picture) {
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      if (picture.Pixel(x, y).Sum() < 300) return true;
  return false;
}

void Click(const TUhrProcess& uhr, TPoint point) { uhr.ClickAt(point.X, point.Y); }

bool Viewable(const std::string& window) {
  const std::optional<TWindowInfo> info = WindowInfo(window);
  return info && info->Viewable;
}

// Whether the part of the client area changes within a few seconds: the
// ticks draw on the screen.
bool Changes(const TUhrProcess& uhr, const TRect& part) {
  const TPicture before = uhr.GrabClient().Crop(part);
  return WaitFor([&] { return !(uhr.GrabClient().Crop(part) == before); }, std::chrono::seconds(4));
}

void WaitForTimeLine(const TUhrProcess& uhr) {
  ASSERT_TRUE(WaitFor([&] { return HasText(uhr.GrabClient().Crop(TimeLine)); })) << "no time line";
}

// The top-left corner of the window's frame, as the window manager put it.
std::optional<TPoint> FrameCorner(const std::string& window) {
  const std::optional<std::vector<int>> extents = FrameExtents(window);
  const std::optional<TWindowInfo> info = WindowInfo(window);
  if (!extents || !info) return std::nullopt;
  return TPoint{info->Client.Left - (*extents)[0], info->Client.Top - (*extents)[2]};
}

// Two displays of 1024 x 768 side by side, the primary one on the right: the
// corners are those of the primary display, the first centring is on the
// whole desktop.
TEST(MonitorE2E, InEckeSetzenUsesTheCornersOfThePrimaryDisplayOnTheRight) {
  TPrivateDisplay display(
      Display(true, "2048x768x24", {"LEFT 1024/270x768/203+0+0 screen", "'*RIGHT' 1024/270x768/203+1024+0 none"}));
  ASSERT_TRUE(display.Ready()) << display.Problem();
  TUhrProcess uhr;
  const std::string window = uhr.WaitForMainWindow();
  ASSERT_FALSE(window.empty());
  std::optional<std::vector<int>> extents;
  ASSERT_TRUE(WaitFor([&] { return (extents = FrameExtents(window)).has_value(); }));
  const int frameWidth = (*extents)[0] + 217 + (*extents)[1];
  const int frameHeight = (*extents)[2] + 330 + (*extents)[3];
  std::optional<TPoint> corner;
  EXPECT_TRUE(WaitFor([&] {
    corner = FrameCorner(window);
    return corner && corner->X == (2048 - frameWidth) / 2 && corner->Y == (768 - frameHeight) / 2;
  })) << "not centred on the desktop";

  Click(uhr, BtnSetInTopLeftCorner);
  EXPECT_TRUE(WaitFor([&] {
    corner = FrameCorner(window);
    return corner && corner->X == 1024 && corner->Y == 0;
  })) << "frame at "
      << (corner ? corner->X : -1) << ", " << (corner ? corner->Y : -1) << " instead of 1024, 0";
  Click(uhr, BtnSetInTopLeftCorner);
  EXPECT_TRUE(WaitFor([&] {
    corner = FrameCorner(window);
    return corner && corner->X == 2048 - frameWidth && corner->Y == 0;
  })) << "frame at "
      << (corner ? corner->X : -1) << ", " << (corner ? corner->Y : -1) << " instead of " << 2048 - frameWidth << ", 0";
}

// The left part of a stopwatch's reading, its hours and more: the labels
// align their readings right, and their digits are all of one width.
TPicture HoursOf(const TUhrProcess& uhr, const TRect& label) {
  return uhr.GrabClient().Crop(TRect{label.Left, label.Top, 30, label.Height});
}

// A zone file replaced under TZ=:FILE while the program runs: its clock
// shows the new zone's time, as a second program started in that zone does,
// and its running stopwatch counts on, three and a half hours away from the
// wall clock.
TEST(TimeZoneE2E, TheClockFollowsAZoneFileReplacedWhileItRuns) {
  if (!fs::exists("/usr/share/zoneinfo/Asia/Tokyo") || !fs::exists("/usr/share/zoneinfo/Asia/Kolkata"))
    GTEST_SKIP() << "the zone data is missing (package tzdata)";
  TPrivateDisplay display(Display(false));
  ASSERT_TRUE(display.Ready()) << display.Problem();
  const fs::path folder = display.Folder();
  fs::copy_file("/usr/share/zoneinfo/Asia/Tokyo", folder / "zone");
  fs::copy_file("/usr/share/zoneinfo/Asia/Kolkata", folder / "kolkata");
  fs::copy_file("/usr/share/zoneinfo/Asia/Kolkata", folder / "reference");

  // The reference shows Kolkata's time, in the top-left corner out of the way.
  setenv("TZ", (":" + (folder / "reference").string()).c_str(), 1);
  TUhrProcess reference;
  ASSERT_FALSE(reference.WaitForMainWindow().empty());
  Click(reference, BtnSetInTopLeftCorner);
  ASSERT_TRUE(WaitFor([&] {
    const std::optional<TWindowInfo> info = WindowInfo(reference.MainWindow());
    return info && info->Client.Left == 0 && info->Client.Top == 0;
  }));
  WaitForTimeLine(reference);

  setenv("TZ", (":" + (folder / "zone").string()).c_str(), 1);
  TUhrProcess uhr;
  ASSERT_FALSE(uhr.WaitForMainWindow().empty());
  unsetenv("TZ");
  WaitForTimeLine(uhr);
  const auto sameTime = [&] {
    return uhr.GrabClient().Crop(HoursAndMinutes) == reference.GrabClient().Crop(HoursAndMinutes);
  };
  // Tokyo is three and a half hours ahead of Kolkata.
  EXPECT_FALSE(sameTime());
  // Stopwatch 1 runs, stopwatch 2 stands at 00:00:00.000.
  Click(uhr, BtnStartTimer1);
  ASSERT_TRUE(Changes(uhr, StopTime1)) << "the stopwatch does not run";
  fs::rename(folder / "kolkata", folder / "zone");
  EXPECT_TRUE(WaitFor(sameTime)) << "the clock keeps the old zone";
  EXPECT_TRUE(HoursOf(uhr, StopTime1) == HoursOf(uhr, StopTime2)) << "the stopwatch took the zone's step";
  EXPECT_TRUE(Changes(uhr, StopTime1)) << "the stopwatch stands";
}

// ---- Colour schemes of the desktop ----

// WCAG 2's contrast ratio of two colours.
double Contrast(const TRgb& a, const TRgb& b) {
  auto luminance = [](const TRgb& c) {
    auto linear = [](int v) {
      const double s = v / 255.0;
      return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.R) + 0.7152 * linear(c.G) + 0.0722 * linear(c.B);
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text in a part of the window against its background:
// the colour most of its pixels have, or per column the colour of its top
// row (a header bar's gradient). The text's colour is the pixel that stands
// out most.
double TextContrast(const TPicture& part, bool gradient) {
  std::map<std::tuple<int, int, int>, int> counts;
  for (int y = 0; y < part.Height(); ++y)
    for (int x = 0; x < part.Width(); ++x) {
      const TRgb p = part.Pixel(x, y);
      ++counts[{p.R, p.G, p.B}];
    }
  const auto common = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                        return a.second < b.second;
                      })->first;
  const TRgb face{std::get<0>(common), std::get<1>(common), std::get<2>(common)};
  double best = 1;
  for (int y = 0; y < part.Height(); ++y)
    for (int x = 0; x < part.Width(); ++x)
      best = std::max(best, Contrast(part.Pixel(x, y), gradient ? part.Pixel(x, 0) : face));
  return best;
}

// The program under a desktop's dark scheme through the platform theme that
// brings it: qt6ct with its "darker" colours, and GTK's Adwaita-dark through
// the gtk3 theme. Every text stands out from its background by 4.5:1 at
// least.
TEST(ColourSchemeE2E, EveryTextStandsOutUnderTheDarkSchemesOfThePlatformThemes) {
  if (!fs::exists("/usr/share/qt6ct/colors/darker.conf")) GTEST_SKIP() << "qt6ct is missing (tools/install-deps test)";
  struct TScheme {
    const char* Name;
    std::map<std::string, std::string> Environment;
  };
  const TScheme schemes[] = {
      {"qt6ct darker", {{"QT_QPA_PLATFORMTHEME", "qt6ct"}, {"XDG_CONFIG_HOME", "config"}}},
      {"gtk3 Adwaita-dark", {{"QT_QPA_PLATFORMTHEME", "gtk3"}, {"GTK_THEME", "Adwaita:dark"}}},
  };
  struct TText {
    const char* Name;
    TRect Place;
    bool Gradient;
  };
  const TText texts[] = {
      {"the stopwatch's reading", StopTime1, false},
      {"the stopped reading", StopTime2, false},
      {"Heute", ControlPlace("LMDFillDateTime"), true},
      {"Stoppuhr", ControlPlace("LMDFillStopWatch"), true},
      {"Zeit 1", ControlPlace("Label1"), false},
      {"the time line", TRect{TextLineLeft, TimeLineTop, 60, 18}, false},
  };
  for (const TScheme& scheme : schemes) {
    SCOPED_TRACE(scheme.Name);
    // A display of its own for each: the second program of one display
    // took no click once the first had gone.
    TPrivateDisplay display(Display(false));
    ASSERT_TRUE(display.Ready()) << display.Problem();
    const fs::path config = fs::path(display.Folder()) / "config";
    fs::create_directories(config / "qt6ct");
    {
      std::FILE* file = std::fopen((config / "qt6ct" / "qt6ct.conf").c_str(), "w");
      ASSERT_NE(file, nullptr);
      std::fputs(
          "[Appearance]\ncolor_scheme_path=/usr/share/qt6ct/colors/darker.conf\ncustom_palette=true\n"
          "style=Fusion\n",
          file);
      std::fclose(file);
    }
    for (const auto& [name, value] : scheme.Environment)
      setenv(name.c_str(), value == "config" ? config.c_str() : value.c_str(), 1);
    TUhrProcess uhr;
    const bool shown = !uhr.WaitForMainWindow().empty();
    for (const auto& [name, value] : scheme.Environment) unsetenv(name.c_str());
    ASSERT_TRUE(shown);
    WaitForTimeLine(uhr);
    Click(uhr, BtnStartTimer1);
    ASSERT_TRUE(Changes(uhr, StopTime1)) << "the stopwatch does not run";
    const TPicture client = uhr.GrabClient();
    for (const TText& text : texts) {
      const double contrast = TextContrast(client.Crop(text.Place), text.Gradient);
      EXPECT_GE(contrast, 4.5) << text.Name << " stands out by " << contrast << ":1 only";
    }
  }
}

// Without a window manager nothing carries a minimise out: "Ausblenden",
// with no notification area to go to, leaves the window on the screen, and
// it stays usable with its clock going on.
TEST(NoWindowManagerE2E, AusblendenLeavesTheWindowUsableAndTheClockGoingOn) {
  TPrivateDisplay display(Display(false));
  ASSERT_TRUE(display.Ready()) << display.Problem();
  TUhrProcess uhr;
  const std::string window = uhr.WaitForMainWindow();
  ASSERT_FALSE(window.empty());
  WaitForTimeLine(uhr);
  Click(uhr, ButtonHide);
  EXPECT_TRUE(Viewable(window));
  EXPECT_TRUE(Changes(uhr, TimeLine)) << "the clock stands";
  // Still usable: a stopwatch starts and runs on the screen.
  Click(uhr, BtnStartTimer1);
  EXPECT_TRUE(Changes(uhr, StopTime1));
  EXPECT_TRUE(Changes(uhr, TimeLine)) << "the clock stands";
}

// A minimise that no window manager carried out, then a window manager with
// a notification area that starts: "Ausblenden" goes into it, and "Anzeigen"
// brings the window back normal, not minimised, on every cycle.
TEST(NoWindowManagerE2E, AfterAMinimiseAnzeigenShowsTheWindowNormal) {
  TPrivateDisplay display(Display(false));
  ASSERT_TRUE(display.Ready()) << display.Problem();
  TUhrProcess uhr;
  const std::string window = uhr.WaitForMainWindow();
  ASSERT_FALSE(window.empty());
  WaitForTimeLine(uhr);
  Click(uhr, ButtonHide); // no tray: minimised, as far as anyone carries it out
  ASSERT_TRUE(display.StartWindowManager()) << "IceWM's tray did not appear";
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_TRUE(WaitFor([&] { return Viewable(window) && InClientList(window); })) << "the window is not shown";
    Click(uhr, ButtonHide);
    TRect icon;
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<TRect> icons = TrayIcons();
      if (icons.size() != 1 || Viewable(window)) return false;
      icon = icons[0];
      return true;
    })) << "the icon did not replace the window";
    const std::optional<TWindowInfo> menu = OpenTrayMenu(icon, window);
    ASSERT_TRUE(menu) << "no menu on the right button";
    ChooseMenuItem(*menu, 0); // "Anzeigen"
    EXPECT_TRUE(WaitFor([&] { return Viewable(window); })) << "the window came back minimised";
    EXPECT_EQ(Property(window, "WM_STATE").find("Iconic"), std::string::npos) << Property(window, "WM_STATE");
  }
  EXPECT_TRUE(Changes(uhr, TimeLine)) << "the clock stands";
}

// Another client destroys the main window: the program ends in order, with
// exit code 0 and no icon left, whether the window was shown or hidden.
TEST(OutsideDestructionE2E, ADestroyedMainWindowEndsTheProgramInOrder) {
  TPrivateDisplay display(Display(true));
  ASSERT_TRUE(display.Ready()) << display.Problem();
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "hidden in the tray" : "shown");
    TUhrProcess uhr;
    const std::string window = uhr.WaitForMainWindow();
    ASSERT_FALSE(window.empty());
    WaitForTimeLine(uhr);
    if (hidden) {
      Click(uhr, ButtonHide);
      ASSERT_TRUE(WaitFor([&] { return TrayIcons().size() == 1 && !Viewable(window); }));
    }
    RunCommand("xdotool windowclose " + window);
    EXPECT_EQ(uhr.WaitForExit(), 0);
    EXPECT_TRUE(WaitFor([] { return TrayIcons().empty(); })) << "the icon stayed";
  }
}

} // namespace
} // namespace uhr::e2e
