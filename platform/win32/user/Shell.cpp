// The shell's notification area.
//
// The icons are kept in the order they were added, keyed by (window, id).
// Each holds its own copy of the image it was given (the shell copies an
// icon, so the program may free its handle at once) and shows it on the tray
// that the desktop has:
//
// - a StatusNotifierItem host (KDE Plasma, XFCE, GNOME with AppIndicator,
//   waybar, swaybar): an item of our own on the session bus, registered with
//   the host's watcher. Its Title is the application's title, its tool tip
//   the icon's tip; a right click comes as ContextMenu(x, y) with the point
//   on the desktop where the host wants the menu;
// - an XEmbed tray of the X display (IceWM, XFCE, MATE and older panels): a
//   window of our own that the tray embeds (XEmbedTrayIcon.h). A press of
//   the left or right button and a left double click are reported, on the
//   press as the original shell reports WM_RBUTTONDOWN; neither button
//   releases nor mouse moves. The pointer at the press is the click's point.
//
// On an X11 session an XEmbed tray is taken first where there is one: there
// the right click is the user's own, on our window, at the pointer, while
// some StatusNotifierItem hosts never ask an item without an exported menu
// for its menu (XFCE's panel shows its own). Under a Wayland session (the
// program an X client of XWayland) the item comes first: an XEmbed tray
// there is a proxy that knows nothing of where the icon is shown.
//
// The tray's activity becomes the shell's callback: the icon's callback
// message is posted to its window with wParam the icon's id and lParam the
// mouse message; while it is dispatched, GetCursorPos answers the click's
// point. A middle click and the wheel have no callback here.
//
// Trays come and go (a panel that starts late, restarts or crashes). Nothing
// polls: the watcher's name on the bus is watched, and the X server's notices
// of a window destroyed or a tray manager announced make the shell look
// again. An icon whose tray has gone waits TrayLostGraceMs for its tray to
// come back (a restarting panel); then it moves to another tray if one is
// there, and when none is, its window receives the callback with
// NIN_TRAYLOST, once. That timer runs only while an icon has lost its tray.
//
// The icons' Qt objects are deleted with the icon here, or, for an icon that
// is still there when the application object goes, at the start of its
// destruction: later, an icon's window would reach a display connection that
// is already closed.

#include "platform/win32/user/Shell.h"
#include "platform/desktop/DisplaySession.h"
#include "platform/desktop/StatusNotifierItem.h"
#include "platform/desktop/XEmbedTrayIcon.h"
#include "platform/win32/user/Cursor.h"
#include "platform/win32/user/Icons.h"
#include "platform/win32/user/MessageQueue.h"
#include "platform/win32/user/Messages.h"
#include "platform/win32/user/Metrics.h"
#include "platform/win32/user/Timers.h"
#include "platform/win32/user/WindowProcedures.h"
#include "platform/win32/user/Windows.h"
#include "platform/win32/user/testing/UserSeams.h"

#include "platform/rtl/Utf8.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace win32 {

static_assert(offsetof(NOTIFYICONDATAA, cbSize) == 0);
static_assert(offsetof(NOTIFYICONDATAA, hWnd) == 4);
static_assert(offsetof(NOTIFYICONDATAA, uID) == 8);
static_assert(offsetof(NOTIFYICONDATAA, uFlags) == 12);
static_assert(offsetof(NOTIFYICONDATAA, uCallbackMessage) == 16);
static_assert(offsetof(NOTIFYICONDATAA, hIcon) == 20);
static_assert(offsetof(NOTIFYICONDATAA, szTip) == 24);

