// The real program build/uhr on a real desktop: each test runs in a display
// of its own (tools/with-xvfb: Xvfb with IceWM and its notification area),
// drives the program with xdotool and reads the screen with ImageMagick.

#include "LayoutPlaces.h"
#include "UhrDesktop.h"

#include "app/UnMainLines.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace uhr::e2e {
namespace {

// The date and time lines as the window draws them, each read from a box of
// 200 x 19 pixels.
constexpr TRect DateLine{TextLineLeft, DateLineTop, 200, 19};
constexpr TRect TimeLine{TextLineLeft, TimeLineTop, 200, 19};
const TRect StopTime1 = ControlPlace("lbStopTime1");
const TRect StopTime2 = ControlPlace("lbStopTime2");
const TRect HeaderToday = ControlPlace("LMDFillDateTime");
const TRect HeaderStopWatch = ControlPlace("LMDFillStopWatch");

const TPoint ButtonHide = Centre("ButtonHide");
const TPoint BtnSetInTopLeftCorner = Centre("BtnSetInTopLeftCorner");
const TPoint BtnStartTimer1 = Centre("BtnStartTimer1");
const TPoint BtnStopTimer1 = Centre("BtnStopTimer1");
const TPoint btnResetTimer1 = Centre("btnResetTimer1");
const TPoint BtnStartTimer2 = Centre("BtnStartTimer2");

constexpr int ScreenWidth = 1024;
constexpr int ScreenHeight = 768;

// Whether part of a picture holds text: pixels much darker than the
// window's light background.
bool HasText(const TPicture& picture) {
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      if (picture.Pixel(x, y).Sum() < 300) return true;
  return false;
}

class UhrE2E : public ::testing::Test {
protected:
  void SetUp() override {
    Window = Uhr.WaitForMainWindow();
    ASSERT_FALSE(Window.empty()) << "the window \"Uhr\" did not appear";
    ASSERT_TRUE(WaitUntilPlaced(Window)) << "the window did not come to stand framed in the middle of the screen";
  }

  void TearDown() override {
    // A test that looked at the program can leave its last picture for a
    // person to see.
    if (const char* folder = std::getenv("UHR_E2E_SHOTS"); folder != nullptr && Uhr.Running()) {
      const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      GrabScreen().SavePng(std::string(folder) + "/" + name + ".png");
    }
  }

  TPicture Client() const { return Uhr.GrabClient(); }
  void Click(TPoint point, int button = 1) const { Uhr.ClickAt(point.X, point.Y, button); }

  // Waits until the first tick has drawn the date and time lines.
  void WaitForFirstTick() {
    ASSERT_TRUE(WaitFor([&] {
      const TPicture client = Client();
      return HasText(client.Crop(DateLine)) && HasText(client.Crop(TimeLine)) && HasText(client.Crop(StopTime1));
    })) << "no date and time lines";
  }
  // Waits until the seconds of the time line have moved on: ticks happen.
  void WaitForNextSecond() {
    const TPicture before = Client().Crop(TimeLine);
    ASSERT_TRUE(WaitFor([&] { return !(Client().Crop(TimeLine) == before); })) << "the clock stands";
  }
  // Whether a stopwatch label changes from tick to tick.
  bool LabelRuns(const TRect& label) {
    const TPicture before = Client().Crop(label);
    return WaitFor([&] { return !(Client().Crop(label) == before); }, 3s);
  }
  // Whether a label keeps its text over more than a second of ticks, from
  // the next second on (the press before may still be on its way).
  bool LabelStands(const TRect& label) {
    WaitForNextSecond();
    const TPicture before = Client().Crop(label);
    WaitForNextSecond();
    WaitForNextSecond();
    return Client().Crop(label) == before;
  }

  bool Mapped() const {
    const std::optional<TWindowInfo> info = WindowInfo(Window);
    return info && info->Viewable;
  }

