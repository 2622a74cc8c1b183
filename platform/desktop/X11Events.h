#pragma once
// Qt's X connection, for the desktop layer's own units: the layers above
// speak no X protocol, and this header is not in their reach.
//
// One dispatcher for the events of Qt's X connection: a single native-event
// filter, installed on the application object there is (and on each new one
// a process makes), hands every "xcb_generic_event_t" event to the handlers
// subscribed here, in the order they subscribed. Events of any other kind,
// and every event on another platform, reach no handler. The dispatcher lives
// on the GUI thread: subscribing, resetting and dispatching happen there. It
// is never destroyed, so that a subscription may end after the static objects
// of the process (the process ends from within the loop when the X server
// goes).

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>

namespace desktop {

// Qt's own connection to the X server, or nullptr where Qt does not talk X11
// (or no application object exists).
xcb_connection_t* X11Connection();

// What a handler does with an event of the X connection: false lets Qt have
// it, true keeps it from Qt. Every handler sees every event, whatever the
// others answer.
using TX11EventHandler = std::function<bool(const xcb_generic_event_t& event)>;

// A handler's place on the dispatcher; destroying it (or Reset) takes the
// handler off, also from within a handler while an event is being
// dispatched: it is not called again, and its function is destroyed once no
// dispatch is under way. Move-only; a moved-from subscription is inactive.
class TX11Subscription {
public:
  TX11Subscription() = default;
  ~TX11Subscription();
  TX11Subscription(TX11Subscription&& other) noexcept;
  TX11Subscription& operator=(TX11Subscription&& other) noexcept;
  TX11Subscription(const TX11Subscription&) = delete;
  TX11Subscription& operator=(const TX11Subscription&) = delete;

  // Whether the handler is on the dispatcher.
  bool Active() const;
  // Takes the handler off; nothing happens to an inactive subscription.
  void Reset();

private:
  friend TX11Subscription SubscribeX11Events(TX11EventHandler handler);
  explicit TX11Subscription(std::uint64_t id) : FId(id) {}

  std::uint64_t FId = 0; // 0: inactive
};

// Puts a handler on the dispatcher, after those already there. A handler
// added while an event is being dispatched first sees the next one.
// Subscribing without an application object is allowed: the handler sees
// the events from the first application on. An empty handler makes an
// inactive subscription.
[[nodiscard]] TX11Subscription SubscribeX11Events(TX11EventHandler handler);

} // namespace desktop
