// Screen metrics, system colours and the cursor position, from Qt.
//
// Qt's high-DPI scaling is off for the process, so Qt's screen geometry and
// cursor position are in device pixels, as the original platform gives them.
// Qt's global coordinates start at the top-left corner of the whole desktop;
// the primary display can stand anywhere in it (with X11 RandR, to the right
// of another one as well), so every position that leaves or enters this part
// is moved by the primary display's corner.

#include "platform/win32/user/Metrics.h"
#include "platform/win32/user/Colors.h"
#include "platform/win32/user/Cursor.h"
#include "platform/win32/user/testing/UserSeams.h"

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QPalette>
#include <QScreen>

#include <optional>

namespace win32 {

namespace {

struct TMetricsState {
  std::optional<TScreenLayout> Layout;
  std::optional<POINT> Cursor;
};

// The whole state of metrics and cursor: the overrides; nothing outside this
// file reaches it.
TMetricsState& State() {
  static TMetricsState state;
  return state;
}

RECT RectOf(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// The primary screen and the virtual screen, or nothing without a display.
std::optional<TScreenLayout> CurrentLayout() {
  if (State().Layout) {
    return State().Layout;
  }
  const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
  if (!screen) {
    return std::nullopt;
  }
  return TScreenLayout{RectOf(screen->geometry()), RectOf(screen->virtualGeometry())};
}

COLORREF ColorRefOf(const QColor& c) {
  return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}

QColor Mix(const QColor& a, const QColor& b) {
  return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

// The desktop position of the primary display's top-left corner: the origin
// of screen coordinates. (0, 0) without a display.
POINT PrimaryOrigin() {
  const std::optional<TScreenLayout> layout = CurrentLayout();
  return layout ? POINT{layout->Primary.left, layout->Primary.top} : POINT{0, 0};
}

} // namespace

int GetSystemMetrics(int index) {
  const std::optional<TScreenLayout> layout = CurrentLayout();
  if (!layout) {
    return 0;
  }
  switch (index) {
  case SM_CXSCREEN:
    return layout->Primary.right - layout->Primary.left;
  case SM_CYSCREEN:
    return layout->Primary.bottom - layout->Primary.top;
  case SM_XVIRTUALSCREEN:
    return layout->Virtual.left - layout->Primary.left;
  case SM_YVIRTUALSCREEN:
    return layout->Virtual.top - layout->Primary.top;
  case SM_CXVIRTUALSCREEN:
    return layout->Virtual.right - layout->Virtual.left;
  case SM_CYVIRTUALSCREEN:
    return layout->Virtual.bottom - layout->Virtual.top;
  default:
    return 0;
  }
}

POINT ScreenToDesktop(POINT point) {
  const POINT origin = PrimaryOrigin();
  return POINT{point.x + origin.x, point.y + origin.y};
}

POINT DesktopToScreen(POINT point) {
  const POINT origin = PrimaryOrigin();
  return POINT{point.x - origin.x, point.y - origin.y};
}

void SetScreenLayoutOverride(std::optional<TScreenLayout> layout) { State().Layout = layout; }

// The system colours come from the application's palette (the style's, with
// the desktop theme's changes), so that the window matches the desktop:
//
//   index  system colour           palette colour
//   2      active caption          Active Highlight
//   3      inactive caption        Disabled Highlight; where that is the same
//                                  as the active one, the half-way mix of
//                                  Active Highlight and Active Window
//   8      window text             Active WindowText
//   9      caption text            Active HighlightedText
//   15     button face             Active Button
//   16     button shadow           Active Dark
//   20     button highlight        Active Light
//
// Captions are drawn in highlight colours, as title bars are the selection
// colour of a desktop; the inactive caption differs from the active one, so a
// gradient from one to the other stays visible (under Fusion: blue to grey,
// close to the classic title bars).
COLORREF GetSysColor(int index) {
  if (!qApp) {
    return 0;
  }
  const QPalette palette = QApplication::palette();
  switch (index) {
  case COLOR_ACTIVECAPTION:
    return ColorRefOf(palette.color(QPalette::Active, QPalette::Highlight));
  case COLOR_INACTIVECAPTION: {
    const QColor active = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor disabled = palette.color(QPalette::Disabled, QPalette::Highlight);
    return ColorRefOf(disabled != active ? disabled : Mix(active, palette.color(QPalette::Active, QPalette::Window)));
  }
  case COLOR_WINDOWTEXT:
    return ColorRefOf(palette.color(QPalette::Active, QPalette::WindowText));
  case COLOR_CAPTIONTEXT:
    return ColorRefOf(palette.color(QPalette::Active, QPalette::HighlightedText));
  case COLOR_BTNFACE:
    return ColorRefOf(palette.color(QPalette::Active, QPalette::Button));
  case COLOR_BTNSHADOW:
    return ColorRefOf(palette.color(QPalette::Active, QPalette::Dark));
  case COLOR_BTNHIGHLIGHT:
    return ColorRefOf(palette.color(QPalette::Active, QPalette::Light));
  default:
    return 0;
  }
}

BOOL GetCursorPos(POINT* point) {
  if (!point) {
    return FALSE;
  }
  // While a tray callback is handled: the point of the click.
  if (const std::optional<POINT>& dispatched = detail::DispatchCursor()) {
    *point = *dispatched;
    return TRUE;
  }
  if (const std::optional<POINT>& cursor = State().Cursor) {
    *point = DesktopToScreen(*cursor);
    return TRUE;
  }
  if (!qGuiApp) {
    return FALSE;
  }
  const QPoint position = QCursor::pos();
  *point = DesktopToScreen(POINT{position.x(), position.y()});
  return TRUE;
}

void SetCursorPosOverride(std::optional<POINT> point) { State().Cursor = point; }

std::optional<POINT>& detail::DispatchCursor() {
  static std::optional<POINT> cursor;
  return cursor;
}

} // namespace win32