  // Hides the program into the notification area and returns its icon.
  TRect HideToTray() {
    Click(ButtonHide);
    TRect icon;
    EXPECT_TRUE(WaitFor([&] {
      const std::vector<TRect> icons = TrayIcons();
      if (icons.size() != 1 || Mapped()) return false;
      icon = icons[0];
      return true;
    })) << "the icon did not replace the window";
    return icon;
  }
  std::optional<TWindowInfo> OpenTrayMenu(const TRect& icon) const { return e2e::OpenTrayMenu(icon, Window); }

  TUhrProcess Uhr;
  std::string Window;
};

TEST_F(UhrE2E, WindowIsFixedSizeAndCentredAtFirstShowing) {
  const std::optional<TWindowInfo> info = WindowInfo(Window);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Client.Width, 217);
  EXPECT_EQ(info->Client.Height, 330);
  // Not resizable: the smallest and the largest size are the same.
  const std::string hints = Property(Window, "WM_NORMAL_HINTS");
  EXPECT_NE(hints.find("minimum size: 217 by 330"), std::string::npos) << hints;
  EXPECT_NE(hints.find("maximum size: 217 by 330"), std::string::npos) << hints;

  // Centred on the desktop, frame included: left = (screen width - outer
  // width) / 2, top likewise. The window manager frames the window after it
  // has been mapped, so the placement is final once the frame is known.
  int frameLeft = 0;
  int frameTop = 0;
  int expectedLeft = 0;
  int expectedTop = 0;
  EXPECT_TRUE(WaitFor([&] {
    const std::optional<std::vector<int>> extents = FrameExtents(Window);
    const std::optional<TWindowInfo> now = WindowInfo(Window);
    if (!extents || !now) return false;
    const int left = (*extents)[0], right = (*extents)[1], top = (*extents)[2], bottom = (*extents)[3];
    frameLeft = now->Client.Left - left;
    frameTop = now->Client.Top - top;
    expectedLeft = (ScreenWidth - (left + 217 + right)) / 2;
    expectedTop = (ScreenHeight - (top + 330 + bottom)) / 2;
    return frameLeft == expectedLeft && frameTop == expectedTop;
  })) << "frame at "
      << frameLeft << ", " << frameTop << " instead of " << expectedLeft << ", " << expectedTop;
  EXPECT_TRUE(InClientList(Window));
}

TEST_F(UhrE2E, TicksDrawTheDateAndTimeLinesAndTheStopWatchLabels) {
  WaitForFirstTick();
  WaitForNextSecond();
  const TPicture client = Client();
  // Nothing is drawn between the header bar and the date line, and the
  // lines start at x 10.
  EXPECT_FALSE(HasText(client.Crop({0, 26, 217, 6})));
  EXPECT_FALSE(HasText(client.Crop({0, 32, 10, 40})));
  // Both stopwatches show zero in navy (the millisecond digits may show the
  // moment between the two readings of their creation).
  const auto whole = [](const TRect& label) { return TRect{label.Left, label.Top, label.Width - 30, label.Height}; };
  EXPECT_EQ(client.Crop(whole(StopTime1)), client.Crop(whole(StopTime2)));
  bool navy = false;
  const TPicture label = client.Crop(StopTime1);
  for (int y = 0; y < label.Height(); ++y)
    for (int x = 0; x < label.Width(); ++x) {
      const TRgb p = label.Pixel(x, y);
      if (p.B > 90 && p.R < 60 && p.G < 60) navy = true;
    }
  EXPECT_TRUE(navy);
}