namespace {

constexpr DWORD RecordSize = sizeof(NOTIFYICONDATAA);            // 88
constexpr std::size_t TipField = sizeof(NOTIFYICONDATAA::szTip); // 64
constexpr const char* TestBusName = "shell-tray-bus";
constexpr UINT_PTR GraceTimerId = 1;

enum class TTrayKind { None, StatusNotifier, XEmbed };

struct TIconEntry {
  HWND Window = 0;
  UINT Id = 0;
  bool HasCallback = false;
  UINT CallbackMessage = 0;
  HICON Icon = 0;
  // The copy of every size of its image, taken at the request, ascending.
  std::vector<QImage> Images;
  std::string Tip;
  // At most one of the two shows the icon.
  std::unique_ptr<desktop::TStatusNotifierItem> Item;
  std::unique_ptr<desktop::TXEmbedTrayIcon> XEmbed;
  // While the icon is docked by XEmbed where a StatusNotifierItem host is:
  // the look-out for a proxy's item of the icon.
  std::unique_ptr<desktop::TXEmbedProxyWatch> ProxyWatch;
  bool WasInTray = false;    // a tray has shown it: its loss is worth a notice
  bool LostNotified = false; // NIN_TRAYLOST has gone out since
};

struct TShellState {
  std::vector<TIconEntry> Icons;
  std::function<void(DWORD)> RequestObserver;
  std::function<std::string()> TitleSource;
  std::optional<bool> ForcedTray;
  std::optional<QString> TestBusAddress; // the bus of the override
  // Whether a watcher owns its name, as the watch of the name says; the
  // watch is made at the first look at the bus.
  QPointer<QDBusServiceWatcher> WatcherWatch;
  bool WatcherPresent = false;
  QString WatcherOwner; // its unique name, as last seen
  bool XEmbedFilterInstalled = false;
  // The XEmbed tray manager (its window) that made an item of its own of an
  // icon: a proxy for a StatusNotifierItem host, where the program's own
  // item shows the program's title, tip and menu instead.
  std::uint32_t ProxyManager = 0;
  bool LookAgainPending = false;
  HWND TimerWindow = 0; // the shell's own window, for the grace timer
  bool GraceRunning = false;
  // The request for the popup menu of a right click that the shell hands a
  // window for a tray that shows the menu itself, and the menu's answer.
  TTrayMenuRequest MenuRequest;
  std::optional<std::vector<TTrayMenuItem>> MenuAnswer;
};

// The notification area's whole state; nothing outside this file reaches it.
TShellState& State() {
  static TShellState state;
  return state;
}

std::vector<TIconEntry>::iterator Find(HWND hwnd, UINT id) {
  std::vector<TIconEntry>& icons = State().Icons;
  return std::find_if(icons.begin(), icons.end(), [&](const TIconEntry& e) { return e.Window == hwnd && e.Id == id; });
}

QString QStringOf(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The tip as the record holds it: up to its zero, and when the zero is
// missing, the 63 bytes that a terminated tip can have at most. The cut never
// falls inside a UTF-8 sequence.
std::string TipOf(const NOTIFYICONDATAA& data) {
  const char* field = data.szTip;
  const void* zero = std::memchr(field, 0, TipField);
  if (zero) {
    return std::string(field, static_cast<const char*>(zero));
  }
  return std::string(rtl::Utf8CutBytes(std::string_view(field, TipField), TipField - 1));
}

// The application's title, as its owner hands it in; the executable's name
// where there is none.
QString ApplicationTitle() {
  const std::function<std::string()>& source = State().TitleSource;
  const std::string title = source ? source() : std::string();
  if (!title.empty()) {
    return QStringOf(title);
  }
  return QCoreApplication::applicationName();
}

void PostCallback(HWND hwnd, UINT id, UINT mouseMessage, std::optional<POINT> at) {
  const auto it = Find(hwnd, id);
  if (it == State().Icons.end() || !it->HasCallback) {
    return;
  }
  // A window that is gone by now gets nothing: posting refuses it.
  if (at) {
    detail::PostMessageWithCursor(hwnd, it->CallbackMessage, static_cast<WPARAM>(id), static_cast<LPARAM>(mouseMessage),
                                  *at);
  } else {
    PostMessageA(hwnd, it->CallbackMessage, static_cast<WPARAM>(id), static_cast<LPARAM>(mouseMessage));
  }
}

// ---- Menus that a tray shows itself ----

// Hands the icon's window a right click with request for its menu; the
// window procedure runs at once, as for a sent message.
std::vector<TTrayMenuItem> HandRightClick(HWND hwnd, UINT id, TTrayMenuRequest request) {
  const auto it = Find(hwnd, id);
  if (it == State().Icons.end() || !it->HasCallback || !IsWindow(hwnd)) {
    return {};
  }
  return SendWithTrayMenuRequest(hwnd, it->CallbackMessage, static_cast<WPARAM>(id),
                                 static_cast<LPARAM>(WM_RBUTTONDOWN), std::move(request));
}

// The menu that the icon's window opens on a right click, as it describes it.
std::vector<TTrayMenuItem> DescribeMenu(HWND hwnd, UINT id) {
  return HandRightClick(hwnd, id, TTrayMenuRequest{TTrayMenuMode::Describe, {}});
}

// Runs the chosen item from the program's loop, as a click in its own menu
// would run it once the menu has closed.
void ChooseFromMenu(HWND hwnd, UINT id, std::vector<int> chosen) {
  if (!QCoreApplication::instance()) {
    return;
  }
  QTimer::singleShot(0, QCoreApplication::instance(), [hwnd, id, chosen = std::move(chosen)] {
    HandRightClick(hwnd, id, TTrayMenuRequest{TTrayMenuMode::Choose, chosen});
  });
}

// ---- The session bus ----

QDBusConnection Bus() {
  TShellState& state = State();
  if (state.TestBusAddress) {
    return QDBusConnection::connectToBus(*state.TestBusAddress, QLatin1String(TestBusName));
  }
  return QDBusConnection::sessionBus();
}

void LookAgainSoon();
void WatcherOwnerChanged(const QString& owner);

// Makes the watch of the watcher's name, once there is a bus; from then on
// WatcherPresent follows the name without any traffic of ours.
void WatchWatcher(QDBusConnection& bus) {
  TShellState& state = State();
  if (state.WatcherWatch || !bus.isConnected() || !QCoreApplication::instance()) {
    return;
  }
  auto* watch = new QDBusServiceWatcher(QLatin1String(desktop::WatcherService), bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, QCoreApplication::instance());
  QObject::connect(watch, &QDBusServiceWatcher::serviceOwnerChanged, watch,
                   [](const QString&, const QString&, const QString& newOwner) { WatcherOwnerChanged(newOwner); });
  state.WatcherWatch = watch;
}

// Asks the bus whether a watcher with a host is there now (two short calls;
// only when the program asks, never on a timer).
bool StatusNotifierHostPresent() {
  if (!QCoreApplication::instance()) {
    return false;
  }
  QDBusConnection bus = Bus();
  if (!bus.isConnected()) {
    return false;
  }
  WatchWatcher(bus);
  QDBusMessage getOwner =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
  getOwner << QLatin1String(desktop::WatcherService);
  const QDBusMessage owner = bus.call(getOwner, QDBus::Block, desktop::BusWaitLimitMs);
  State().WatcherOwner = owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().isEmpty()
                             ? owner.arguments()[0].toString()
                             : QString();
  State().WatcherPresent = !State().WatcherOwner.isEmpty();
  if (!State().WatcherPresent) {
    return false;
  }
  QDBusMessage get =
      QDBusMessage::createMethodCall(QLatin1String(desktop::WatcherService), QLatin1String(desktop::WatcherPath),
                                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QLatin1String(desktop::WatcherInterface) << QStringLiteral("IsStatusNotifierHostRegistered");
  const QDBusMessage answer = bus.call(get, QDBus::Block, desktop::BusWaitLimitMs);
  if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
    return true; // a watcher that does not say is taken at its word
  }
  return qvariant_cast<QDBusVariant>(answer.arguments()[0]).variant().toBool();
}

// ---- XEmbed ----

bool XEmbedTrayPresent() { return desktop::QtTalksX11() && desktop::XEmbedTrayManager() != 0; }

// Sees the X server's notices that a tray manager may have gone (a window
// destroyed) or come (the manager's announcement, a client message) and lets
// the shell look again once the icons have taken note of them too.
class TXEmbedTrayFilter final : public QAbstractNativeEventFilter {
public:
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t" || message == nullptr) {
      return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_DESTROY_NOTIFY || type == XCB_CLIENT_MESSAGE) {
      LookAgainSoon();
    }
    return false;
  }
};

