/*
 * Drives the program under test from outside. TUhrProcess spawns and reaps it, while window facts,
 * clicks and screenshots come from command-line tools run through RunCommand, whose output is
 * parsed here. A look that fails yields an empty or absent value, which the conditions given to
 * WaitFor take as "not yet" and try again. WaitForMainWindow has to come before GrabClient and
 * ClickAt, since it stores the window id they use. WaitUntilPlaced belongs between them, because a
 * grab or a click made while the window still moves can miss it.
 */
#include "UhrDesktop.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace uhr::e2e {

namespace {

// The pause between two looks at the display while polling. Polling, not
// waiting for a result: each look decides whether the wait is over.
constexpr auto PollStep = 20ms;

// Makes text one shell word. Inside single quotes only the quote itself is special, so each one
// closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// The number in an xwininfo line such as "  Width: 217".
std::optional<int> Field(const std::string& text, const std::string& name) {
  // The name goes into the pattern unescaped, so it must hold no regex operators. The search
  // respects case and takes the first match in the text.
  const std::regex pattern(name + R"(:\s+(-?\d+))");
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) return std::nullopt;
  return std::stoi(match[1]);
}

// Reads a binary PPM (P6, maxval 255) as ImageMagick writes it.
TPicture ParsePpm(const std::string& data) {
  std::istringstream in(data);
  std::string magic;
  int width = 0;
  int height = 0;
  int maxValue = 0;
  in >> magic >> width >> height >> maxValue;
  // A grab that failed leaves data empty, so magic stays empty and the caller gets an empty
  // picture.
  if (magic != "P6" || width <= 0 || height <= 0 || maxValue != 255) return {};
  in.get(); // the one white-space character after the header
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  std::vector<std::uint8_t> rgb(size);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(size));
  // A cut-off image counts as none, so the pixel buffer of a parsed picture always fits its width
  // and height.
  if (static_cast<size_t>(in.gcount()) != size) return {};
  return TPicture(width, height, std::move(rgb));
}

} // namespace

TRgb TPicture::Pixel(int x, int y) const {
  // Outside the picture the answer is a colour that no real pixel has, so it equals none of them;
  // an empty picture answers this everywhere.
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return {-1, -1, -1};
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(FWidth) + static_cast<size_t>(x)) * 3;
  return {FRgb[i], FRgb[i + 1], FRgb[i + 2]};
}

TPicture TPicture::Crop(const TRect& rect) const {
  // Clipping moves the origin: a rect with Left -5 and Width 20 gives left 0 and right 15, so the
  // crop is 15 wide and its column 0 is the picture's column 0, not the rect's.
  const int left = std::max(0, rect.Left);
  const int top = std::max(0, rect.Top);
  const int right = std::min(FWidth, rect.Right());
  const int bottom = std::min(FHeight, rect.Bottom());
  if (right <= left || bottom <= top) return {};
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(right - left) * static_cast<size_t>(bottom - top) * 3);
  for (int y = top; y < bottom; ++y) {
    const size_t start = (static_cast<size_t>(y) * static_cast<size_t>(FWidth) + static_cast<size_t>(left)) * 3;
    rgb.insert(rgb.end(), FRgb.begin() + static_cast<std::ptrdiff_t>(start),
               FRgb.begin() + static_cast<std::ptrdiff_t>(start + static_cast<size_t>(right - left) * 3));
  }
  return TPicture(right - left, bottom - top, std::move(rgb));
}

void TPicture::SavePng(const std::string& path) const {
  FILE* pipe = popen(("convert ppm:- " + Quote(path)).c_str(), "w");
  if (pipe == nullptr) return;
  std::fprintf(pipe, "P6\n%d %d\n255\n", FWidth, FHeight);
  std::fwrite(FRgb.data(), 1, FRgb.size(), pipe);
  // Waits for convert to end, so the file is written by the time the method returns.
  pclose(pipe);
}

// The line runs in a shell behind timeout, so it must begin with a program. A pipeline needs its
// own sh -c, or the time limit would cover only its first command.
std::string RunCommand(const std::string& commandLine, int* exitCode) {
  std::string output;
  // No helper may hold a test up for long, whatever state the display is in.
  FILE* pipe = popen(("timeout 10 " + commandLine + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) {
    if (exitCode != nullptr) *exitCode = -1;
    return output;
  }
  char buffer[65536];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  const int status = pclose(pipe);
  // When the time runs out, timeout exits with 124, which arrives here as an ordinary non-zero
  // code.
  if (exitCode != nullptr) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (condition()) return true;
    // Checked only after a look has failed, so the condition runs at least once even with a limit
    // of zero, and once more after the last pause. A slow condition can overrun the limit.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(PollStep);
  }
}