TEST_F(UhrE2E, HeaderBarsAndEtchedLinesLookAsLaidOut) {
  WaitForFirstTick();
  const TPicture client = Client();
  const TRgb face = client.Pixel(3, 3);
  for (const TRect& bar : {HeaderToday, HeaderStopWatch}) {
    SCOPED_TRACE(bar.Top);
    const int middle = bar.Top + bar.Height / 2;
    // Exactly the bar's rectangle is filled, without a frame.
    EXPECT_EQ(client.Pixel(bar.Left - 1, middle), face);
    EXPECT_EQ(client.Pixel(bar.Right(), middle), face);
    EXPECT_EQ(client.Pixel(bar.Left + 100, bar.Top - 1), face);
    EXPECT_EQ(client.Pixel(bar.Left + 100, bar.Bottom()), face);
    // A gradient from left to right: the top row, free of the caption,
    // changes in steps between the two end colours.
    const TRgb first = client.Pixel(bar.Left, bar.Top);
    const TRgb last = client.Pixel(bar.Right() - 1, bar.Top);
    EXPECT_NE(first, last);
    EXPECT_EQ(client.Pixel(bar.Left, bar.Bottom() - 1), first);
    int changes = 0;
    for (int x = bar.Left + 1; x < bar.Right(); ++x)
      if (!(client.Pixel(x, bar.Top) == client.Pixel(x - 1, bar.Top))) ++changes;
    EXPECT_GT(changes, 20);
    // The caption stands on the left, in a colour of its own.
    bool caption = false;
    for (int x = bar.Left + 2; x < bar.Left + 40; ++x)
      for (int y = bar.Top + 2; y < bar.Bottom() - 2; ++y)
        if (std::abs(client.Pixel(x, y).Sum() - client.Pixel(x, bar.Top).Sum()) > 150) caption = true;
    EXPECT_TRUE(caption);
  }
  // Etched lines: shadow above highlight, or left of it, in the laid-out places.
  const auto etched = [&](int x1, int y1, int x2, int y2) {
    const TRgb shadow = client.Pixel(x1, y1);
    const TRgb highlight = client.Pixel(x2, y2);
    return shadow.Sum() < face.Sum() && highlight.Sum() >= face.Sum() && !(highlight == shadow);
  };
  EXPECT_TRUE(etched(100, 87, 100, 88));
  EXPECT_TRUE(etched(8, 87, 8, 88));
  EXPECT_TRUE(etched(208, 87, 208, 88));
  EXPECT_EQ(client.Pixel(100, 86), face);
  EXPECT_TRUE(etched(108, 200, 109, 200));
  EXPECT_EQ(client.Pixel(110, 200), face);
  EXPECT_TRUE(etched(5, 279, 6, 280) || etched(5, 279, 5, 280));
  EXPECT_TRUE(etched(150, 279, 150, 280));
}

TEST_F(UhrE2E, StopWatchStartStoppAndResetByMouseAndSpaceBar) {
  WaitForFirstTick();
  const TPicture zero = Client().Crop(StopTime1);
  Click(BtnStartTimer1);
  EXPECT_TRUE(LabelRuns(StopTime1));
  EXPECT_TRUE(LabelStands(StopTime2));

  // Start put the focus on Stopp: the space bar stops.
  Uhr.Key("space");
  EXPECT_TRUE(LabelStands(StopTime1));
  // Stopp put it back on Start: the space bar starts again.
  Uhr.Key("space");
  EXPECT_TRUE(LabelRuns(StopTime1));

  Click(BtnStopTimer1);
  EXPECT_TRUE(LabelStands(StopTime1));
  EXPECT_FALSE(Client().Crop(StopTime1) == zero);
  // Reset on a stopped stopwatch shows zero (the millisecond digits may
  // show the moment between its two readings).
  const auto showsZero = [&] {
    const TRect seconds{StopTime1.Left, StopTime1.Top, StopTime1.Width - 30, StopTime1.Height};
    return Client().Crop(seconds) == zero.Crop({0, 0, seconds.Width, seconds.Height});
  };
  Click(btnResetTimer1);
  EXPECT_TRUE(WaitFor(showsZero));
  EXPECT_TRUE(LabelStands(StopTime1));
  // Reset by the space bar while running: Tab leads from Stopp to Reset; the
  // stopwatch counts from zero again and goes on running.
  Click(BtnStartTimer1);
  EXPECT_TRUE(WaitFor([&] { return !showsZero(); })) << "not past its first second";
  Uhr.Key("Tab");
  Uhr.Key("space");
  EXPECT_TRUE(WaitFor(showsZero));
  EXPECT_TRUE(LabelRuns(StopTime1));
  Click(BtnStartTimer2);
  EXPECT_TRUE(LabelRuns(StopTime2));
}

