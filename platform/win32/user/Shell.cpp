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
#include "platform/desktop/TrayWatch.h"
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

#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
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
// The shell's timers: the grace of an icon without a tray, the next
// registration of items that a watcher refused or never answered, the next
// try to reach a bus that has gone.
constexpr UINT_PTR GraceTimerId = 1;
constexpr UINT_PTR RegistrationTimerId = 2;
constexpr UINT_PTR BusTimerId = 3;
// Both tries again double their interval from the first to the last.
constexpr UINT RegistrationRetryFirstMs = 1000;
constexpr UINT RegistrationRetryLastMs = 32000;
constexpr UINT BusRetryFirstMs = 1000;
constexpr UINT BusRetryLastMs = 32000;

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
  bool Offered = false;      // handed to a tray: no tray showing it is worth a notice
  bool WasInTray = false;    // a tray has shown it
  bool LostNotified = false; // NIN_TRAYLOST has gone out since
};

struct TShellState {
  std::vector<TIconEntry> Icons;
  std::function<void(DWORD)> RequestObserver;
  std::function<std::string()> TitleSource;
  std::optional<bool> ForcedTray;
  // The trays the desktop has; the bus it watches is the session's, or the
  // test's.
  std::unique_ptr<desktop::TTrayWatch> Trays;
  UINT BusRetryMs = 0; // the interval of the next try to reach the bus, 0: none
  UINT RegistrationRetryMs = RegistrationRetryFirstMs;
  bool RegistrationRetryRunning = false;
  // The XEmbed tray manager (its window) that made an item of its own of an
  // icon: a proxy for a StatusNotifierItem host, where the program's own
  // item shows the program's title, tip and menu instead.
  std::uint32_t ProxyManager = 0;
  bool LookAgainPending = false;
  HWND TimerWindow = 0; // the shell's own window, for the grace timer
  bool GraceRunning = false;
  // Where the menu of each icon comes from, for a tray that draws it.
  std::map<std::pair<HWND, UINT>, TTrayMenuProvider> MenuProviders;
};

void LookAgainSoon();
void WatcherChanged(bool present);
void BusLost();

TShellState* MakeState() {
  auto* state = new TShellState;
  state->Trays = std::make_unique<desktop::TTrayWatch>(
      desktop::TTrayWatchNotices{.Changed = LookAgainSoon, .WatcherChanged = WatcherChanged, .BusLost = BusLost});
  return state;
}