void InstallXEmbedFilter() {
  TShellState& state = State();
  if (state.XEmbedFilterInstalled || !QCoreApplication::instance()) {
    return;
  }
  static TXEmbedTrayFilter filter;
  QCoreApplication::instance()->installNativeEventFilter(&filter);
  state.XEmbedFilterInstalled = true;
}

// ---- Showing an icon on a tray ----

// The tray to show an icon on now. thorough: ask the bus (the program asks
// whether there is a tray); else go by what the watch of the bus knows.
TTrayKind CurrentTray(bool thorough) {
  TShellState& state = State();
  if (state.ForcedTray) {
    return *state.ForcedTray ? TTrayKind::XEmbed : TTrayKind::None;
  }
  if (!QCoreApplication::instance()) {
    return TTrayKind::None;
  }
  // The bus is asked in any case, so that the watch of the watcher is there
  // when an XEmbed tray goes and an item is to take its place.
  const bool host = thorough ? StatusNotifierHostPresent() : state.WatcherPresent;
  const bool xembed = XEmbedTrayPresent();
  const bool proxy = host && state.ProxyManager != 0 && state.ProxyManager == desktop::XEmbedTrayManager();
  // Under a Wayland session the program talks X11 to XWayland, whose tray
  // knows nothing of where the icon is shown.
  if (xembed && !desktop::WaylandSession() && !proxy) {
    return TTrayKind::XEmbed;
  }
  if (host) {
    return TTrayKind::StatusNotifier;
  }
  return xembed ? TTrayKind::XEmbed : TTrayKind::None;
}

