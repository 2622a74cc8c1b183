// The date and time lines on a real X display (tools/with-xvfb: Xvfb with
// IceWM, which composites nothing): there at once after an uncover and a
// restore, and in their places and as sharp as the labels at every pixel
// density and device pixel ratio; the tray icon at a ratio takes the
// rendering of its device size. A test given UHR_E2E_SHOTS leaves its
// screenshots there, named by density and ratio.

#include "LayoutPlaces.h"
#include "UhrDesktop.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <spawn.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace uhr::e2e {
namespace {

const TRect HeaderToday = ControlPlace("LMDFillDateTime");
const TRect Bevel1 = ControlPlace("Bevel1");
const TRect StopTime1 = ControlPlace("lbStopTime1");

// How far a pixel is from the background on the way to the text colour:
// 0 background, 1 text.
double Coverage(TRgb pixel, TRgb background, TRgb text) {
  const auto distance = [](TRgb a, TRgb b) {
    return std::sqrt(double((a.R - b.R) * (a.R - b.R) + (a.G - b.G) * (a.G - b.G) + (a.B - b.B) * (a.B - b.B)));
  };
  return std::min(1.0, distance(pixel, background) / std::max(1.0, distance(text, background)));
}

// The ink of a text in part of a picture: its bounding box and the share of
// its pixels that are half-tones (neither background nor text colour).
struct TInk {
  TRect Box;
  int Pixels = 0;
  double HalfToneShare = 0;
  bool Empty() const { return Pixels == 0; }
};

TInk InkOf(const TPicture& picture, const TRect& area, TRgb background, TRgb text) {
  TInk ink;
  int halfTones = 0;
  int left = area.Right(), top = area.Bottom(), right = area.Left - 1, bottom = area.Top - 1;
  for (int y = std::max(0, area.Top); y < std::min(picture.Height(), area.Bottom()); ++y) {
    for (int x = std::max(0, area.Left); x < std::min(picture.Width(), area.Right()); ++x) {
      const double c = Coverage(picture.Pixel(x, y), background, text);
      if (c < 0.15) continue;
      ++ink.Pixels;
      if (c < 0.85) ++halfTones;
      left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
    }
  }
  if (ink.Pixels > 0) {
    ink.Box = {left, top, right - left + 1, bottom - top + 1};
    ink.HalfToneShare = double(halfTones) / ink.Pixels;
  }
  return ink;
}

// The date line, the time line and the first stopwatch reading of a client
// area whose size is scale times the layout's.
struct TLines {
  TInk Date;
  TInk Time;
  TInk Reading;
  int BarBottom = 0;
  int LineBelow = 0;
};

TLines LinesOf(const TPicture& client, double scale) {
  const auto scaled = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
  TLines lines;
  lines.BarBottom = scaled(HeaderToday.Bottom());
  lines.LineBelow = scaled(Bevel1.Bottom() - 2);
  const TRgb background = client.Pixel(scaled(3), scaled(40));
  const int middle = scaled(52);
  lines.Date = InkOf(client, {0, lines.BarBottom, client.Width(), middle - lines.BarBottom}, background, {0, 0, 0});
  lines.Time = InkOf(client, {0, middle, client.Width(), lines.LineBelow - middle}, background, {0, 0, 0});
  const TRect reading{scaled(StopTime1.Left), scaled(StopTime1.Top), scaled(StopTime1.Width), scaled(StopTime1.Height)};
  lines.Reading = InkOf(client, reading, background, {0, 0, 128});
  return lines;
}

class NeverBlankE2E : public ::testing::Test {
protected:
  void SetUp() override {
    Window = Uhr.WaitForMainWindow();
    ASSERT_FALSE(Window.empty());
    ASSERT_TRUE(WaitUntilPlaced(Window)) << "the window did not come to stand framed in the middle of the screen";
    ASSERT_TRUE(WaitFor([&] {
      Shown = Uhr.GrabClient();
      const TLines lines = LinesOf(Shown, 1.0);
      return !lines.Date.Empty() && !lines.Time.Empty();
    })) << "no date and time lines";
  }

  // Whether the window's controls show in client as they did: the header
  // bars and the corner of the window.
  bool ControlsShow(const TPicture& client) const {
    if (client.Width() != Shown.Width() || client.Height() != Shown.Height()) return false;
    for (const TRect& place : {HeaderToday, ControlPlace("LMDFillStopWatch")})
      if (!(client.Crop(place) == Shown.Crop(place))) return false;
    return client.Pixel(2, 2) == Shown.Pixel(2, 2);
  }

  bool Viewable() const {
    const std::optional<TWindowInfo> info = WindowInfo(Window);
    return info && info->Viewable;
  }

  // The client area the first time it shows its controls again: whatever
  // the lines are then, they are what was there as soon as the window was.
  TPicture FirstPictureBack() const {
    TPicture client;
    WaitFor([&] { return ControlsShow(client = Uhr.GrabClient()); });
    return client;
  }

