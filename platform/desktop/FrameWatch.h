#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

class QObject;

namespace desktop {

// Watches one X11 window for a change of its properties while a form waits
// for the window manager's frame. The window manager announces the frame by
// setting the window's _NET_FRAME_EXTENTS property, and Qt only notes that
// its frame margins must be read again, with no event of its own: the
// watch sees the property change among the native events and then calls
// changed, queued on context, so that Qt has taken the change in first (and
// nothing is called once context is destroyed). Other desktops deliver no
// such events, and the watch stays silent there. Installed on the
// application from construction to destruction.
class TFrameWatch : public QAbstractNativeEventFilter {
public:
  TFrameWatch(std::uint32_t nativeWindow, QObject* context, std::function<void()> changed);
  ~TFrameWatch() override;
  TFrameWatch(const TFrameWatch&) = delete;
  TFrameWatch& operator=(const TFrameWatch&) = delete;

  // Takes an X11 event ("xcb_generic_event_t"); never swallows one.
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
  std::uint32_t FWindow;
  QObject* FContext;
  std::function<void()> FChanged;
};

} // namespace desktop
