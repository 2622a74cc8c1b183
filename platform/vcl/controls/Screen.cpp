#include "platform/vcl/controls/Screen.h"

#include "platform/win32/user/User.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace vcl {

int TScreen::PixelsPerInch() const {
  QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
                        ? QGuiApplication::primaryScreen()
                        : nullptr;
  if (screen == nullptr) {
    return 96;
  }
  return static_cast<int>(std::lround(screen->logicalDotsPerInch()));
}

int TScreen::Width() const { return win32::GetSystemMetrics(win32::SM_CXSCREEN); }
int TScreen::Height() const { return win32::GetSystemMetrics(win32::SM_CYSCREEN); }
int TScreen::DesktopWidth() const { return win32::GetSystemMetrics(win32::SM_CXVIRTUALSCREEN); }
int TScreen::DesktopHeight() const { return win32::GetSystemMetrics(win32::SM_CYVIRTUALSCREEN); }

TPoint TMouse::CursorPos() const {
  win32::POINT point{0, 0};
  win32::GetCursorPos(&point);
  return TPoint{point.x, point.y};
}

namespace {
// Every answer but the learned frame margins is read live.
TScreen TheScreen;
TMouse TheMouse;
} // namespace

TScreen* const Screen = &TheScreen;
TMouse* const Mouse = &TheMouse;

} // namespace vcl
