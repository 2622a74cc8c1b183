#include "platform/desktop/XEmbedTrayIcon.h"
#include "platform/desktop/DisplaySession.h"
#include "platform/desktop/IconImages.h"
#include "platform/desktop/X11Events.h"

#include <QtGui/qguiapplication_platform.h>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include <malloc.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace desktop {

namespace {

// The system tray protocol's request to dock, and XEmbed's flag that the
// embedder maps the window.
constexpr std::uint32_t SystemTrayRequestDock = 0;
constexpr std::uint32_t XEmbedVersion = 0;
constexpr std::uint32_t XEmbedMapped = 1;
// The size the icon's window has until the manager gives it another.
constexpr int FirstSide = 22;
// The largest side the image is drawn at: a tray that makes its icons larger
// gets the image at this size in the middle, and no buffer of its size.
constexpr int MaxImageSide = 256;
// XEmbed's notice that the embedder has taken the window.
constexpr std::uint32_t XEmbedEmbeddedNotify = 0;

xcb_atom_t Atom(xcb_connection_t* connection, const std::string& name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// The atoms of the protocol, for the X server of one connection.
struct TTrayAtoms {
  xcb_connection_t* Of = nullptr;
  xcb_window_t Root = XCB_WINDOW_NONE;
  xcb_atom_t Selection = XCB_ATOM_NONE; // _NET_SYSTEM_TRAY_S<screen>
  xcb_atom_t Opcode = XCB_ATOM_NONE;
  xcb_atom_t Visual = XCB_ATOM_NONE;
  xcb_atom_t XEmbedInfo = XCB_ATOM_NONE;
  xcb_atom_t XEmbed = XCB_ATOM_NONE;
  xcb_atom_t Manager = XCB_ATOM_NONE;
  // The client messages that Qt acts on as it should whoever sends them.
  std::vector<xcb_atom_t> QtMessages;
};

// The default screen of the display the program talks to.
int DefaultScreenNumber() {
  int screen = 0;
  const char* display = std::getenv("DISPLAY");
  char* host = nullptr;
  int number = 0;
  if (display && xcb_parse_display(display, &host, &number, &screen) == 0) {
    screen = 0;
  }
  std::free(host);
  return screen;
}

xcb_screen_t* ScreenOf(xcb_connection_t* connection, int number) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
    if (i == number) {
      return it.data;
    }
  }
  return nullptr;
}

// Adds events to what this client hears of a window, keeping what it heard
// before (Qt's own selection on the root window among them).
void HearOf(xcb_connection_t* connection, xcb_window_t window, std::uint32_t events) {
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
  if (!attributes) {
    return; // gone already
  }
  const std::uint32_t mask = attributes->your_event_mask | events;
  std::free(attributes);
  xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

const TTrayAtoms& Atoms(xcb_connection_t* connection) {
  static TTrayAtoms atoms;
  if (atoms.Of != connection) {
    atoms = TTrayAtoms{};
    atoms.Of = connection;
    const int number = DefaultScreenNumber();
    const xcb_screen_t* screen = ScreenOf(connection, number);
    atoms.Root = screen ? screen->root : xcb_window_t{XCB_WINDOW_NONE};
    atoms.Selection = Atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(number));
    atoms.Opcode = Atom(connection, "_NET_SYSTEM_TRAY_OPCODE");
    atoms.Visual = Atom(connection, "_NET_SYSTEM_TRAY_VISUAL");
    atoms.XEmbedInfo = Atom(connection, "_XEMBED_INFO");
    atoms.XEmbed = Atom(connection, "_XEMBED");
    atoms.Manager = Atom(connection, "MANAGER");
    for (const char* name :
         {"WM_PROTOCOLS", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop", "XdndFinished",
          "_NET_WM_STATE", "WM_CHANGE_STATE", "MANAGER", "_NET_ACTIVE_WINDOW", "_COMPIZ_DECOR_PENDING",
          "_COMPIZ_DECOR_REQUEST", "_COMPIZ_DECOR_DELETE_PIXMAP", "_COMPIZ_TOOLKIT_ACTION", "_GTK_LOAD_ICONTHEMES"}) {
      atoms.QtMessages.push_back(Atom(connection, name));
    }
    // A new manager announces itself by a client message to the root window,
    // which reaches the clients that hear of its structure.
    if (atoms.Root != XCB_WINDOW_NONE) {
      HearOf(connection, atoms.Root, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    }
  }
  return atoms;
}

xcb_window_t ManagerOf(xcb_connection_t* connection, const TTrayAtoms& atoms) {
  if (atoms.Selection == XCB_ATOM_NONE) {
    return XCB_WINDOW_NONE;
  }
  xcb_get_selection_owner_reply_t* reply =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atoms.Selection), nullptr);
  const xcb_window_t owner = reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
  std::free(reply);
  return owner;
}