bool InTray(const TIconEntry& entry) {
  if (entry.Item) {
    return entry.Item->Exported() && State().WatcherPresent && !entry.Item->Dropped();
  }
  return entry.XEmbed && entry.XEmbed->Docked();
}

void RemoveFromTray(TIconEntry& entry) {
  entry.ProxyWatch.reset();
  entry.Item.reset();
  entry.XEmbed.reset();
}

// Runs at the start of the application object's destruction.
void RemoveAllFromTray() {
  for (TIconEntry& entry : State().Icons) {
    RemoveFromTray(entry);
  }
  State().WatcherPresent = false;
  State().WatcherOwner.clear();
}

void AddCleanup() {
  static bool cleanupAdded = false;
  if (!cleanupAdded) {
    qAddPostRoutine(RemoveAllFromTray);
    cleanupAdded = true;
  }
}

void ShowAsItem(TIconEntry& entry) {
  QDBusConnection bus = Bus();
  WatchWatcher(bus);
  const HWND hwnd = entry.Window;
  const UINT id = entry.Id;
  desktop::TStatusNotifierCallbacks callbacks;
  callbacks.ContextMenu = [hwnd, id](QPoint at) {
    PostCallback(hwnd, id, WM_RBUTTONDOWN, DesktopToScreen(POINT{at.x(), at.y()}));
  };
  callbacks.Activate = [hwnd, id](QPoint at) {
    PostCallback(hwnd, id, WM_LBUTTONDOWN, DesktopToScreen(POINT{at.x(), at.y()}));
  };
  callbacks.Menu = [hwnd, id] { return DescribeMenu(hwnd, id); };
  callbacks.MenuChosen = [hwnd, id](std::vector<int> chosen) { ChooseFromMenu(hwnd, id, std::move(chosen)); };
  callbacks.Dropped = [] { LookAgainSoon(); };
  entry.Item = std::make_unique<desktop::TStatusNotifierItem>(bus, QCoreApplication::applicationName(),
                                                              ApplicationTitle(), std::move(callbacks));
  entry.Item->SetIcon(entry.Images);
  entry.Item->SetToolTip(QStringOf(entry.Tip));
  entry.Item->Register();
}

// The mouse message that the original shell sends for what the icon reports.
UINT MouseMessageOf(desktop::TTrayClick click) {
  switch (click) {
  case desktop::TTrayClick::LeftDown:
    return WM_LBUTTONDOWN;
  case desktop::TTrayClick::RightDown:
    return WM_RBUTTONDOWN;
  case desktop::TTrayClick::LeftDoubleClick:
    return WM_LBUTTONDBLCLK;
  }
  return WM_LBUTTONDOWN;
}