  TUhrProcess Uhr;
  std::string Window;
  TPicture Shown;
};

TEST_F(NeverBlankE2E, TheLinesAreThereRightAfterEachOfTwentyUncovers) {
  int blank = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    // A window over the whole screen, then gone.
    pid_t cover = -1;
    char* const argv[] = {const_cast<char*>("xlogo"), const_cast<char*>("-geometry"), const_cast<char*>("1024x768+0+0"),
                          nullptr};
    ASSERT_EQ(posix_spawnp(&cover, "xlogo", nullptr, nullptr, argv, environ), 0) << "xlogo (x11-apps) is missing";
    const std::string search = "xdotool search --onlyvisible --class xlogo";
    ASSERT_TRUE(WaitFor([&] { return !RunCommand(search).empty(); })) << "the cover did not appear";
    ASSERT_TRUE(WaitFor([&] { return !ControlsShow(Uhr.GrabClient()); })) << "the cover does not cover";
    kill(cover, SIGTERM);
    waitpid(cover, nullptr, 0);
    const TLines lines = LinesOf(FirstPictureBack(), 1.0);
    if (lines.Date.Empty() || lines.Time.Empty()) ++blank;
  }
  std::printf("measured: %d of 20 uncovers blank right after\n", blank);
  EXPECT_EQ(blank, 0);
}

TEST_F(NeverBlankE2E, TheLinesAreThereRightAfterEachOfTwentyRestores) {
  int blank = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    RunCommand("xdotool windowminimize --sync " + Window);
    ASSERT_TRUE(WaitFor([&] { return !Viewable(); })) << "not minimised";
    RunCommand("xdotool windowactivate " + Window);
    ASSERT_TRUE(WaitFor([&] { return Viewable(); })) << "not restored";
    const TLines lines = LinesOf(FirstPictureBack(), 1.0);
    if (lines.Date.Empty() || lines.Time.Empty()) ++blank;
  }
  std::printf("measured: %d of 20 restores blank right after\n", blank);
  EXPECT_EQ(blank, 0);
}

// One run of the program at a font density (Xft.dpi) and a device pixel
// ratio (QT_SCALE_FACTOR, unset for 1): its client area once both lines
// stand, and the scale of its layout.
struct TShot {
  TPicture Client;
  double Scale = 1;
  TLines Lines;
};

TShot ShotAt(int dpi, double ratio) {
  RunCommand("sh -c " + std::string("'echo Xft.dpi: ") + std::to_string(dpi) + " | xrdb -merge'");
  if (ratio != 1)
    setenv("QT_SCALE_FACTOR", std::to_string(ratio).c_str(), 1);
  else
    unsetenv("QT_SCALE_FACTOR");
  TShot shot;
  TUhrProcess uhr;
  unsetenv("QT_SCALE_FACTOR");
  if (uhr.WaitForMainWindow().empty()) {
    ADD_FAILURE() << "no window at " << dpi << " dpi and ratio " << ratio;
    return shot;
  }
  // The client area is taken from the screen where the window stands: not
  // before the program has placed it with its frame.
  if (!WaitUntilPlaced(uhr.MainWindow())) {
    ADD_FAILURE() << "the window did not come to stand framed in the middle at " << dpi << " dpi and ratio " << ratio;
    return shot;
  }
  WaitFor([&] {
    shot.Client = uhr.GrabClient();
    shot.Scale = shot.Client.Width() / 217.0;
    shot.Lines = LinesOf(shot.Client, shot.Scale);
    return !shot.Lines.Date.Empty() && !shot.Lines.Time.Empty() && !shot.Lines.Reading.Empty();
  });
  if (const char* folder = std::getenv("UHR_E2E_SHOTS")) {
    char name[64];
    std::snprintf(name, sizeof name, "/lines-%ddpi-ratio%.3g.png", dpi, ratio);
    shot.Client.SavePng(folder + std::string(name));
  }
  const TLines& l = shot.Lines;
  std::printf(
      "measured at %d dpi, ratio %.3g: client %d x %d; date ink %d,%d %dx%d; time ink %d,%d %dx%d; bar ends at "
      "%d, etched line at %d; half-tones: lines %.2f, reading %.2f\n",
      dpi, ratio, shot.Client.Width(), shot.Client.Height(), l.Date.Box.Left, l.Date.Box.Top, l.Date.Box.Width,
      l.Date.Box.Height, l.Time.Box.Left, l.Time.Box.Top, l.Time.Box.Width, l.Time.Box.Height, l.BarBottom, l.LineBelow,
      (l.Date.HalfToneShare * l.Date.Pixels + l.Time.HalfToneShare * l.Time.Pixels) / (l.Date.Pixels + l.Time.Pixels),
      l.Reading.HalfToneShare);
  return shot;
}