// The notification area's whole state; nothing outside this file reaches it.
// It is never destroyed: the process may end from within the loop (the X
// server gone), and then nothing of Qt may be reached from a destructor.
// A normal end takes the icons away at the start of the application
// object's destruction (RemoveAllFromTray).
TShellState& State() {
  static TShellState* state = MakeState();
  return *state;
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

TTrayMenuProvider MenuProviderOf(HWND hwnd, UINT id) {
  const auto& providers = State().MenuProviders;
  const auto it = providers.find({hwnd, id});
  return it == providers.end() ? TTrayMenuProvider{} : it->second;
}

// The menu of the icon as its provider describes it now.
std::vector<TTrayMenuItem> DescribeMenu(HWND hwnd, UINT id) {
  const TTrayMenuProvider provider = MenuProviderOf(hwnd, id);
  return provider.Items ? provider.Items() : std::vector<TTrayMenuItem>();
}

// Runs the chosen item from the program's loop, as a click in its own menu
// would run it once the menu has closed.
void ChooseFromMenu(HWND hwnd, UINT id, std::vector<int> chosen) {
  if (!QCoreApplication::instance()) {
    return;
  }
  QTimer::singleShot(0, QCoreApplication::instance(), [hwnd, id, chosen = std::move(chosen)] {
    // Looked up now: the provider may have changed since the host's call.
    const TTrayMenuProvider provider = MenuProviderOf(hwnd, id);
    if (provider.Choose) {
      provider.Choose(chosen);
    }
  });
}

// ---- The session bus ----
//
// The trays are known from the bus's and the X server's notices and from
// answers that arrive in the loop (desktop::TTrayWatch): nothing waits for a
// peer. A bus that goes away takes the items with it; the shell connects
// again, at growing intervals, until the bus is back.

void StartShellTimer(UINT_PTR id, UINT ms);
void StopShellTimer(UINT_PTR id);

desktop::TTrayWatch& Trays() { return *State().Trays; }

// Forgets the bus and everything on it: the items, the watcher, the hosts.
void DropBus() {
  for (TIconEntry& entry : State().Icons) {
    entry.ProxyWatch.reset();
    entry.Item.reset();
  }
  Trays().Drop();
}

// The bus has gone (its daemon ended): every icon on it has lost its tray,
// and the shell looks for the bus again.
void BusLost() {
  DropBus();
  State().BusRetryMs = BusRetryFirstMs;
  StartShellTimer(BusTimerId, State().BusRetryMs);
  LookAgainSoon();
}

// Connects to the session bus (or the test's) unless connected.
void ConnectToBus() {
  TShellState& state = State();
  if (Trays().Connected() || !QCoreApplication::instance()) {
    return;
  }
  if (!Trays().Connect()) {
    // A bus that was there and went is looked for until it is back; one that
    // never was is asked for again at the next question only, so that a
    // desktop without a bus costs no wake-ups.
    if (state.BusRetryMs != 0) {
      StartShellTimer(BusTimerId, state.BusRetryMs);
    }
    return;
  }
  state.BusRetryMs = 0;
  StopShellTimer(BusTimerId);
}

// ---- Showing an icon on a tray ----

// The tray to show an icon on now, as far as is known: nothing here waits
// for the bus.
TTrayKind CurrentTray() {
  TShellState& state = State();
  if (state.ForcedTray) {
    return *state.ForcedTray ? TTrayKind::XEmbed : TTrayKind::None;
  }
  if (!QCoreApplication::instance()) {
    return TTrayKind::None;
  }
  // The bus is watched in any case, so that what it has is known when an
  // XEmbed tray goes and an item is to take its place.
  ConnectToBus();
  const bool host = Trays().HostPresent();
  const bool xembed = Trays().XEmbedTrayPresent();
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

// Whether a tray shows the icon now: a watcher took its item (and has a
// host), or a tray manager embedded its window.
bool InTray(const TIconEntry& entry) {
  if (entry.Item) {
    return entry.Item->Exported() && entry.Item->Registered() && !entry.Item->Dropped() && Trays().HostPresent();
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
  DropBus();
}

void AddCleanup() {
  static bool cleanupAdded = false;
  if (!cleanupAdded) {
    qAddPostRoutine(RemoveAllFromTray);
    cleanupAdded = true;
  }
}

void RegistrationAnswered(bool accepted);

void ShowAsItem(TIconEntry& entry) {
  ConnectToBus();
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
  callbacks.Answered = RegistrationAnswered;
  entry.Item = Trays().NewItem(QCoreApplication::applicationName(), ApplicationTitle(), std::move(callbacks));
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
  Trays().FollowXEmbedTrays();
  // A proxy that makes an item of the icon for a host shows the window's
  // class as the title and no tip: the icon moves to an item of its own.
  QWidget* window = entry.XEmbed->Window();
  if (window != nullptr && !State().ForcedTray && Trays().WatcherPresent()) {
    const std::uint32_t manager = desktop::XEmbedTrayManager();
    entry.ProxyWatch = Trays().NewProxyWatch(static_cast<std::uint32_t>(window->winId()), [=] {
      // Outside the watch, which the move ends.
      QTimer::singleShot(0, QCoreApplication::instance(), [=] {
        const auto it = Find(hwnd, id);
        if (it == State().Icons.end() || !it->XEmbed) {
          return;
        }
        State().ProxyManager = manager;
        ShowOn(*it, CurrentTray());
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
    entry.Offered = true;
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

void GraceOver();
void RetryRegistrations();

// The shell's own window, which receives its timers.
HWND TimerWindow() {
  TShellState& state = State();
  if (!IsWindow(state.TimerWindow)) {
    static const WNDPROC procedure = RegisterWindowProcedure([](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
      if (msg != WM_TIMER) {
        return 0;
      }
      KillTimer(hwnd, wParam);
      if (wParam == GraceTimerId) {
        State().GraceRunning = false;
        GraceOver();
      } else if (wParam == RegistrationTimerId) {
        State().RegistrationRetryRunning = false;
        RetryRegistrations();
      } else if (wParam == BusTimerId) {
        TShellState& now = State();
        now.BusRetryMs = std::min(now.BusRetryMs * 2, BusRetryLastMs);
        ConnectToBus();
        LookAgainSoon();
      }
      return 0;
    });
    state.TimerWindow = CreateWindowRecord("ShellTrayTimer", std::string(), procedure);
  }
  return state.TimerWindow;
}

void StartShellTimer(UINT_PTR id, UINT ms) { SetTimer(TimerWindow(), id, ms); }

void StopShellTimer(UINT_PTR id) {
  if (IsWindow(State().TimerWindow)) {
    KillTimer(State().TimerWindow, id);
  }
}

// Every icon still without a tray once the grace is over: it moves to a tray
// there is, and its window is told, once.
void GraceOver() {
  std::vector<std::pair<HWND, UINT>> lost;
  for (TIconEntry& entry : State().Icons) {
    if (!InTray(entry)) {
      ShowOn(entry, CurrentTray());
    }
    if (!InTray(entry) && (entry.WasInTray || entry.Offered) && !entry.LostNotified) {
      entry.LostNotified = true;
      lost.emplace_back(entry.Window, entry.Id);
    }
  }
  for (const auto& [window, id] : lost) {
    PostCallback(window, id, NIN_TRAYLOST, std::nullopt);
  }
}

void StartGrace() {
  TShellState& state = State();
  if (state.GraceRunning) {
    return;
  }
  state.GraceRunning = SetTimer(TimerWindow(), GraceTimerId, TrayLostGraceMs) != 0;
}

void StopGrace() {
  TShellState& state = State();
  if (state.GraceRunning) {
    StopShellTimer(GraceTimerId);
  }
  state.GraceRunning = false;
}

// A watcher refused an item, or did not answer in time (one that owns its
// name before it serves its object answers UnknownObject): the item is
// registered again while the watcher lives, at growing intervals, and
// meanwhile no tray shows it.
void RegistrationAnswered(bool accepted) {
  TShellState& state = State();
  if (accepted) {
    state.RegistrationRetryMs = RegistrationRetryFirstMs;
  } else if (!state.RegistrationRetryRunning && Trays().WatcherPresent()) {
    state.RegistrationRetryRunning = true;
    StartShellTimer(RegistrationTimerId, state.RegistrationRetryMs);
    state.RegistrationRetryMs = std::min(state.RegistrationRetryMs * 2, RegistrationRetryLastMs);
  }
  LookAgainSoon();
}

void RetryRegistrations() {
  if (!Trays().WatcherPresent()) {
    return;
  }
  for (TIconEntry& entry : State().Icons) {
    if (entry.Item && !entry.Item->Registered() && !entry.Item->Dropped()) {
      entry.Item->Register();
    }
  }
}

// Looks at every icon that was handed to a tray: while any is shown by none,
// the grace timer runs. An icon stays with its kind of tray meanwhile, as a panel
// that restarts brings back the same kind (and, going down, may still hold
// its other kind for a moment); only when the grace period is over does it
// move to another tray. One that has lost its tray kind entirely (notified
// before) takes whatever tray turns up.
void LookAgain() {
  State().LookAgainPending = false;
  bool stranded = false;
  for (TIconEntry& entry : State().Icons) {
    if (InTray(entry)) {
      entry.WasInTray = true;
      entry.LostNotified = false;
    }
    if (!entry.WasInTray && !entry.Offered) {
      continue;
    }
    // A tray of the icon's kind that is back takes it at once.
    if (!InTray(entry) && entry.XEmbed) {
      entry.XEmbed->Dock();
    }
    if (!InTray(entry) && entry.LostNotified) {
      ShowOn(entry, CurrentTray());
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

// A new watcher knows nothing of the items; while there is none, they wait
// for one.
void WatcherChanged(bool present) {
  TShellState& state = State();
  state.RegistrationRetryMs = RegistrationRetryFirstMs;
  for (TIconEntry& entry : state.Icons) {
    if (!entry.Item) {
      continue;
    }
    if (present) {
      entry.Item->Register();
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
    ShowOn(state.Icons.back(), CurrentTray());
    // A tray that has not taken it yet has the grace to do so.
    LookAgain();
    return TRUE;
  }
  case NIM_MODIFY:
    if (it == state.Icons.end()) {
      return FALSE;
    }
    Apply(*it, *data);
    // An icon on no tray yet takes one that has turned up; one on a tray
    // stays there (the watch of the trays moves it when its tray goes).
    ShowOn(*it, it->Item || it->XEmbed ? TTrayKind::None : CurrentTray());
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

void WatchTrays() {
  ConnectToBus();
  if (desktop::QtTalksX11()) {
    desktop::FilterClientMessages();
  }
}

void SetApplicationTitleSource(std::function<std::string()> title) { State().TitleSource = std::move(title); }

bool TrayAvailable() { return CurrentTray() != TTrayKind::None; }

void SetTrayAvailableOverride(std::optional<bool> available) { State().ForcedTray = available; }

void SetTrayBusOverride(std::optional<std::string> address) {
  TShellState& state = State();
  DropBus();
  StopShellTimer(BusTimerId);
  state.BusRetryMs = 0;
  Trays().SetBusAddress(std::move(address));
}

void SetTrayMenuProvider(HWND hWnd, UINT uID, TTrayMenuProvider provider) {
  auto& providers = State().MenuProviders;
  if (provider.Items || provider.Choose) {
    providers[{hWnd, uID}] = std::move(provider);
  } else {
    providers.erase({hWnd, uID});
  }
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
  state.RegistrationRetryRunning = false;
  state.RegistrationRetryMs = RegistrationRetryFirstMs;
  state.BusRetryMs = 0;
  state.MenuProviders.clear();
}

} // namespace win32