void ShowOn(TIconEntry& entry, TTrayKind kind);

void ShowAsXEmbed(TIconEntry& entry) {
  const HWND hwnd = entry.Window;
  const UINT id = entry.Id;
  desktop::TXEmbedCallbacks callbacks;
  callbacks.Click = [hwnd, id](desktop::TTrayClick click, QPoint at) {
    PostCallback(hwnd, id, MouseMessageOf(click), DesktopToScreen(POINT{at.x(), at.y()}));
  };
  callbacks.Lost = [] { LookAgainSoon(); };
  entry.XEmbed = std::make_unique<desktop::TXEmbedTrayIcon>(std::move(callbacks));
  entry.XEmbed->SetImages(entry.Images);
  entry.XEmbed->SetToolTip(QStringOf(entry.Tip));
  if (!entry.XEmbed->Dock() && State().ForcedTray.value_or(false)) {
    entry.XEmbed->ShowWithoutTray();
  }
  InstallXEmbedFilter();
  // A proxy that makes an item of the icon for a host shows the window's
  // class as the title and no tip: the icon moves to an item of its own.
  QWidget* window = entry.XEmbed->Window();
  if (window != nullptr && !State().ForcedTray && State().WatcherPresent) {
    const std::uint32_t manager = desktop::XEmbedTrayManager();
    entry.ProxyWatch =
        std::make_unique<desktop::TXEmbedProxyWatch>(Bus(), static_cast<std::uint32_t>(window->winId()), [=] {
          // Outside the watch, which the move ends.
          QTimer::singleShot(0, QCoreApplication::instance(), [=] {
            const auto it = Find(hwnd, id);
            if (it == State().Icons.end() || !it->XEmbed) {
              return;
            }
            State().ProxyManager = manager;
            ShowOn(*it, CurrentTray(false));
          });
        });
  }
}

// Refreshes image and tip where the icon is shown.
void Refresh(TIconEntry& entry) {
  if (entry.Item) {
    entry.Item->SetTitle(ApplicationTitle());
    entry.Item->SetIcon(entry.Images);
    entry.Item->SetToolTip(QStringOf(entry.Tip));
  }
  if (entry.XEmbed) {
    // The icon repaints only for another picture, and the tip costs no
    // repaint: the tip follows the clock once a second.
    entry.XEmbed->SetImages(entry.Images);
    entry.XEmbed->SetToolTip(QStringOf(entry.Tip));
  }
}

// Shows the entry on the tray of kind, moving it there from another.
void ShowOn(TIconEntry& entry, TTrayKind kind) {
  if (kind == TTrayKind::None || !QCoreApplication::instance()) {
    Refresh(entry);
    return;
  }
  const bool there = (kind == TTrayKind::StatusNotifier && entry.Item) || (kind == TTrayKind::XEmbed && entry.XEmbed);
  if (!there) {
    RemoveFromTray(entry);
    AddCleanup();
    if (kind == TTrayKind::StatusNotifier) {
      ShowAsItem(entry);
    } else {
      ShowAsXEmbed(entry);
    }
  } else {
    Refresh(entry);
  }
  if (InTray(entry)) {
    entry.WasInTray = true;
    entry.LostNotified = false;
  }
}

// ---- Trays that come and go ----

void StartGrace() {
  TShellState& state = State();
  if (state.GraceRunning) {
    return;
  }
  if (!IsWindow(state.TimerWindow)) {
    static const WNDPROC procedure = RegisterWindowProcedure([](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
      if (msg == WM_TIMER && wParam == GraceTimerId) {
        KillTimer(hwnd, GraceTimerId);
        State().GraceRunning = false;
        // Every icon still without a tray, once: its window is told.
        std::vector<std::pair<HWND, UINT>> lost;
        for (TIconEntry& entry : State().Icons) {
          if (!InTray(entry)) {
            ShowOn(entry, CurrentTray(false));
          }
          if (!InTray(entry) && entry.WasInTray && !entry.LostNotified) {
            entry.LostNotified = true;
            lost.emplace_back(entry.Window, entry.Id);
          }
        }
        for (const auto& [window, id] : lost) {
          PostCallback(window, id, NIN_TRAYLOST, std::nullopt);
        }
      }
      return 0;
    });
    state.TimerWindow = CreateWindowRecord("ShellTrayTimer", std::string(), procedure);
  }
  state.GraceRunning = SetTimer(state.TimerWindow, GraceTimerId, TrayLostGraceMs) != 0;
}

