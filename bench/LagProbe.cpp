// How late a clock's window shows each new second, measured from the outside
// on an X display: the X server reports every drawing into the window (the
// DAMAGE extension); after each one that touches the watched rectangle the
// probe reads the rectangle's pixels, and when they differ from the last
// ones it writes down the wall clock's milliseconds into the current second
// at that moment. A clock that shows seconds changes once a second, so that
// figure is how late it showed the second that had just begun.
//
//   uhr_lag_probe WINDOW X Y WIDTH HEIGHT SECONDS
//
// WINDOW is a window id (decimal or 0x hex); X, Y, WIDTH, HEIGHT the
// rectangle in its client pixels (WIDTH 0: the whole window). Prints one
// line per change, "lag_ms" with three decimals, for SECONDS seconds.
// Exit code 1 when the display, the extension or the window is missing.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool GWindowGone = false;

int OnXError(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch) {
    GWindowGone = true;
  }
  return 0;
}

double WallMsIntoSecond() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_nsec / 1e6;
}

double SteadySeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

// The rectangle's pixels, or nothing when the window cannot be read.
std::vector<unsigned long> Pixels(Display* display, Window window, int x, int y, int width, int height) {
  std::vector<unsigned long> pixels;
  XImage* image =
      XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) pixels.push_back(XGetPixel(image, column, row));
  }
  XDestroyImage(image);
  return pixels;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: uhr_lag_probe WINDOW X Y WIDTH HEIGHT SECONDS\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  int x = std::atoi(argv[2]);
  int y = std::atoi(argv[3]);
  int width = std::atoi(argv[4]);
  int height = std::atoi(argv[5]);
  const double seconds = std::atof(argv[6]);

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "uhr_lag_probe: no display\n");
    return 1;
  }
  XSetErrorHandler(OnXError);
  int damageEvent = 0;
  int damageError = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
    std::fprintf(stderr, "uhr_lag_probe: the display has no DAMAGE extension\n");
    return 1;
  }
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) {
    std::fprintf(stderr, "uhr_lag_probe: no window %s\n", argv[1]);
    return 1;
  }
  if (width <= 0) {
    x = 0;
    y = 0;
    width = attributes.width;
    height = attributes.height;
  }
  // Every drawing is reported with its rectangle, so none needs to be
  // acknowledged before the next is reported.
  const Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
  XSync(display, False);
  std::vector<unsigned long> last = Pixels(display, window, x, y, width, height);

  const double end = SteadySeconds() + seconds;
  const int fd = ConnectionNumber(display);
  while (!GWindowGone) {
    if (XPending(display) == 0) {
      const double left = end - SteadySeconds();
      if (left <= 0) break;
      pollfd wait{fd, POLLIN, 0};
      poll(&wait, 1, static_cast<int>(left * 1000) + 1);
      if (XPending(display) == 0) continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != damageEvent + XDamageNotify) continue;
    const double lag = WallMsIntoSecond();
    const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
    const XRectangle& area = notify.area;
    if (area.x >= x + width || area.y >= y + height || area.x + area.width <= x || area.y + area.height <= y) {
      continue;
    }
    // Drawings come in bursts (a line is cleared and then written); the
    // pixels are read once the burst has been taken in.
    while (XPending(display) > 0) {
      XEvent next;
      XPeekEvent(display, &next);
      if (next.type != damageEvent + XDamageNotify) break;
      XNextEvent(display, &next);
    }
    std::vector<unsigned long> now = Pixels(display, window, x, y, width, height);
    if (!now.empty() && now != last) {
      std::printf("%.3f\n", lag);
      std::fflush(stdout);
      last = std::move(now);
    }
  }
  if (!GWindowGone) XDamageDestroy(display, damage);
  XCloseDisplay(display);
  return 0;
}