// Whether the visual the manager asks its icons to use has an alpha channel.
bool ManagerOffersAlpha(xcb_connection_t* connection, const TTrayAtoms& atoms, xcb_window_t manager) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, manager, atoms.Visual, XCB_ATOM_VISUALID, 0, 1), nullptr);
  if (!reply) {
    return false;
  }
  xcb_visualid_t visual = 0;
  if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
    std::memcpy(&visual, xcb_get_property_value(reply), sizeof visual);
  }
  std::free(reply);
  const xcb_screen_t* screen = ScreenOf(connection, DefaultScreenNumber());
  if (!screen || visual == 0) {
    return false;
  }
  for (xcb_depth_iterator_t depth = xcb_screen_allowed_depths_iterator(screen); depth.rem > 0; xcb_depth_next(&depth)) {
    for (xcb_visualtype_iterator_t type = xcb_depth_visuals_iterator(depth.data); type.rem > 0;
         xcb_visualtype_next(&type)) {
      if (type.data->visual_id == visual) {
        return depth.data->depth == 32;
      }
    }
  }
  return false;
}

} // namespace

// ---- The icon's window ----

// Whether the icon's window has an alpha channel: where the tray manager
// offers a visual with one, or where no tray draws behind the window.
enum class TIconBackground { Opaque, Translucent };

