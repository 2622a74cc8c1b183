// The shell's notification area.
//
// The icons are kept in the order they were added, keyed by (window, id).
// Each holds its own copy of the image it was given (the shell copies an
// icon, so the program may free its handle at once) and is shown by an icon
// of the desktop layer's notification area (NotificationArea.h), which
// chooses the tray, keeps the icon there while trays come and go, and says
// when it is lost: on a StatusNotifierItem host a right click comes with the
// point where the host wants the menu, on an XEmbed tray a press of the left
// or right button and a left double click are reported on the press, with
// the pointer's place, as the original shell reports WM_RBUTTONDOWN (neither
// button releases nor mouse moves).
//
// What the icon tells becomes the shell's callback: the icon's callback
// message is posted to its window with wParam the icon's id and lParam the
// mouse message, or NIN_TRAYLOST for an icon that is lost; while a click is
// dispatched, GetCursorPos answers its point. A middle click and the wheel
// have no callback here. The area's timers are the shell's own window's.

#include "platform/win32/user/Shell.h"
#include "platform/desktop/NotificationArea.h"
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

static_assert(TrayLostGraceMs == desktop::TNotificationArea::LostGraceMs);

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
  std::unique_ptr<desktop::TNotificationIcon> Tray;
};

struct TShellState {
  std::vector<TIconEntry> Icons;
  std::function<void(DWORD)> RequestObserver;
  std::function<std::string()> TitleSource;
  // The shell's own window, which receives the area's timers.
  HWND TimerWindow = 0;
  // Where the menu of each icon comes from, for a tray that draws it.
  std::map<std::pair<HWND, UINT>, TTrayMenuProvider> MenuProviders;
  // The trays of the desktop; made last, as its timers are the shell's.
  std::unique_ptr<desktop::TNotificationArea> Area;
};

desktop::TAreaTimer MakeTimer(std::function<void()> due);

TShellState* MakeState() {
  auto* state = new TShellState;
  state->Area = std::make_unique<desktop::TNotificationArea>(MakeTimer);
  return state;
}

// The notification area's whole state; nothing outside this file reaches it.
// It is never destroyed: the process may end from within the loop (the X
// server gone), and then nothing of Qt may be reached from a destructor.
// A normal end takes the icons away at the start of the application
// object's destruction (the area sees to it).
TShellState& State() {
  static TShellState* state = MakeState();
  return *state;
}

desktop::TNotificationArea& Area() { return *State().Area; }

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
    // Looked up now: the provider may have changed since the tray's request.
    const TTrayMenuProvider provider = MenuProviderOf(hwnd, id);
    if (provider.Choose) {
      provider.Choose(chosen);
    }
  });
}

// ---- The area's timers ----

// What each of the area's timers runs, by its id. Apart from the state, as
// the area makes its timers while the state is being made.
std::map<UINT_PTR, std::function<void()>>& TimerDues() {
  static auto* dues = new std::map<UINT_PTR, std::function<void()>>;
  return *dues;
}

// The shell's own window, which receives the area's timers.
HWND TimerWindow() {
  TShellState& state = State();
  if (!IsWindow(state.TimerWindow)) {
    static const WNDPROC procedure = RegisterWindowProcedure([](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
      if (msg != WM_TIMER) {
        return 0;
      }
      KillTimer(hwnd, wParam);
      const auto it = TimerDues().find(wParam);
      if (it != TimerDues().end()) {
        // A copy: what it runs may start the timer again.
        const std::function<void()> due = it->second;
        due();
      }
      return 0;
    });
    state.TimerWindow = CreateWindowRecord("ShellTrayTimer", std::string(), procedure);
  }
  return state.TimerWindow;
}

// A timer of the shell's window, numbered in the order the area makes them.
desktop::TAreaTimer MakeTimer(std::function<void()> due) {
  std::map<UINT_PTR, std::function<void()>>& dues = TimerDues();
  const UINT_PTR id = dues.size() + 1;
  dues[id] = std::move(due);
  desktop::TAreaTimer timer;
  timer.Start = [id](unsigned ms) { return SetTimer(TimerWindow(), id, ms) != 0; };
  timer.Stop = [id] {
    if (IsWindow(State().TimerWindow)) {
      KillTimer(State().TimerWindow, id);
    }
  };
  return timer;
}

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

// The icon (hWnd, uID) in the area: what it tells becomes its callback, its
// menu comes from its provider.
std::unique_ptr<desktop::TNotificationIcon> NewTrayIcon(HWND hwnd, UINT id) {
  desktop::TIconNotices notices;
  notices.Click = [hwnd, id](desktop::TTrayClick click, QPoint at) {
    PostCallback(hwnd, id, MouseMessageOf(click), DesktopToScreen(POINT{at.x(), at.y()}));
  };
  notices.Menu = [hwnd, id] { return DescribeMenu(hwnd, id); };
  notices.MenuChosen = [hwnd, id](std::vector<int> chosen) { ChooseFromMenu(hwnd, id, std::move(chosen)); };
  notices.Lost = [hwnd, id] { PostCallback(hwnd, id, NIN_TRAYLOST, std::nullopt); };
  return std::make_unique<desktop::TNotificationIcon>(Area(), std::move(notices));
}

// What the icon shows, now.
desktop::TIconLook LookOf(const TIconEntry& entry) {
  return {QCoreApplication::applicationName(), ApplicationTitle(), entry.Images, QStringOf(entry.Tip)};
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
    state.Icons.back().Tray->Show(LookOf(state.Icons.back()));
    return TRUE;
  }
  case NIM_MODIFY:
    if (it == state.Icons.end()) {
      return FALSE;
    }
    Apply(*it, *data);
    it->Tray->Show(LookOf(*it));
    return TRUE;
  default: // NIM_DELETE
    if (it == state.Icons.end()) {
      return FALSE;
    }
    it->Tray->Remove();
    state.Icons.erase(it);
    return TRUE;
  }
}

std::vector<TShellIcon> ShellIcons() {
  std::vector<TShellIcon> result;
  for (const TIconEntry& e : State().Icons) {
    const desktop::TIconPlace place = e.Tray->Place();
    result.push_back({e.Window, e.Id, e.CallbackMessage, e.Icon, e.Tip, place.Taken, place.Tray, place.Name});
  }
  return result;
}

void SetShellRequestObserver(std::function<void(DWORD message)> observer) {
  State().RequestObserver = std::move(observer);
}

void WatchTrays() { Area().Watch(); }

void SetApplicationTitleSource(std::function<std::string()> title) { State().TitleSource = std::move(title); }

bool TrayAvailable() { return Area().Available(); }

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
  Area().Leave();
  state.Icons.clear();
  if (IsWindow(state.TimerWindow)) {
    DestroyWindow(state.TimerWindow);
  }
  state.TimerWindow = 0;
  state.MenuProviders.clear();
}

} // namespace win32