void StopGrace() {
  TShellState& state = State();
  if (state.GraceRunning && IsWindow(state.TimerWindow)) {
    KillTimer(state.TimerWindow, GraceTimerId);
  }
  state.GraceRunning = false;
}

// Looks at every icon that was on a tray: while any has lost its tray, the
// grace timer runs. An icon stays with its kind of tray meanwhile, as a panel
// that restarts brings back the same kind (and, going down, may still hold
// its other kind for a moment); only when the grace period is over does it
// move to another tray. One that has lost its tray kind entirely (notified
// before) takes whatever tray turns up.
void LookAgain() {
  State().LookAgainPending = false;
  bool stranded = false;
  for (TIconEntry& entry : State().Icons) {
    if (!entry.WasInTray) {
      continue;
    }
    // A tray of the icon's kind that is back takes it at once.
    if (!InTray(entry) && entry.XEmbed) {
      entry.XEmbed->Dock();
    }
    if (!InTray(entry) && entry.LostNotified) {
      ShowOn(entry, CurrentTray(false));
    }
    if (!InTray(entry) && !entry.LostNotified) {
      stranded = true;
    }
  }
  if (stranded) {
    StartGrace();
  } else {
    StopGrace();
  }
}

// Qt handles the event that caused it first; the look follows from the loop.
void LookAgainSoon() {
  TShellState& state = State();
  if (state.LookAgainPending || state.Icons.empty() || !QCoreApplication::instance()) {
    return;
  }
  state.LookAgainPending = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [] {
    if (State().LookAgainPending) {
      LookAgain();
    }
  });
}

void WatcherOwnerChanged(const QString& owner) {
  TShellState& state = State();
  if (owner == state.WatcherOwner) {
    return; // known already: the items registered with this one
  }
  state.WatcherOwner = owner;
  state.WatcherPresent = !owner.isEmpty();
  for (TIconEntry& entry : state.Icons) {
    if (!entry.Item) {
      continue;
    }
    if (state.WatcherPresent) {
      entry.Item->Register(); // a new watcher knows nothing of the item
    } else {
      entry.Item->ForgetRegistration();
    }
  }
  LookAgain();
}

// Takes the fields that uFlags names.
void Apply(TIconEntry& entry, const NOTIFYICONDATAA& data) {
  if (data.uFlags & NIF_MESSAGE) {
    entry.HasCallback = true;
    entry.CallbackMessage = data.uCallbackMessage;
  }
  if (data.uFlags & NIF_ICON) {
    entry.Icon = data.hIcon;
    entry.Images = IconImages(data.hIcon);
  }
  if (data.uFlags & NIF_TIP) {
    entry.Tip = TipOf(data);
  }
}

} // namespace

BOOL Shell_NotifyIconA(DWORD message, const NOTIFYICONDATAA* data) {
  TShellState& state = State();
  if (state.RequestObserver) {
    state.RequestObserver(message);
  }
  if ((message != NIM_ADD && message != NIM_MODIFY && message != NIM_DELETE) || !data || data->cbSize != RecordSize) {
    return FALSE;
  }
  const auto it = Find(data->hWnd, data->uID);
  switch (message) {
  case NIM_ADD: {
    if (it != state.Icons.end() || !IsWindow(data->hWnd)) {
      return FALSE;
    }
    TIconEntry entry;
    entry.Window = data->hWnd;
    entry.Id = data->uID;
    Apply(entry, *data);
    state.Icons.push_back(std::move(entry));
    ShowOn(state.Icons.back(), CurrentTray(true));
    return TRUE;
  }
  case NIM_MODIFY:
    if (it == state.Icons.end()) {
      return FALSE;
    }
    Apply(*it, *data);
    // An icon on no tray yet takes one that has turned up; one on a tray
    // stays there (the watch of the trays moves it when its tray goes).
    ShowOn(*it, it->Item || it->XEmbed ? TTrayKind::None : CurrentTray(false));
    return TRUE;
  default: // NIM_DELETE
    if (it == state.Icons.end()) {
      return FALSE;
    }
    RemoveFromTray(*it);
    state.Icons.erase(it);
    LookAgain();
    return TRUE;
  }
}