std::optional<TWindowInfo> WindowInfo(const std::string& id) {
  int exitCode = 0;
  const std::string text = RunCommand("xwininfo -id " + Quote(id), &exitCode);
  if (exitCode != 0) return std::nullopt;
  const auto x = Field(text, "Absolute upper-left X");
  const auto y = Field(text, "Absolute upper-left Y");
  const auto width = Field(text, "Width");
  const auto height = Field(text, "Height");
  if (!x || !y || !width || !height) return std::nullopt;
  return TWindowInfo{{*x, *y, *width, *height}, text.find("IsViewable") != std::string::npos};
}

std::optional<std::vector<int>> FrameExtents(const std::string& id) {
  const std::string text = Property(id, "_NET_FRAME_EXTENTS");
  // An unset property is printed without "=" and four numbers, so a window not yet framed gives
  // nullopt.
  const std::regex pattern(R"(=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))");
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) return std::nullopt;
  return std::vector<int>{std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]), std::stoi(match[4])};
}

bool WaitUntilPlaced(const std::string& id) {
  const std::string root = RunCommand("xwininfo -root");
  const auto screenWidth = Field(root, "Width");
  const auto screenHeight = Field(root, "Height");
  if (!screenWidth || !screenHeight) return false;
  return WaitFor([&] {
    const std::optional<TWindowInfo> info = WindowInfo(id);
    const std::optional<std::vector<int>> frame = FrameExtents(id);
    if (!info || !info->Viewable || !frame) return false;
    // The outer frame is rebuilt from the client area and the extents. On a 1024 x 768 screen, a
    // 217 x 330 client with extents 5, 5, 25, 5 has a 227 x 360 frame; centred, it starts at 399,
    // 204, which puts the client at 404, 229. The tolerance of 2 absorbs the halves lost in
    // integer division.
    const int left = info->Client.Left - (*frame)[0];
    const int top = info->Client.Top - (*frame)[2];
    const int width = info->Client.Width + (*frame)[0] + (*frame)[1];
    const int height = info->Client.Height + (*frame)[2] + (*frame)[3];
    return std::abs(left + width / 2 - *screenWidth / 2) <= 2 && std::abs(top + height / 2 - *screenHeight / 2) <= 2;
  });
}

std::string Property(const std::string& id, const std::string& name) {
  return RunCommand("xprop -id " + Quote(id) + " " + Quote(name));
}

bool InClientList(const std::string& id) {
  const std::string text = RunCommand("xprop -root _NET_CLIENT_LIST");
  // xdotool gives ids in decimal and xprop prints hex, so they are compared as numbers. The id
  // must be numeric: std::stoul throws on an empty one.
  const unsigned long wanted = std::stoul(id);
  const std::regex hex(R"(0x[0-9a-fA-F]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), hex); it != std::sregex_iterator(); ++it) {
    if (std::stoul(it->str(), nullptr, 16) == wanted) return true;
  }
  return false;
}

std::vector<TRect> TrayIcons() {
  // Every window listed below IceWM's "SystemTray" line and indented deeper
  // lies inside the tray; an icon is one of the program's class there.
  std::istringstream lines(RunCommand("xwininfo -root -tree"));
  // In "24x24+3+2  +900+740" the first offsets are relative to the parent and the last pair is
  // absolute. Only the size and the absolute pair are captured.
  const std::regex geometry(R"((\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))");
  const auto indentOf = [](const std::string& line) { return line.find_first_not_of(' '); };
  std::vector<TRect> icons;
  std::string line;
  size_t trayIndent = std::string::npos;
  while (std::getline(lines, line)) {
    if (line.find("\"SystemTray\"") != std::string::npos) {
      trayIndent = indentOf(line);
      continue;
    }
    if (trayIndent == std::string::npos || line.find_first_not_of(' ') == std::string::npos) continue;
    // A line indented no deeper than the tray's is a sibling or an ancestor's sibling, so the
    // tray's subtree has ended.
    if (indentOf(line) <= trayIndent) {
      trayIndent = std::string::npos;
      continue;
    }
    std::smatch match;
    if (line.find("(\"uhr\" \"uhr\")") != std::string::npos && std::regex_search(line, match, geometry)) {
      icons.push_back({std::stoi(match[3]), std::stoi(match[4]), std::stoi(match[1]), std::stoi(match[2])});
    }
  }
  return icons;
}

