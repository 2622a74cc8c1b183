#include "platform/vcl/controls/Screen.h"

#include "platform/win32/user/User.h"

#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace vcl {

namespace {

// The process's own scale factor (QT_SCALE_FACTOR), 1 without one.
double ProcessScaleFactor() {
  bool valid = false;
  const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&valid);
  return valid && factor > 0 ? factor : 1.0;
}

} // namespace

int FormPixelsPerInch(double fontDensity, double ratio) {
  const double density = ratio > 1 ? std::max(fontDensity / ratio, 96.0) : fontDensity;
  return static_cast<int>(std::lround(density));
}

int TScreen::PixelsPerInch() const {
  QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
                        ? QGuiApplication::primaryScreen()
                        : nullptr;
  if (screen == nullptr) {
    return 96;
  }
  // Qt divides the font density by a screen's own scale factor
  // (QT_SCREEN_SCALE_FACTORS) but not by the process's (QT_SCALE_FACTOR);
  // the desktop's own setting is read back whichever was set.
  const double ratio = screen->devicePixelRatio();
  const double fontDensity = screen->logicalDotsPerInch() * ratio / ProcessScaleFactor();
  return FormPixelsPerInch(fontDensity, ratio);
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
