#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace desktop {

class TX11Subscription;

// Watches one X11 window for a change of its properties while a form waits
// for the window manager's frame. The window manager announces the frame by
// setting the window's _NET_FRAME_EXTENTS property, and Qt only notes that
// its frame margins must be read again, with no event of its own: the
// watch sees the property change among the events of the X connection and
// then calls changed, queued on context, so that Qt has taken the change in
// first (and nothing is called once context is destroyed). It never keeps an
// event from Qt. Other desktops deliver no such events, and the watch stays
// silent there. Subscribed from construction to destruction.
class TFrameWatch {
public:
  TFrameWatch(std::uint32_t nativeWindow, QObject* context, std::function<void()> changed);
  ~TFrameWatch();
  TFrameWatch(const TFrameWatch&) = delete;
  TFrameWatch& operator=(const TFrameWatch&) = delete;

private:
  std::uint32_t FWindow;
  QObject* FContext;
  std::function<void()> FChanged;
  std::unique_ptr<TX11Subscription> FSubscription;
};

} // namespace desktop