std::vector<std::string> VisibleWindowsOfClass(const std::string& windowClass) {
  std::istringstream lines(RunCommand("xdotool search --onlyvisible --class " + Quote(windowClass)));
  std::vector<std::string> ids;
  std::string id;
  while (lines >> id) ids.push_back(id);
  return ids;
}

TPicture GrabScreen() { return ParsePpm(RunCommand("import -window root -depth 8 ppm:-")); }

// ---- TUhrProcess ----

TUhrProcess::TUhrProcess() {
  const char* path = UHR_EXECUTABLE;
  char* const argv[] = {const_cast<char*>(path), nullptr};
  // posix_spawn returns the error itself. On failure FPid goes back to -1, which the other methods
  // test before using it: kill with -1 would signal every process it may reach.
  if (posix_spawn(&FPid, path, nullptr, nullptr, argv, environ) != 0) {
    FPid = -1;
    ADD_FAILURE() << "cannot start " << path;
  }
}

TUhrProcess::~TUhrProcess() {
  // A stored exit code means the process is already reaped and its pid may belong to another one,
  // so it must not be signalled.
  if (FPid > 0 && !FExitCode) {
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
  }
}

bool TUhrProcess::Running() {
  if (FPid <= 0 || FExitCode) return false;
  int status = 0;
  const pid_t result = waitpid(FPid, &status, WNOHANG);
  if (result == FPid) {
    // waitpid reports an end only once, so the code is kept here for WaitForExit and the
    // destructor.
    FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return result == 0;
}

std::optional<int> TUhrProcess::WaitForExit(std::chrono::milliseconds limit) {
  WaitFor([this] { return !Running(); }, limit);
  return FExitCode;
}

std::string TUhrProcess::WaitForMainWindow() {
  // With --all, pid and name must both match. The wait also stops when the program has ended, so a
  // crash at start does not use up the whole limit.
  const std::string search = "xdotool search --all --onlyvisible --pid " + std::to_string(FPid) + " --name '^Uhr$'";
  WaitFor([&] {
    std::istringstream ids(RunCommand(search));
    ids >> FMainWindow;
    return !FMainWindow.empty() || !Running();
  });
  return FMainWindow;
}

TPicture TUhrProcess::GrabClient() const {
  const std::optional<TWindowInfo> info = WindowInfo(FMainWindow);
  if (!info) return {};
  // The crop comes from the screen, so whatever covers the window is in the picture too.
  return GrabScreen().Crop(info->Client);
}

void TUhrProcess::ClickAt(int x, int y, int button) const {
  RunCommand("xdotool mousemove --sync --window " + Quote(FMainWindow) + " " + std::to_string(x) + " " +
             std::to_string(y) + " click " + std::to_string(button));
}

void TUhrProcess::Key(const std::string& key) { RunCommand("xdotool key " + Quote(key)); }

std::optional<TWindowInfo> WaitForMenu(const std::string& mainWindow) {
  std::optional<TWindowInfo> menu;
  WaitFor([&] {
    for (const std::string& id : VisibleWindowsOfClass("uhr")) {
      if (id == mainWindow) continue;
      const std::optional<TWindowInfo> info = WindowInfo(id);
      // The size bounds pass over windows of the same class that are too small or too tall for the
      // menu.
      if (info && info->Viewable && info->Client.Width > 40 && info->Client.Height > 20 && info->Client.Height < 200)
        menu = info;
    }
    return menu.has_value();
  });
  return menu;
}

std::optional<TWindowInfo> OpenTrayMenu(const TRect& icon, const std::string& mainWindow) {
  RunCommand("xdotool mousemove --sync " + std::to_string(icon.Left + icon.Width / 2) + " " +
             std::to_string(icon.Top + icon.Height / 2) + " mousedown 3");
  std::optional<TWindowInfo> menu = WaitForMenu(mainWindow);
  // The button is held while the menu is awaited and released even if none came, or it would stay
  // pressed for later input.
  RunCommand("xdotool mouseup 3");
  return menu;
}

void ChooseMenuItem(const TWindowInfo& menu, int item) {
  const int x = menu.Client.Left + menu.Client.Width / 2;
  // Aims at the middle of one of two equal halves: at height 48, item 0 is clicked 12 below the
  // top and item 1 at 36.
  const int y = menu.Client.Top + menu.Client.Height * (2 * item + 1) / 4;
  RunCommand("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

} // namespace uhr::e2e
