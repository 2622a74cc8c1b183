#include "platform/desktop/NativeWindow.h"
#include "platform/desktop/DisplaySession.h"
#include "platform/desktop/X11Events.h"

#include <QCoreApplication>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

namespace {

// WM_HINTS: nine 32-bit fields; the second bit of the flags says that the
// third field, the initial state, counts (1 normal, 3 iconic).
constexpr std::uint32_t StateHint = 1u << 1;
constexpr std::uint32_t NormalState = 1;
constexpr std::uint32_t IconicState = 3;

xcb_atom_t InternAtom(xcb_connection_t* connection, const std::string& name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

struct TWatch {
  QPointer<QWidget> Widget;
  std::function<void()> Destroyed;
};

// Watches the events of the X connection for the destruction of a watched
// window, and lets every event pass. It is a child of the application
// object, which removes it, and its subscription, at its end.
class TDestroyFilter final : public QObject {
public:
  explicit TDestroyFilter(QObject* parent)
      : QObject(parent), Subscription(SubscribeX11Events([this](const xcb_generic_event_t& event) {
          if ((event.response_type & ~0x80) == XCB_DESTROY_NOTIFY) {
            Destroyed(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
          }
          return false;
        })) {}

  std::map<xcb_window_t, TWatch> Watches;

private:
  void Destroyed(xcb_window_t window) {
    const auto found = Watches.find(window);
    if (found == Watches.end()) {
      return;
    }
    TWatch watch = std::move(found->second);
    Watches.erase(found);
    // Outside Qt's handling of the event: the callback may end the loop or
    // destroy the widget.
    if (watch.Widget && watch.Destroyed) {
      QMetaObject::invokeMethod(
          this,
          [widget = watch.Widget, destroyed = std::move(watch.Destroyed)] {
            if (widget) {
              destroyed();
            }
          },
          Qt::QueuedConnection);
    }
  }

  TX11Subscription Subscription;
};

constexpr const char* DestroyFilterName = "vcl-outside-destruction";

// Whether DestroyFilter makes the filter where there is none yet.
enum class TFilterLookup { Existing, CreateIfMissing };

TDestroyFilter* DestroyFilter(TFilterLookup lookup) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) {
    return nullptr;
  }
  auto* filter =
      dynamic_cast<TDestroyFilter*>(application->findChild<QObject*>(DestroyFilterName, Qt::FindDirectChildrenOnly));
  if (filter == nullptr && lookup == TFilterLookup::CreateIfMissing) {
    filter = new TDestroyFilter(application);
    filter->setObjectName(DestroyFilterName);
  }
  return filter;
}

} // namespace

bool OnScreen(QWidget* widget) {
  if (widget == nullptr || !widget->isVisible()) {
    return false;
  }
  if (!widget->isMinimized()) {
    return true;
  }
  // X11 unmaps a window that the window manager minimised; where nobody
  // did, the window is still mapped, and on the screen.
  if (X11Connection() != nullptr) {
    QWindow* window = widget->windowHandle();
    return window != nullptr && window->isExposed();
  }
  // A Wayland client is never told whether the compositor carried the
  // minimise out, so the window may well be on the screen still.
  if (QtTalksWayland()) {
    return true;
  }
  // Elsewhere (offscreen) Qt's own state is all there is.
  return false;
}

void ClearIconicStart(QWidget* widget) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || widget == nullptr || widget->internalWinId() == 0) {
    return;
  }
  const auto window = static_cast<xcb_window_t>(widget->internalWinId());
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
  if (reply == nullptr) {
    return;
  }
  if (reply->format == 32 && xcb_get_property_value_length(reply) >= 12) {
    std::uint32_t hints[9] = {};
    const int count = std::min(9, xcb_get_property_value_length(reply) / 4);
    std::memcpy(hints, xcb_get_property_value(reply), static_cast<size_t>(count) * 4);
    if ((hints[0] & StateHint) != 0 && hints[2] == IconicState) {
      hints[2] = NormalState;
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                          static_cast<std::uint32_t>(count), hints);
      xcb_flush(connection);
    }
  }
  std::free(reply);
}

namespace {

// The 32-bit values of the window's property of that name and type (at most
// count of them), or nothing where it is not set. One round trip.
std::optional<std::vector<std::uint32_t>> WindowValues(QWidget* widget, const char* name, xcb_atom_t type,
                                                       std::uint32_t count) {
  xcb_connection_t* connection = X11Connection();
  // Only an atom that exists can name a property that is set.
  const xcb_atom_t property = InternAtom(connection, name);
  if (property == XCB_ATOM_NONE) {
    return std::nullopt;
  }
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(connection,
                             xcb_get_property(connection, 0, static_cast<xcb_window_t>(widget->internalWinId()),
                                              property, type == XCB_ATOM_NONE ? property : type, 0, count),
                             nullptr);
  std::optional<std::vector<std::uint32_t>> values;
  if (reply != nullptr && reply->format == 32) {
    const auto* first = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    values.emplace(first, first + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

bool OnX11(QWidget* widget) { return X11Connection() != nullptr && widget != nullptr && widget->internalWinId() != 0; }

} // namespace

bool HasFrameExtents(QWidget* widget) {
  if (!OnX11(widget)) {
    return false;
  }
  const auto extents = WindowValues(widget, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4);
  return extents && extents->size() == 4;
}

bool ManagedByWindowManager(QWidget* widget) {
  if (!OnX11(widget)) {
    return true;
  }
  // WM_STATE is of its own type: the state first, then the icon window.
  constexpr std::uint32_t NormalState = 1;
  const auto state = WindowValues(widget, "WM_STATE", XCB_ATOM_NONE, 2);
  return state && !state->empty() && state->front() == NormalState;
}

void MoveClientArea(QWidget* widget, const QPoint& client) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || widget == nullptr || widget->internalWinId() == 0) {
    return;
  }
  // The X server counts device pixels.
  const QPoint place = client * widget->devicePixelRatio();
  const std::uint32_t values[2] = {static_cast<std::uint32_t>(place.x()), static_cast<std::uint32_t>(place.y())};
  xcb_configure_window(connection, static_cast<xcb_window_t>(widget->internalWinId()),
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
  xcb_flush(connection);
}

void WatchOutsideDestruction(QWidget* widget, std::function<void()> destroyed) {
  if (X11Connection() == nullptr || widget == nullptr || widget->internalWinId() == 0) {
    return;
  }
  if (TDestroyFilter* filter = DestroyFilter(TFilterLookup::CreateIfMissing)) {
    filter->Watches[static_cast<xcb_window_t>(widget->internalWinId())] = TWatch{widget, std::move(destroyed)};
  }
}

void ForgetOutsideDestruction(QWidget* widget) {
  TDestroyFilter* filter = DestroyFilter(TFilterLookup::Existing);
  if (filter == nullptr) {
    return;
  }
  for (auto it = filter->Watches.begin(); it != filter->Watches.end();) {
    if (it->second.Widget == widget || !it->second.Widget) {
      it = filter->Watches.erase(it);
    } else {
      ++it;
    }
  }
}

} // namespace desktop
