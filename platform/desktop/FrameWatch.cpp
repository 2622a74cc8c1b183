/*
 * Turns property changes of one X11 window into queued calls of a callback, whichever property
 * changed.
 */
#include "platform/desktop/FrameWatch.h"
#include "platform/desktop/X11Events.h"

#include <QMetaObject>
#include <QObject>

namespace desktop {

TFrameWatch::TFrameWatch(std::uint32_t nativeWindow, QObject* context, std::function<void()> changed)
    : FWindow(nativeWindow), FContext(context), FChanged(std::move(changed)) {
  FSubscription = std::make_unique<TX11Subscription>(SubscribeX11Events([this](const xcb_generic_event_t& event) {
    // The high bit marks an event sent by another client (SendEvent).
    if ((event.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) {
      return false;
    }
    if (reinterpret_cast<const xcb_property_notify_event_t&>(event).window == FWindow) {
      // Each matching event queues a call of its own, so a burst of changes is not merged.
      QMetaObject::invokeMethod(FContext, FChanged, Qt::QueuedConnection);
    }
    return false;
  }));
}

// Defined here because the unique_ptr needs the complete TX11Subscription, which the header only
// declares.
TFrameWatch::~TFrameWatch() = default;

} // namespace desktop
