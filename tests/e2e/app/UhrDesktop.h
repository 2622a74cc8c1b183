#pragma once

// Driving the real program on an X display: starting build/uhr, finding its
// windows, pressing its buttons with xdotool, reading its pixels with
// ImageMagick's import, and waiting for it to end. Every wait polls with a
// deadline; nothing waits a fixed time for a result.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace uhr::e2e {

using namespace std::chrono_literals;

// How long any one wait may take before the test fails; generous, since many
// displays run side by side under ctest -j.
inline constexpr std::chrono::milliseconds WaitLimit = 20s;

struct TRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
};

struct TRgb {
  int R = 0;
  int G = 0;
  int B = 0;
  bool operator==(const TRgb&) const = default;
  int Sum() const { return R + G + B; }
};

// An image read from the X server.
class TPicture {
public:
  TPicture() = default;
  TPicture(int width, int height, std::vector<std::uint8_t> rgb)
      : FWidth(width), FHeight(height), FRgb(std::move(rgb)) {}

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0; }
  TRgb Pixel(int x, int y) const;
  // The part within rect, as a picture of its own (clipped to the image).
  TPicture Crop(const TRect& rect) const;
  bool operator==(const TPicture& other) const = default;
  // Saves the picture as PNG (through ImageMagick's convert).
  void SavePng(const std::string& path) const;

private:
  int FWidth = 0;
  int FHeight = 0;
  std::vector<std::uint8_t> FRgb;
};

// Runs a command (a program and its arguments, quoted for the shell) to its
// end, ten seconds at most, and returns what it wrote to its standard
// output; exitCode receives its exit code.
std::string RunCommand(const std::string& commandLine, int* exitCode = nullptr);

// Polls condition until it holds or the limit has passed; returns whether it
// held.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = WaitLimit);

// What the window tree says about a window.
struct TWindowInfo {
  TRect Client; // the client area, in root coordinates
  bool Viewable = false;
};
std::optional<TWindowInfo> WindowInfo(const std::string& id);
// _NET_FRAME_EXTENTS (left, right, top, bottom) that the window manager set.
std::optional<std::vector<int>> FrameExtents(const std::string& id);
// Waits until the window stands where the program puts a new window on a
// window manager that frames it: framed (_NET_FRAME_EXTENTS), and with its
// frame in the middle of the screen. The program places the window again
// once the frame is known, so a click before then may land where the window
// no longer is. False when it does not come to stand there.
bool WaitUntilPlaced(const std::string& id);
// The text of one property, as xprop prints it ("" when unset).
std::string Property(const std::string& id, const std::string& name);
// Whether the window manager lists the window among its clients (its
// task-bar entry).
bool InClientList(const std::string& id);
// The screen rectangles of the icons that IceWM's notification area holds.
std::vector<TRect> TrayIcons();
// Visible top-level windows of the program's class "uhr".
std::vector<std::string> VisibleWindowsOfClass(const std::string& windowClass);

// The program's popup menu: a visible window of its class other than the
// main window, of a menu's size. Waits for it.
std::optional<TWindowInfo> WaitForMenu(const std::string& mainWindow);
// Presses the right button on a tray icon and waits for the menu.
std::optional<TWindowInfo> OpenTrayMenu(const TRect& icon, const std::string& mainWindow);
// Clicks the item'th item (from 0) of an open two-item menu ("Anzeigen",
// "Beenden").
void ChooseMenuItem(const TWindowInfo& menu, int item);

// The whole screen.
TPicture GrabScreen();

// The program under test, started as its own process.
class TUhrProcess {
public:
  // Starts build/uhr with the environment of the test.
  TUhrProcess();
  // Ends the program if it still runs (SIGKILL), and reaps it.
  ~TUhrProcess();
  TUhrProcess(const TUhrProcess&) = delete;
  TUhrProcess& operator=(const TUhrProcess&) = delete;

  pid_t Pid() const { return FPid; }
  // Waits for the program's end; its exit code (-1 for a signal), or
  // nothing when it still runs at the limit.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit = WaitLimit);
  bool Running();

  // Waits for the main window "Uhr" to be shown and returns its id.
  std::string WaitForMainWindow();
  const std::string& MainWindow() const { return FMainWindow; }

  // The client area as it is on screen.
  TPicture GrabClient() const;

  // Clicks with button at (x, y) of the main window's client area.
  void ClickAt(int x, int y, int button = 1) const;
  // Presses a key on the window that has the focus.
  static void Key(const std::string& key);

private:
  pid_t FPid = -1;
  std::optional<int> FExitCode;
  std::string FMainWindow;
};

} // namespace uhr::e2e