// Where the lines stand, in 96-dpi pixels of the layout.
void ExpectLinesInPlace(const TShot& shot, const TShot& at96) {
  const TLines& l = shot.Lines;
  const TLines& base = at96.Lines;
  const double s = shot.Scale;
  // Below the bar with the same room, scaled. The places scale by the
  // density, the layout by the measured height of its font (at 192 dpi by
  // 25 / 13 rather than 2), and the font's ascent rounds differently at each
  // size: some rows more or less, never under the bar.
  EXPECT_NEAR((l.Date.Box.Top - l.BarBottom) / s, base.Date.Box.Top - base.BarBottom, 3.5);
  EXPECT_GT(l.Date.Box.Top, l.BarBottom);
  // Apart from each other, as far as at 96.
  EXPECT_NEAR((l.Time.Box.Top - l.Date.Box.Bottom()) / s, base.Time.Box.Top - base.Date.Box.Bottom(), 2.5);
  // Starting where they start at 96, and inside the window above the line.
  EXPECT_NEAR(l.Date.Box.Left / s, base.Date.Box.Left, 1.5);
  EXPECT_LT(l.Date.Box.Right(), shot.Client.Width());
  EXPECT_LT(l.Time.Box.Bottom(), l.LineBelow);
}

TEST(PixelDensityE2E, TheLinesStandInTheirPlacesAtEveryFontDensity) {
  const TShot at96 = ShotAt(96, 1);
  ASSERT_EQ(at96.Client.Width(), 217);
  for (int dpi : {120, 144, 192}) {
    SCOPED_TRACE(::testing::Message() << dpi << " dpi");
    const TShot shot = ShotAt(dpi, 1);
    ASSERT_FALSE(shot.Lines.Date.Empty());
    ExpectLinesInPlace(shot, at96);
  }
}

TEST(PixelDensityE2E, AtADevicePixelRatioTheLinesAreDrawnAtDevicePixelsAsSharpAsTheLabels) {
  const TShot at1 = ShotAt(96, 1);
  for (double ratio : {1.25, 1.5, 2.0}) {
    SCOPED_TRACE(::testing::Message() << "ratio " << ratio);
    const TShot shot = ShotAt(96, ratio);
    EXPECT_NEAR(shot.Scale, ratio, 0.01);
    ExpectLinesInPlace(shot, at1);
    // Drawn at device pixels, the glyphs' edges take fewer half-tones in
    // proportion, as a label's do; enlarged from one pixel, they would keep
    // the share they have at 1.
    const double lines = shot.Lines.Time.HalfToneShare;
    const double label = shot.Lines.Reading.HalfToneShare;
    if (ratio == 2.0) {
      EXPECT_LT(lines, 0.8 * at1.Lines.Time.HalfToneShare);
    }
    EXPECT_LT(lines, label + 0.15);
  }
}

TEST(PixelDensityE2E, AFontDensityAndARatioForTheSameScaleMakeTheWindowThatSizeNotTwiceIt) {
  const TShot shot = ShotAt(192, 2);
  EXPECT_EQ(shot.Client.Width(), 2 * 217);
  EXPECT_EQ(shot.Client.Height(), 2 * 330);
}

// The icon's rendering of a size, as RGBA bytes.
std::string IconRendering(int size) {
  return RunCommand("convert " + std::string(UHR_ICON_DIR) + "/uhr-" + std::to_string(size) + ".png -depth 8 rgba:-");
}

TEST(IconE2E, AtARatioOfTwoTheTrayIconIsTheRenderingOfItsDeviceSize) {
  setenv("QT_SCALE_FACTOR", "2", 1);
  TUhrProcess uhr;
  unsetenv("QT_SCALE_FACTOR");
  ASSERT_FALSE(uhr.WaitForMainWindow().empty());
  ASSERT_TRUE(WaitUntilPlaced(uhr.MainWindow())) << "the window did not come to stand framed in the middle";
  const TPoint hide = Centre("ButtonHide");
  uhr.ClickAt(2 * hide.X, 2 * hide.Y);
  std::vector<TRect> icons;
  ASSERT_TRUE(WaitFor([&] { return (icons = TrayIcons()).size() == 1; })) << "no icon in the tray";
  // IceWM gives the icon 24 device pixels: the 24-pixel rendering, not a
  // smaller one enlarged. Where the rendering is opaque, the screen shows it
  // as it is.
  ASSERT_EQ(icons[0].Width, 24);
  const std::string rendering = IconRendering(24);
  ASSERT_EQ(rendering.size(), 24u * 24u * 4u);
  int opaque = 0;
  int differing = 0;
  WaitFor([&] {
    const TPicture icon = GrabScreen().Crop(icons[0]);
    opaque = differing = 0;
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 24; ++x) {
        const auto* p = reinterpret_cast<const unsigned char*>(rendering.data()) + 4 * (24 * y + x);
        if (p[3] != 255) continue;
        ++opaque;
        const TRgb shown = icon.Pixel(x, y);
        if (std::abs(shown.R - p[0]) + std::abs(shown.G - p[1]) + std::abs(shown.B - p[2]) > 6) ++differing;
      }
    }
    return differing == 0;
  });
  EXPECT_GT(opaque, 100);
  EXPECT_EQ(differing, 0) << "of " << opaque << " opaque pixels";
}

} // namespace
} // namespace uhr::e2e