class TXEmbedIconWindow final : public QWidget {
public:
  TXEmbedIconWindow(TXEmbedTrayIcon& owner, TIconBackground background)
      : QWidget(nullptr,
                Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus),
        Owner(owner),
        Alpha(background == TIconBackground::Translucent) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_QuitOnClose, false);
    if (Alpha) {
      setAttribute(Qt::WA_TranslucentBackground);
    }
    // The size the window asks for is what a tray reads of it (as its
    // minimum); the manager then gives it the size of its icons.
    setMinimumSize(FirstSide, FirstSide);
    resize(FirstSide, FirstSide);
    // Some trays take the pointer themselves and forward only the crossing
    // into the icon, with no motion after it, and Qt wakes a tip only on a
    // motion: the tip is woken by the Enter as well, after the style's
    // delay, and put away on the Leave.
    TipWakeUp.setSingleShot(true);
    QObject::connect(&TipWakeUp, &QTimer::timeout, this, [this] { ShowTip(); });
  }

  bool HasAlpha() const { return Alpha; }

  // The pointer has come onto the icon at a place on the desktop, as Qt
  // tells it or as a tray forwards it: the tip shows after the style's delay.
  // Both sources may tell of one crossing, each with a point of its own, in
  // either order: the tip is placed from the icon's place, not from either.
  void PointerEntered(QPoint at) {
    TipAt = at;
    TipWakeUp.start(style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, this));
  }

  void PointerLeft() {
    TipWakeUp.stop();
    if (TipShown) {
      TipShown = false;
      QToolTip::hideText();
    }
  }

  // The tip on the screen for this icon follows the text, whether the
  // Enter or Qt's own wake-up on a motion put it there.
  void TipChanged() {
    if (!QToolTip::isVisible()) {
      return;
    }
    if (TipShown) {
      ShowTip();
    } else if (underMouse()) {
      QToolTip::showText(QCursor::pos(), toolTip(), this);
    }
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect area = rect();
    if (Alpha) {
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.fillRect(area, Qt::transparent);
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
      // The tray's background is taken for the middle of a large window only.
      QRect behind(QPoint(0, 0), area.size().boundedTo(QSize(MaxImageSide, MaxImageSide)));
      behind.moveCenter(area.center());
      if (Background.size() != behind.size()) {
        Background = TrayBackground(behind);
      }
      if (Background.isNull() || behind != area) {
        painter.fillRect(area, palette().window());
      }
      if (!Background.isNull()) {
        painter.drawPixmap(behind.topLeft(), Background);
      }
    }
    // The rendering of the size the icon takes in device pixels, a large
    // window drawing it no larger than MaxImageSide.
    const int logicalSide = std::min({area.width(), area.height(), MaxImageSide});
    const int side = static_cast<int>(std::ceil(logicalSide * devicePixelRatioF()));
    const QImage image = IconImageForSize(Owner.Images, side);
    if (!image.isNull()) {
      QRect target(QPoint(0, 0), image.size().scaled(QSize(logicalSide, logicalSide), Qt::KeepAspectRatio));
      target.moveCenter(area.center());
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(target, image);
    }
  }

  void enterEvent(QEnterEvent* event) override {
    QWidget::enterEvent(event);
    PointerEntered(event->globalPosition().toPoint());
  }

  void leaveEvent(QEvent* event) override {
    QWidget::leaveEvent(event);
    PointerLeft();
  }

  void hideEvent(QHideEvent* event) override {
    QWidget::hideEvent(event);
    PointerLeft();
  }

  void mousePressEvent(QMouseEvent* event) override {
    TipWakeUp.stop();
    switch (event->button()) {
    case Qt::LeftButton:
      Report(TTrayClick::LeftDown, *event);
      break;
    case Qt::RightButton:
      Report(TTrayClick::RightDown, *event);
      break;
    default:
      break;
    }
  }

  // The second press of a double click.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      Report(TTrayClick::LeftDoubleClick, *event);
    } else {
      mousePressEvent(event);
    }
  }

