#include "platform/desktop/FrameWatch.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>

#include <cstring>

namespace desktop {

namespace {

// The X11 protocol's PropertyNotify event: its code, and where the window
// stands in the 32-byte event (after the code, one byte and the sequence
// number).
constexpr std::uint8_t PropertyNotify = 28;
constexpr std::size_t WindowOffset = 4;

} // namespace

TFrameWatch::TFrameWatch(std::uint32_t nativeWindow, QObject* context, std::function<void()> changed)
    : FWindow(nativeWindow), FContext(context), FChanged(std::move(changed)) {
  if (QCoreApplication* application = QCoreApplication::instance()) {
    application->installNativeEventFilter(this);
  }
}

TFrameWatch::~TFrameWatch() {
  if (QCoreApplication* application = QCoreApplication::instance()) {
    application->removeNativeEventFilter(this);
  }
}

bool TFrameWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t" || message == nullptr) {
    return false;
  }
  const auto* bytes = static_cast<const unsigned char*>(message);
  // The high bit marks an event sent by another client (SendEvent).
  if ((bytes[0] & 0x7F) != PropertyNotify) {
    return false;
  }
  std::uint32_t window;
  std::memcpy(&window, bytes + WindowOffset, sizeof window);
  if (window != FWindow) {
    return false;
  }
  QMetaObject::invokeMethod(FContext, FChanged, Qt::QueuedConnection);
  return false;
}

} // namespace desktop
