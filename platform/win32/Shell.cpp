// The shell's notification area.
//
// The icons are kept in the order they were added, keyed by (window, id).
// Each holds its own copy of the image it was given (the shell copies an
// icon, so the program may free its handle at once) and, when the desktop has
// a tray, a QSystemTrayIcon that shows it. The Qt icon is a child of the
// application object and is deleted with the icon here, or, for an icon that
// is still there when the application object goes, at the start of its
// destruction: deleted later, among its children, a tray icon would reach a
// display connection that is already closed.
//
// Qt's tray activity is turned into the shell's callback: the icon's callback
// message is posted to its window with wParam the icon's id and lParam the
// mouse message. Qt reports a right-button press as Context (on the press, as
// the original shell reports WM_RBUTTONDOWN), a left press as Trigger and a
// double click as DoubleClick. Qt reports neither button releases nor mouse
// moves; a middle click has no callback here.

#include "platform/win32/Icons.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Messages.h"
#include "platform/win32/Shell.h"
#include "platform/win32/Windows.h"

#include "platform/rtl/Utf8.h"

#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

constexpr DWORD RecordSize = sizeof(NOTIFYICONDATAA);  // 88
constexpr std::size_t TipField = sizeof(NOTIFYICONDATAA::szTip);  // 64

struct TIconEntry {
  HWND Window = 0;
  UINT Id = 0;
  bool HasCallback = false;
  UINT CallbackMessage = 0;
  HICON Icon = 0;
  QImage Image;  // the copy taken at the request
  std::string Tip;
  QPointer<QSystemTrayIcon> TrayIcon;
  // What the Qt icon shows now. A new image makes Qt repaint the icon's
  // window, which costs wake-ups once a second while the tip follows the
  // clock, so image and tip are handed on only when they change.
  QImage TrayImage;
  std::string TrayTip;
};

struct TShellState {
  std::vector<TIconEntry> Icons;
  std::function<void(DWORD)> RequestObserver;
  std::optional<bool> ForcedTray;
  bool CleanupAdded = false;  // RemoveAllFromTray runs when the application object goes
};

// The notification area's whole state; nothing outside this file reaches it.
TShellState& State() {
  static TShellState state;
  return state;
}

std::vector<TIconEntry>::iterator Find(HWND hwnd, UINT id) {
  std::vector<TIconEntry>& icons = State().Icons;
  return std::find_if(icons.begin(), icons.end(),
                      [&](const TIconEntry& e) { return e.Window == hwnd && e.Id == id; });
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

QIcon QtIconOf(const QImage& image) {
  if (image.isNull()) {
    // An icon without an image keeps its place in the tray, empty.
    QPixmap empty(16, 16);
    empty.fill(Qt::transparent);
    return QIcon(empty);
  }
  return QIcon(QPixmap::fromImage(image));
}

} // namespace

void PostTrayCallback(HWND hwnd, UINT id, UINT mouseMessage) {
  const auto it = Find(hwnd, id);
  if (it == State().Icons.end() || !it->HasCallback) {
    return;
  }
  // A window that is gone by now gets nothing: PostMessageA refuses it.
  PostMessageA(hwnd, it->CallbackMessage, static_cast<WPARAM>(id), static_cast<LPARAM>(mouseMessage));
}

