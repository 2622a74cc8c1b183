#include "platform/desktop/FixedWindowStates.h"

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QSize>
#include <QVariant>
#include <QWindow>

namespace desktop {

namespace {

constexpr char WatchedProperty[] = "desktopKeepsFixedStates";
// Qt's own bound for a window's extent.
constexpr int Unbounded = (1 << 24) - 1;

// Watches one window; the window owns it (a Qt child), so it ends with it.
class TFixedStateKeeper : public QObject {
public:
  explicit TFixedStateKeeper(QWindow* window) : QObject(window), FWindow(window) {
    window->installEventFilter(this);
    // Direct: a request of the window itself (a title-bar button) is seen
    // inside that request, before anything of it has gone out.
    QObject::connect(
        window, &QWindow::windowStateChanged, this, [this](Qt::WindowState) { StatesChanged(); }, Qt::DirectConnection);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != FWindow) {
      return false;
    }
    switch (event->type()) {
    case QEvent::WindowStateChange:
      // Only the desktop's report of a state arrives as this event; the
      // window's own requests only change the states.
      DesktopReportedStates();
      break;
    case QEvent::Resize:
      if (FLifted && !FMaximisedByDesktop && FWindow->size() != FFixedSize) {
        RestoreLimits();
      } else {
        RestoreLimitsWhenBack();
      }
      KeepFixedSizeLater();
      break;
    case QEvent::UpdateRequest:
    case QEvent::Expose:
      // A frame is going out: asking for the normal state after it is
      // asking after a frame of the maximised size, which a desktop that
      // compares the two (weston) needs before it grants the request.
      if (FLifted && FMaximisedByDesktop) {
        AskForNormalLater();
      }
      break;
    default:
      break;
    }
    return false;
  }

private:
  bool FixedSize() const { return FWindow->minimumSize() == FWindow->maximumSize(); }

  void StatesChanged() {
    Qt::WindowStates states = FWindow->windowStates();
    if ((states & Qt::WindowFullScreen) && FixedSize()) {
      FWindow->setWindowStates(states & ~Qt::WindowFullScreen);
    } else if (states & Qt::WindowMaximized) {
      if (!FLifted && FixedSize()) {
        LiftLimits();
      }
    } else {
      RestoreLimitsWhenBack();
    }
  }

  void DesktopReportedStates() {
    FMaximisedByDesktop = FWindow->windowStates().testFlag(Qt::WindowMaximized);
    if (!FMaximisedByDesktop) {
      RestoreLimitsWhenBack();
      KeepFixedSizeLater();
      return;
    }
    // A desktop that maximises the window on its own is answered the same
    // way (a strict one has seen the fixed size by now).
    if (!FLifted && FixedSize()) {
      LiftLimits();
    }
    if (FLifted) {
      AskForNormalLater();
    }
  }

  void LiftLimits() {
    FLifted = true;
    FFixedSize = FWindow->minimumSize();
    FWindow->setMinimumSize(QSize(0, 0));
    FWindow->setMaximumSize(QSize(Unbounded, Unbounded));
  }

  // Queued: it runs once the frame being made now has gone out.
  void AskForNormalLater() {
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Asked again while the state is normal already: the request
          // still goes out, as the desktop has not granted it yet.
          if (FLifted && FMaximisedByDesktop) {
            FWindow->setWindowStates(FWindow->windowStates() & ~Qt::WindowMaximized);
          }
        },
        Qt::QueuedConnection);
  }

  // Whether the window, of fixed size and in neither the maximised nor the
  // full-screen state, has another size than its own.
  bool OffItsFixedSize() const {
    return !FLifted && FixedSize() && FWindow->size() != FWindow->minimumSize() &&
           !(FWindow->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen));
  }

  // A desktop may size a window of fixed size otherwise while it is in the
  // normal state (sway gives it the full screen's size when it leaves a
  // full-screen state that the window refused), which in that state leaves
  // the size to the window: it takes its own size back. Queued, so that the
  // desktop's report is done with first; a size or limits set since are
  // honoured.
  void KeepFixedSizeLater() {
    if (!OffItsFixedSize()) {
      return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (OffItsFixedSize()) {
            FWindow->resize(FWindow->minimumSize());
          }
        },
        Qt::QueuedConnection);
  }

  void RestoreLimitsWhenBack() {
    if (FLifted && !FMaximisedByDesktop && !FWindow->windowStates().testFlag(Qt::WindowMaximized) &&
        FWindow->size() == FFixedSize) {
      RestoreLimits();
    }
  }

  void RestoreLimits() {
    FLifted = false;
    // Limits that someone has set since are theirs.
    if (FWindow->minimumSize() != QSize(0, 0) || FWindow->maximumSize() != QSize(Unbounded, Unbounded)) {
      return;
    }
    FWindow->setMinimumSize(FFixedSize);
    FWindow->setMaximumSize(FFixedSize);
  }

  QWindow* FWindow;
  // The limits are lifted for a maximise; FFixedSize is the size they held.
  bool FLifted = false;
  QSize FFixedSize;
  // The desktop's last report said maximised.
  bool FMaximisedByDesktop = false;
};

} // namespace

void KeepWindowStatesOfFixedSize(QWindow* window) {
  if (window == nullptr || window->property(WatchedProperty).toBool()) {
    return;
  }
  window->setProperty(WatchedProperty, true);
  new TFixedStateKeeper(window);
}

} // namespace desktop