private:
  // The tip stands beside the icon, not on it: Qt puts a tip below the
  // point it is given, or above it where the screen ends below. The point is
  // on the icon's edge towards the middle of the screen, at the pointer's
  // column: above an icon in the lower half (a panel at the bottom), below
  // one in the upper half.
  void ShowTip() {
    if (toolTip().isEmpty()) {
      return;
    }
    if (!TipShown) {
      IconOrigin = PlaceOnDesktop();
    }
    TipShown = true;
    const QRect icon(IconOrigin, size());
    const QScreen* shown = QGuiApplication::screenAt(icon.center());
    if (shown == nullptr) {
      shown = screen();
    }
    const bool lower = shown != nullptr && icon.center().y() >= shown->geometry().center().y();
    const QPoint at(std::clamp(TipAt.x(), icon.left(), icon.right()), lower ? icon.top() : icon.bottom() + 1);
    QToolTip::showText(at, toolTip(), this);
  }

  // The icon's top-left corner on the desktop, as the X server has it (the
  // tray, not Qt, placed the window); where it cannot tell, the pointer's
  // point of entry.
  QPoint PlaceOnDesktop() {
    xcb_connection_t* connection = X11Connection();
    const xcb_screen_t* display = connection ? ScreenOf(connection, DefaultScreenNumber()) : nullptr;
    if (!display || !testAttribute(Qt::WA_WState_Created)) {
      return TipAt;
    }
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, static_cast<xcb_window_t>(winId()), display->root, 0, 0),
        nullptr);
    if (reply == nullptr) {
      return TipAt;
    }
    const QPoint place = QPoint(reply->dst_x, reply->dst_y) / devicePixelRatio();
    std::free(reply);
    return place;
  }

  void Report(TTrayClick click, const QMouseEvent& event) {
    if (Owner.Callbacks.Click) {
      // The X server's place of the pointer at the press, on the root window.
      Owner.Callbacks.Click(click, event.globalPosition().toPoint());
    }
  }

  // The memory of a large size is given back once the tray makes the icon
  // small again. The window's own buffers keep what they needed to draw
  // and hand on the large size for as long as the window lives, so a
  // docked icon leaves the tray with that window and docks anew with a
  // window of its own (which the tray sizes as it sizes a new icon).
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    const QSize old = event->oldSize();
    const bool wasLarge = old.width() > MaxImageSide || old.height() > MaxImageSide;
    const bool isLarge = width() > MaxImageSide || height() > MaxImageSide;
    if (wasLarge && !isLarge) {
      Background = QPixmap();
      Owner.RenewWindowSoon();
    }
  }

  // What the tray shows behind part of the icon: the window's background is
  // its parent's, which the X server paints when the window is cleared.
  QPixmap TrayBackground(const QRect& part) {
    xcb_connection_t* connection = X11Connection();
    QScreen* shown = screen();
    if (!connection || !shown || !testAttribute(Qt::WA_WState_Created)) {
      return QPixmap();
    }
    xcb_clear_area(connection, 0, static_cast<xcb_window_t>(winId()), 0, 0, 0, 0);
    return shown->grabWindow(winId(), part.x(), part.y(), part.width(), part.height());
  }

  TXEmbedTrayIcon& Owner;
  const bool Alpha;
  QPixmap Background;
  QTimer TipWakeUp;
  QPoint TipAt;      // where the pointer entered, on the desktop
  QPoint IconOrigin; // the icon's top-left corner on the desktop while its tip shows
  bool TipShown = false;
};

// ---- The X server's notices about managers and icons ----

struct TXEmbedTrayEvents final {
  std::vector<TXEmbedTrayIcon*> Icons; // every icon that has a window
  TX11Subscription Subscription;

  // Never destroyed: an icon may go after the static objects of the process
  // (the process ends from within the loop when the X server goes).
  static TXEmbedTrayEvents& Instance() {
    static TXEmbedTrayEvents* events = new TXEmbedTrayEvents;
    return *events;
  }

  // Once: the dispatcher follows each new application object itself.
  void Install() {
    if (!Subscription.Active()) {
      Subscription = SubscribeX11Events([this](const xcb_generic_event_t& event) { return Handle(event); });
    }
  }

  void Add(TXEmbedTrayIcon* icon) {
    if (std::find(Icons.begin(), Icons.end(), icon) == Icons.end()) {
      Icons.push_back(icon);
    }
    Install();
  }

  // Whether a client message to one of the program's windows is dropped
  // before Qt sees it: XEmbed's messages, but for the notice of the
  // embedder that took a docked icon (the only one an icon needs: it takes
  // no focus), and every message of a protocol that the program does not
  // speak (which Qt would only warn about). Nobody can say who sent a
  // client message; the embedder names itself, and only the parent that
  // the icon was given counts.
  bool Dropped(const xcb_client_message_event_t& message) {
    xcb_connection_t* connection = X11Connection();
    if (!connection) {
      return false;
    }
    const TTrayAtoms& atoms = Atoms(connection);
    if (message.window == atoms.Root) {
      return false;
    }
    if (message.type == atoms.XEmbed) {
      for (const TXEmbedTrayIcon* icon : Icons) {
        const TXEmbedIconWindow* window = icon->IconWindow.get();
        if (window && icon->Embedder != 0 && static_cast<xcb_window_t>(window->winId()) == message.window &&
            message.format == 32 && message.data.data32[1] == XEmbedEmbeddedNotify &&
            message.data.data32[3] == icon->Embedder) {
          return false;
        }
      }
      return true;
    }
    return std::find(atoms.QtMessages.begin(), atoms.QtMessages.end(), message.type) == atoms.QtMessages.end();
  }