namespace {

void RemoveFromTray(TIconEntry& entry) {
  if (entry.TrayIcon) {
    entry.TrayIcon->hide();
    delete entry.TrayIcon.data();
  }
}

// Runs at the start of the application object's destruction.
void RemoveAllFromTray() {
  for (TIconEntry& entry : State().Icons) {
    RemoveFromTray(entry);
  }
}

// Shows the entry in the tray, creating its Qt icon when the desktop has a
// tray and it has none yet; refreshes image and tip of one it has.
void ShowInTray(TIconEntry& entry) {
  if (!entry.TrayIcon) {
    if (!TrayAvailable() || !QCoreApplication::instance()) {
      return;
    }
    if (!State().CleanupAdded) {
      qAddPostRoutine(RemoveAllFromTray);
      State().CleanupAdded = true;
    }
    auto* trayIcon = new QSystemTrayIcon(QCoreApplication::instance());
    const HWND hwnd = entry.Window;
    const UINT id = entry.Id;
    QObject::connect(trayIcon, &QSystemTrayIcon::activated, trayIcon,
                     [hwnd, id](QSystemTrayIcon::ActivationReason reason) {
                       switch (reason) {
                       case QSystemTrayIcon::Context:
                         PostTrayCallback(hwnd, id, WM_RBUTTONDOWN);
                         break;
                       case QSystemTrayIcon::Trigger:
                         PostTrayCallback(hwnd, id, WM_LBUTTONDOWN);
                         break;
                       case QSystemTrayIcon::DoubleClick:
                         PostTrayCallback(hwnd, id, WM_LBUTTONDBLCLK);
                         break;
                       default:
                         break;
                       }
                     });
    entry.TrayIcon = trayIcon;
    entry.TrayIcon->setIcon(QtIconOf(entry.Image));
    entry.TrayImage = entry.Image;
    entry.TrayIcon->setToolTip(QString::fromUtf8(entry.Tip.data(), static_cast<qsizetype>(entry.Tip.size())));
    entry.TrayTip = entry.Tip;
    entry.TrayIcon->show();
    return;
  }
  if (entry.Image != entry.TrayImage) {
    entry.TrayIcon->setIcon(QtIconOf(entry.Image));
    entry.TrayImage = entry.Image;
  }
  if (entry.Tip != entry.TrayTip) {
    entry.TrayIcon->setToolTip(QString::fromUtf8(entry.Tip.data(), static_cast<qsizetype>(entry.Tip.size())));
    entry.TrayTip = entry.Tip;
  }
  if (!entry.TrayIcon->isVisible()) {
    entry.TrayIcon->show();
  }
}

// Takes the fields that uFlags names.
void Apply(TIconEntry& entry, const NOTIFYICONDATAA& data) {
  if (data.uFlags & NIF_MESSAGE) {
    entry.HasCallback = true;
    entry.CallbackMessage = data.uCallbackMessage;
  }
  if (data.uFlags & NIF_ICON) {
    entry.Icon = data.hIcon;
    entry.Image = IconImage(data.hIcon);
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
    ShowInTray(state.Icons.back());
    return TRUE;
  }
  case NIM_MODIFY:
    if (it == state.Icons.end()) {
      return FALSE;
    }
    Apply(*it, *data);
    ShowInTray(*it);
    return TRUE;
  default:  // NIM_DELETE
    if (it == state.Icons.end()) {
      return FALSE;
    }
    RemoveFromTray(*it);
    state.Icons.erase(it);
    return TRUE;
  }
}

std::vector<TShellIcon> ShellIcons() {
  std::vector<TShellIcon> result;
  for (const TIconEntry& e : State().Icons) {
    result.push_back({e.Window, e.Id, e.CallbackMessage, e.Icon, e.Tip, !e.TrayIcon.isNull() && e.TrayIcon->isVisible()});
  }
  return result;
}

void SetShellRequestObserver(std::function<void(DWORD message)> observer) {
  State().RequestObserver = std::move(observer);
}

bool TrayAvailable() {
  if (State().ForcedTray) {
    return *State().ForcedTray;
  }
  return QCoreApplication::instance() && QSystemTrayIcon::isSystemTrayAvailable();
}

void SetTrayAvailableOverride(std::optional<bool> available) { State().ForcedTray = available; }

QSystemTrayIcon* ShellTrayIcon(HWND hWnd, UINT uID) {
  const auto it = Find(hWnd, uID);
  return it == State().Icons.end() ? nullptr : it->TrayIcon.data();
}

void ClearNotificationArea() {
  RemoveAllFromTray();
  State().Icons.clear();
}

} // namespace win32
