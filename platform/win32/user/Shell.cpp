// The shell's notification area.
//
// The icons are kept in the order they were added, keyed by (window, id).
// Each holds its own copy of the image it was given (the shell copies an
// icon, so the program may free its handle at once) and shows it on the tray
// that the desktop has, through the desktop layer (TrayIcon.h, which speaks
// the trays' protocols, and TrayWatch.h, which knows which trays there are
// and which one to take): a StatusNotifierItem host's, where a right click
// comes with the point where the host wants the menu, or an XEmbed tray's,
// where a press of the left or right button and a left double click are
// reported on the press, with the pointer's place, as the original shell
// reports WM_RBUTTONDOWN (neither button releases nor mouse moves).
//
// The tray's activity becomes the shell's callback: the icon's callback
// message is posted to its window with wParam the icon's id and lParam the
// mouse message; while it is dispatched, GetCursorPos answers the click's
// point. A middle click and the wheel have no callback here.
//
// Trays come and go (a panel that starts late, restarts or crashes). Nothing
// polls: the desktop layer's notices make the shell look again. An icon whose tray has gone waits TrayLostGraceMs for
// its tray to come back (a restarting panel); then it moves to another tray if one is there, and when none is, its
// window receives the callback with NIN_TRAYLOST, once. That timer runs only while an icon has lost its tray.
//
// The icons' Qt objects are deleted with the icon here, or, for an icon that
// is still there when the application object goes, at the start of its
// destruction: later, an icon's window would reach a display connection that
// is already closed.

#include "platform/win32/user/Shell.h"
#include "platform/desktop/TrayIcon.h"
#include "platform/desktop/TrayWatch.h"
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

using desktop::TTrayKind;

struct TIconEntry {
  HWND Window = 0;
  UINT Id = 0;
  bool HasCallback = false;
  UINT CallbackMessage = 0;
  HICON Icon = 0;
  // The copy of every size of its image, taken at the request, ascending.
  std::vector<QImage> Images;
  std::string Tip;
  // Where it is shown: created with the entry.
  std::unique_ptr<desktop::TTrayIcon> Tray;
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
    entry.Tray->LeaveBus();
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
  return Trays().Choice();
}

void RemoveFromTray(TIconEntry& entry) { entry.Tray->Remove(); }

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
void ShowOn(TIconEntry& entry, TTrayKind kind);

// The mouse message that the original shell sends for what the tray reports.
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

// The icon (hWnd, uID) on the trays: what a tray does with it becomes its
// callback, its menu comes from its provider.
std::unique_ptr<desktop::TTrayIcon> NewTrayIcon(HWND hwnd, UINT id) {
  desktop::TTrayIconEvents events;
  events.Click = [hwnd, id](desktop::TTrayClick click, QPoint at) {
    PostCallback(hwnd, id, MouseMessageOf(click), DesktopToScreen(POINT{at.x(), at.y()}));
  };
  events.Menu = [hwnd, id] { return DescribeMenu(hwnd, id); };
  events.MenuChosen = [hwnd, id](std::vector<int> chosen) { ChooseFromMenu(hwnd, id, std::move(chosen)); };
  events.Lost = [] { LookAgainSoon(); };
  events.Answered = RegistrationAnswered;
  events.Proxied = [hwnd, id] {
    const auto it = Find(hwnd, id);
    if (it != State().Icons.end()) {
      ShowOn(*it, CurrentTray());
    }
  };
  return std::make_unique<desktop::TTrayIcon>(Trays(), std::move(events));
}

// What the icon shows, now.
desktop::TTrayIconLook LookOf(const TIconEntry& entry) {
  return {QCoreApplication::applicationName(), ApplicationTitle(), entry.Images, QStringOf(entry.Tip)};
}

bool InTray(const TIconEntry& entry) { return entry.Tray->InTray(); }

// Shows the entry on the tray of kind, moving it there from another.
void ShowOn(TIconEntry& entry, TTrayKind kind) {
  if (kind == TTrayKind::None || !QCoreApplication::instance()) {
    entry.Tray->Update(LookOf(entry));
    return;
  }
  if (entry.Tray->Kind() != kind) {
    AddCleanup();
    entry.Offered = true;
    if (kind == TTrayKind::StatusNotifierItem) {
      ConnectToBus();
    }
  }
  entry.Tray->PutOn(kind, LookOf(entry), State().ForcedTray.value_or(false));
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
    entry.Tray->RegisterAgain();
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
    if (!InTray(entry)) {
      entry.Tray->DockAgain();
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
    entry.Tray->WatcherChanged(present);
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
    entry.Tray = NewTrayIcon(entry.Window, entry.Id);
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
    ShowOn(*it, it->Tray->Kind() != TTrayKind::None ? TTrayKind::None : CurrentTray());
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
    result.push_back({e.Window, e.Id, e.CallbackMessage, e.Icon, e.Tip, e.Tray->Accepted(),
                      desktop::TrayKindName(e.Tray->Kind()), e.Tray->ItemService().toStdString()});
  }
  return result;
}

void SetShellRequestObserver(std::function<void(DWORD message)> observer) {
  State().RequestObserver = std::move(observer);
}

void WatchTrays() {
  // Connecting says hello to the bus and waits for its answer: from the loop,
  // once the window that asked is on the screen, so that no start waits for
  // the bus. "Ausblenden" before that connects at once (CurrentTray).
  if (QCoreApplication::instance()) {
    QTimer::singleShot(0, QCoreApplication::instance(), [] { ConnectToBus(); });
  }
  Trays().FilterClientMessages();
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
  return it == State().Icons.end() ? nullptr : it->Tray->Window();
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