  void Remove(TXEmbedTrayIcon* icon) { Icons.erase(std::remove(Icons.begin(), Icons.end(), icon), Icons.end()); }

  // Keeps a dropped client message from Qt, and lets every other event pass.
  bool Handle(const xcb_generic_event_t& generic) {
    const xcb_generic_event_t* event = &generic;
    switch (event->response_type & 0x7F) {
    case XCB_CLIENT_MESSAGE:
      return Dropped(*reinterpret_cast<const xcb_client_message_event_t*>(event));
    case XCB_DESTROY_NOTIFY: {
      const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
      for (TXEmbedTrayIcon* icon : std::vector<TXEmbedTrayIcon*>(Icons)) {
        if (icon->Manager != 0 && icon->Manager == destroyed->window) {
          icon->Release();
        }
      }
      break;
    }
    // A tray that takes the pointer itself forwards the crossing as core
    // events of its own making, which Qt leaves unread where it hears of the
    // pointer through XInput 2.
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: {
      const auto* crossing = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
      for (TXEmbedTrayIcon* icon : Icons) {
        TXEmbedIconWindow* window = icon->IconWindow.get();
        if (!window || static_cast<xcb_window_t>(window->winId()) != crossing->event) {
          continue;
        }
        if ((event->response_type & 0x7F) == XCB_ENTER_NOTIFY) {
          // The X server counts device pixels.
          window->PointerEntered(QPoint(crossing->root_x, crossing->root_y) / window->devicePixelRatio());
        } else {
          window->PointerLeft();
        }
      }
      break;
    }
    case XCB_REPARENT_NOTIFY: {
      const auto* moved = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
      for (TXEmbedTrayIcon* icon : std::vector<TXEmbedTrayIcon*>(Icons)) {
        TXEmbedIconWindow* window = icon->IconWindow.get();
        if (!window || icon->Manager == 0 || static_cast<xcb_window_t>(window->winId()) != moved->window) {
          continue;
        }
        xcb_connection_t* connection = X11Connection();
        if (connection && moved->parent == Atoms(connection).Root) {
          icon->Release(); // given back
        } else {
          icon->Embedder = moved->parent;
          if (!window->isVisible()) {
            window->show(); // in its place in the tray now
          }
        }
      }
      break;
    }
    default:
      break;
    }
    return false;
  }
};

// ---- The icon ----

std::uint32_t XEmbedTrayManager() {
  xcb_connection_t* connection = X11Connection();
  return connection ? ManagerOf(connection, Atoms(connection)) : 0;
}

TXEmbedTrayIcon::TXEmbedTrayIcon(TXEmbedCallbacks callbacks) : Callbacks(std::move(callbacks)) {}

TXEmbedTrayIcon::~TXEmbedTrayIcon() {
  TXEmbedTrayEvents::Instance().Remove(this);
  IconWindow.reset();
}

bool TXEmbedTrayIcon::Docked() const { return IconWindow && ((Manager != 0 && Embedder != 0) || WithoutTray); }

void FilterClientMessages() { TXEmbedTrayEvents::Instance().Install(); }

bool IsTrayManagerAnnouncement(const void* clientMessage) {
  xcb_connection_t* connection = X11Connection();
  if (!connection || !clientMessage) {
    return false;
  }
  const auto* message = static_cast<const xcb_client_message_event_t*>(clientMessage);
  const TTrayAtoms& atoms = Atoms(connection);
  return message->window == atoms.Root && message->type == atoms.Manager && message->format == 32 &&
         message->data.data32[1] == atoms.Selection;
}