// Measured from the outside: the X server reports every drawing into the
// window, and the probe notes how far into its second each change of the
// time line's pixels came. The clock's ticks lie just after the wall
// clock's quarter seconds, so a new second shows within milliseconds; the
// bound is generous, for displays side by side on a loaded machine, and
// most seconds must keep it.
TEST_F(UhrE2E, TimeLineShowsEachNewSecondWithinMillisecondsOfItsStart) {
  WaitForFirstTick();
  std::ostringstream command;
  command << UHR_LAG_PROBE << " " << Window << " " << TimeLine.Left << " " << TimeLine.Top << " " << TimeLine.Width
          << " " << TimeLine.Height << " 6";
  int exitCode = -1;
  std::istringstream lines(RunCommand(command.str(), &exitCode));
  ASSERT_EQ(exitCode, 0);
  std::vector<double> lags;
  std::string all;
  for (double lag = 0; lines >> lag;) {
    lags.push_back(lag);
    all += " " + std::to_string(lag);
  }
  // One change a second, none in between.
  ASSERT_GE(lags.size(), 4u) << all;
  EXPECT_LE(lags.size(), 7u) << all;
  const auto onTime = std::count_if(lags.begin(), lags.end(), [](double lag) { return lag < 100; });
  EXPECT_GE(onTime * 4, static_cast<long>(lags.size()) * 3) << "lags in ms:" << all;
}

TEST_F(UhrE2E, AusblendenPutsTheIconInTheTrayAndAnzeigenBringsTheWindowBack) {
  WaitForFirstTick();
  const TRect icon = HideToTray();
  EXPECT_FALSE(Mapped());
  EXPECT_TRUE(WaitFor([&] { return !InClientList(Window); })) << "the task-bar entry stayed";
  EXPECT_EQ(icon.Width, 24);
  EXPECT_EQ(icon.Height, 24);

  const std::optional<TWindowInfo> menu = OpenTrayMenu(icon);
  ASSERT_TRUE(menu) << "no menu on the right button";
  ChooseMenuItem(*menu, 0); // "Anzeigen"
  EXPECT_TRUE(WaitFor([&] { return Mapped() && InClientList(Window); })) << "the window did not come back";
  EXPECT_TRUE(WaitFor([] { return TrayIcons().empty(); })) << "the icon stayed";
  // The lines come back with the ticks.
  WaitForFirstTick();
  WaitForNextSecond();
  EXPECT_TRUE(Uhr.Running());
}

TEST_F(UhrE2E, InEckeSetzenGoesTopLeftThenTopRight) {
  std::optional<std::vector<int>> extents;
  ASSERT_TRUE(WaitFor([&] { return (extents = FrameExtents(Window)).has_value(); }));
  const int left = (*extents)[0], right = (*extents)[1], top = (*extents)[2];

  Click(BtnSetInTopLeftCorner);
  EXPECT_TRUE(WaitFor([&] {
    const std::optional<TWindowInfo> info = WindowInfo(Window);
    return info && info->Client.Left == left && info->Client.Top == top;
  })) << "not in the top-left corner";

  Click(BtnSetInTopLeftCorner);
  EXPECT_TRUE(WaitFor([&] {
    const std::optional<TWindowInfo> info = WindowInfo(Window);
    return info && info->Client.Right() + right == ScreenWidth && info->Client.Top == top;
  })) << "not in the top-right corner";
}

TEST_F(UhrE2E, BeendenEndsWithExitCodeZeroAndLeavesNoIcon) {
  WaitForFirstTick();
  const TRect icon = HideToTray();
  const std::optional<TWindowInfo> menu = OpenTrayMenu(icon);
  ASSERT_TRUE(menu) << "no menu on the right button";
  ChooseMenuItem(*menu, 1); // "Beenden"
  EXPECT_EQ(Uhr.WaitForExit(), 0);
  EXPECT_TRUE(TrayIcons().empty());
}

