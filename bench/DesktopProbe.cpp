// Start-up as the user sees it, measured from the outside on an X display:
// the time from exec to the program's window being mapped, and to the first
// text pixels in the rows of the time line (120 x 16 pixels of the client
// area from the line's corner, app/UnMainLines.h).
//
//   uhr_desktop_probe TITLE PROGRAM [ARGS...]
//
// Starts PROGRAM, polls the window tree every millisecond for a viewable
// window titled TITLE whose _NET_WM_PID is the program's, then polls that
// window's pixels for dark ones; prints "map_ms line_ms" and ends the
// program with SIGTERM. Fails after 20 seconds without either.

#include "app/UnMainLines.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

Display* GDisplay = nullptr;
Atom GPidAtom;
Atom GNameAtom;
Atom GUtf8;

long WindowPid(Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(GDisplay, w, GPidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    if (count == 1 && format == 32) pid = *reinterpret_cast<long*>(data);
    XFree(data);
  }
  return pid;
}

std::string WindowTitle(Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(GDisplay, w, GNameAtom, 0, 256, False, GUtf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return title;
}

// The viewable window of pid titled title, searched four levels deep (a
// window manager's frames and their containers hold the clients); 0 when
// there is none yet.
Window FindWindow(Window parent, pid_t pid, const std::string& title, int depth) {
  Window root, parentOut, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(GDisplay, parent, &root, &parentOut, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    if (WindowPid(children[i]) == pid && WindowTitle(children[i]) == title) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(GDisplay, children[i], &attributes) && attributes.map_state == IsViewable)
        found = children[i];
    } else if (depth > 1) {
      found = FindWindow(children[i], pid, title, depth - 1);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Whether the time line's rows hold text: painted with a light background
// (at least half the pixels; a window that is not painted yet is black) and
// at least ten dark text pixels on it.
bool LineDrawn(Window w) {
  XImage* image = XGetImage(GDisplay, w, TextLineLeft, TimeLineTop, 120, 16, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  int dark = 0, light = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 120; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const int sum = static_cast<int>((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF));
      if (sum < 300) ++dark;
      if (sum > 600) ++light;
    }
  }
  XDestroyImage(image);
  return light >= 120 * 16 / 2 && dark >= 10;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: uhr_desktop_probe TITLE PROGRAM [ARGS...]\n");
    return 2;
  }
  GDisplay = XOpenDisplay(nullptr);
  if (GDisplay == nullptr) {
    std::fprintf(stderr, "uhr_desktop_probe: no display\n");
    return 1;
  }
  // Windows come and go while the tree is read.
  XSetErrorHandler(IgnoreErrors);
  GPidAtom = XInternAtom(GDisplay, "_NET_WM_PID", False);
  GNameAtom = XInternAtom(GDisplay, "_NET_WM_NAME", False);
  GUtf8 = XInternAtom(GDisplay, "UTF8_STRING", False);
  const std::string title = argv[1];

  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  const auto deadline = start + std::chrono::seconds(20);
  Window window = 0;
  double mapMs = -1, lineMs = -1;
  while (Clock::now() < deadline && lineMs < 0) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::fprintf(stderr, "uhr_desktop_probe: %s ended at start-up\n", argv[2]);
      return 1;
    }
    if (window == 0) {
      window = FindWindow(DefaultRootWindow(GDisplay), pid, title, 4);
      if (window != 0) mapMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    if (window != 0 && LineDrawn(window)) {
      lineMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    if (lineMs < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, SIGTERM);
  int status;
  waitpid(pid, &status, 0);
  XCloseDisplay(GDisplay);
  if (lineMs < 0) {
    std::fprintf(stderr, "uhr_desktop_probe: no %s within 20 s\n", window == 0 ? "window" : "time line");
    return 1;
  }
  std::printf("%.1f %.1f\n", mapMs, lineMs);
  return 0;
}