bool TXEmbedTrayIcon::Dock() {
  if (Docked() || (IconWindow && Manager != 0)) {
    return true; // docked, or asked and not embedded yet
  }
  xcb_connection_t* connection = X11Connection();
  if (!connection) {
    return false;
  }
  const TTrayAtoms& atoms = Atoms(connection);
  const xcb_window_t manager = ManagerOf(connection, atoms);
  if (manager == XCB_WINDOW_NONE) {
    return false;
  }
  // Its end is heard of as the destruction of its window.
  HearOf(connection, manager, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  IconWindow = std::make_unique<TXEmbedIconWindow>(
      *this, ManagerOffersAlpha(connection, atoms, manager) ? TIconBackground::Translucent : TIconBackground::Opaque);
  IconWindow->setToolTip(ToolTip);
  const auto window = static_cast<xcb_window_t>(IconWindow->winId());
  if (!IconWindow->HasAlpha()) {
    const std::uint32_t parentRelative = XCB_BACK_PIXMAP_PARENT_RELATIVE;
    xcb_change_window_attributes(connection, window, XCB_CW_BACK_PIXMAP, &parentRelative);
  }
  const std::uint32_t info[2] = {XEmbedVersion, XEmbedMapped};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.XEmbedInfo, atoms.XEmbedInfo, 32, 2, info);

  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = manager;
  request.type = atoms.Opcode;
  request.data.data32[0] = XCB_CURRENT_TIME;
  request.data.data32[1] = SystemTrayRequestDock;
  request.data.data32[2] = window;
  xcb_send_event(connection, 0, manager, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&request));
  xcb_flush(connection);
  Manager = manager;
  // The window is shown once the manager has put it in its place, so that
  // it never stands on the desktop on its own.
  TXEmbedTrayEvents::Instance().Add(this);
  return true;
}

void TXEmbedTrayIcon::ShowWithoutTray() {
  if (Docked()) {
    return;
  }
  IconWindow = std::make_unique<TXEmbedIconWindow>(*this, TIconBackground::Translucent);
  IconWindow->setToolTip(ToolTip);
  WithoutTray = true;
  IconWindow->show();
}

void TXEmbedTrayIcon::RenewWindowSoon() {
  // Not within the window's own event, which its end would cut short.
  QTimer::singleShot(0, QCoreApplication::instance(), [this, alive = std::weak_ptr<int>(Alive)] {
    if (alive.expired() || !IconWindow) {
      return;
    }
    if (WithoutTray || Manager == 0) {
      // Nothing holds the window: it stays, only the memory is trimmed.
      malloc_trim(0);
      return;
    }
    // Undocked without telling the tray's loss to anyone: the icon is asked
    // for again at once.
    TXEmbedTrayEvents::Instance().Remove(this);
    IconWindow.reset();
    Manager = 0;
    Embedder = 0;
    malloc_trim(0);
    Dock();
  });
}

void TXEmbedTrayIcon::Release() {
  Manager = 0;
  Embedder = 0;
  if (IconWindow) {
    IconWindow->hide();
  }
  if (Callbacks.Lost) {
    Callbacks.Lost();
  }
}

void TXEmbedTrayIcon::SetImages(const std::vector<QImage>& images) {
  if (images == Images) {
    return; // no repaint of the tray once a second for the same picture
  }
  Images = images;
  if (IconWindow) {
    IconWindow->update();
  }
}

void TXEmbedTrayIcon::SetToolTip(const QString& tip) {
  if (tip == ToolTip) {
    return;
  }
  ToolTip = tip;
  if (!IconWindow) {
    return;
  }
  IconWindow->setToolTip(tip);
  // A tip on the screen follows the text, as the clock's tip does each second.
  IconWindow->TipChanged();
}

QWidget* TXEmbedTrayIcon::Window() const {
  return IconWindow && (Manager != 0 || WithoutTray) ? IconWindow.get() : nullptr;
}

} // namespace desktop
