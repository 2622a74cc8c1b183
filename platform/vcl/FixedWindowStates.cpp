#include "platform/vcl/FixedWindowStates.h"

#include <QObject>
#include <QVariant>
#include <QWindow>

namespace vcl {

namespace {
constexpr char WatchedProperty[] = "uhrKeepsFixedStates";
}

void KeepWindowStatesOfFixedSize(QWindow* window) {
  if (window == nullptr || window->property(WatchedProperty).toBool()) return;
  window->setProperty(WatchedProperty, true);
  // Direct: the request to leave the state goes out right behind the one
  // that entered it, before the compositor's answer is read.
  QObject::connect(
      window, &QWindow::windowStateChanged, window,
      [window](Qt::WindowState) {
        if (window->minimumSize() != window->maximumSize()) return;
        Qt::WindowStates states = window->windowStates();
        const Qt::WindowStates filling = Qt::WindowMaximized | Qt::WindowFullScreen;
        if (states & filling) window->setWindowStates(states & ~filling);
      },
      Qt::DirectConnection);
}

} // namespace vcl