TEST_F(UhrE2E, FrameCloseButtonEndsWithExitCodeZero) {
  WaitForFirstTick();
  std::optional<std::vector<int>> extents;
  ASSERT_TRUE(WaitFor([&] { return (extents = FrameExtents(Window)).has_value(); }));
  const std::optional<TWindowInfo> info = WindowInfo(Window);
  ASSERT_TRUE(info);
  // IceWM's close button is the rightmost one of the title bar.
  const int frameRight = info->Client.Right() + (*extents)[1];
  const int frameTop = info->Client.Top - (*extents)[2];
  RunCommand("xdotool mousemove --sync " + std::to_string(frameRight - 17) + " " + std::to_string(frameTop + 14) +
             " click 1");
  EXPECT_EQ(Uhr.WaitForExit(), 0);
}

TEST_F(UhrE2E, AltF4EndsWithExitCodeZero) {
  WaitForFirstTick();
  RunCommand("xdotool windowactivate --sync " + Window);
  Uhr.Key("alt+F4");
  EXPECT_EQ(Uhr.WaitForExit(), 0);
}

TEST_F(UhrE2E, SigtermEndsWithExitCodeZeroAndTakesTheIconAway) {
  WaitForFirstTick();
  HideToTray();
  kill(Uhr.Pid(), SIGTERM);
  EXPECT_EQ(Uhr.WaitForExit(), 0);
  EXPECT_TRUE(TrayIcons().empty());
}

// A second start while the clock is hidden in the notification area brings
// that clock back and ends; beside a clock on the screen it opens a clock
// of its own; a hidden clock that was killed holds no start up.
TEST_F(UhrE2E, ASecondStartBringsBackTheHiddenClockAndEnds) {
  WaitForFirstTick();
  HideToTray();
  TUhrProcess second;
  EXPECT_EQ(second.WaitForExit(), 0) << "the second start did not end";
  EXPECT_TRUE(WaitFor([&] { return Mapped() && InClientList(Window); })) << "the hidden clock did not come back";
  EXPECT_TRUE(WaitFor([] { return TrayIcons().empty(); })) << "the icon stayed";
  EXPECT_TRUE(Uhr.Running());
  EXPECT_EQ(VisibleWindowsOfClass("uhr").size(), 1u);
}

TEST_F(UhrE2E, ASecondStartBesideAShownClockOpensItsOwn) {
  WaitForFirstTick();
  TUhrProcess second;
  EXPECT_FALSE(second.WaitForMainWindow().empty()) << "the second clock did not open";
  EXPECT_TRUE(second.Running());
  EXPECT_TRUE(Mapped());
}

TEST_F(UhrE2E, AKilledHiddenClockHoldsNoStartUp) {
  WaitForFirstTick();
  HideToTray();
  kill(Uhr.Pid(), SIGKILL);
  Uhr.WaitForExit();
  TUhrProcess second;
  EXPECT_FALSE(second.WaitForMainWindow().empty()) << "the start after the killed clock opened no window";
  EXPECT_TRUE(second.Running());
}

// Once started, the program uses no alarm: SIGALRM takes its default action
// (the end by the signal), not the start-up's bound with exit code 1.
TEST_F(UhrE2E, SigalrmAfterTheStartUpIsTheSignalsOwnEnd) {
  WaitForFirstTick();
  kill(Uhr.Pid(), SIGALRM);
  EXPECT_EQ(Uhr.WaitForExit(), -1) << "not ended by the signal";
}

// A termination signal while the tray's menu is open (its own loop runs)
// closes the menu and ends the run at once, in order.
class UhrSignalE2E : public UhrE2E, public ::testing::WithParamInterface<int> {};

TEST_P(UhrSignalE2E, SignalWithTheTrayMenuOpenEndsWithExitCodeZeroAndLeavesNoIcon) {
  WaitForFirstTick();
  const TRect icon = HideToTray();
  const std::optional<TWindowInfo> menu = OpenTrayMenu(icon);
  ASSERT_TRUE(menu) << "no menu on the right button";
  kill(Uhr.Pid(), GetParam());
  EXPECT_EQ(Uhr.WaitForExit(), 0);
  EXPECT_TRUE(WaitFor([] { return TrayIcons().empty(); })) << "the icon stayed";
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, UhrSignalE2E, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

} // namespace
} // namespace uhr::e2e