std::vector<TShellIcon> ShellIcons() {
  std::vector<TShellIcon> result;
  for (const TIconEntry& e : State().Icons) {
    const char* kind = e.Item ? "StatusNotifierItem" : e.XEmbed ? "XEmbed" : "";
    const bool shown = e.Item ? e.Item->Registered() : e.XEmbed && e.XEmbed->Docked();
    result.push_back({e.Window, e.Id, e.CallbackMessage, e.Icon, e.Tip, shown, kind,
                      e.Item ? e.Item->ServiceName().toStdString() : std::string()});
  }
  return result;
}

void SetShellRequestObserver(std::function<void(DWORD message)> observer) {
  State().RequestObserver = std::move(observer);
}

void SetApplicationTitleSource(std::function<std::string()> title) { State().TitleSource = std::move(title); }

bool TrayAvailable() { return CurrentTray(true) != TTrayKind::None; }

void SetTrayAvailableOverride(std::optional<bool> available) { State().ForcedTray = available; }

void SetTrayBusOverride(std::optional<std::string> address) {
  TShellState& state = State();
  for (TIconEntry& entry : state.Icons) {
    entry.Item.reset();
  }
  delete state.WatcherWatch.data();
  state.WatcherPresent = false;
  state.WatcherOwner.clear();
  if (state.TestBusAddress) {
    QDBusConnection::disconnectFromBus(QLatin1String(TestBusName));
  }
  state.TestBusAddress.reset();
  if (address) {
    state.TestBusAddress = QStringOf(*address);
  }
}

TTrayMenuRequest TakeTrayMenuRequest() {
  TTrayMenuRequest request = std::move(State().MenuRequest);
  State().MenuRequest = TTrayMenuRequest{};
  return request;
}

void AnswerTrayMenuRequest(std::vector<TTrayMenuItem> items) { State().MenuAnswer = std::move(items); }

std::vector<TTrayMenuItem> SendWithTrayMenuRequest(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                                   TTrayMenuRequest request) {
  TShellState& state = State();
  // A request sent from a handler of another keeps that one's answer apart.
  const TTrayMenuRequest outerRequest = std::exchange(state.MenuRequest, std::move(request));
  std::optional<std::vector<TTrayMenuItem>> outerAnswer = std::exchange(state.MenuAnswer, std::nullopt);
  SendMessageA(hwnd, msg, wParam, lParam);
  std::vector<TTrayMenuItem> items = state.MenuAnswer.value_or(std::vector<TTrayMenuItem>());
  state.MenuRequest = outerRequest;
  state.MenuAnswer = std::move(outerAnswer);
  return items;
}

void PostTrayCallback(HWND hWnd, UINT uID, UINT mouseMessage) { PostCallback(hWnd, uID, mouseMessage, std::nullopt); }

void PostTrayClick(HWND hWnd, UINT uID, UINT mouseMessage, POINT at) { PostCallback(hWnd, uID, mouseMessage, at); }

QWidget* ShellTrayIcon(HWND hWnd, UINT uID) {
  const auto it = Find(hWnd, uID);
  return it == State().Icons.end() || !it->XEmbed ? nullptr : it->XEmbed->Window();
}

void ClearNotificationArea() {
  TShellState& state = State();
  RemoveAllFromTray();
  state.Icons.clear();
  StopGrace();
  if (IsWindow(state.TimerWindow)) {
    DestroyWindow(state.TimerWindow);
  }
  state.TimerWindow = 0;
  state.LookAgainPending = false;
}

} // namespace win32
