// Window records and the sending of messages.
//
// A window is a record in a table keyed by its 32-bit handle: its class name,
// its text, its current procedure and, for a window with a face, a guarded
// pointer to the Qt widget that shows it. The widget belongs to whoever made
// the window; the record only watches it. Destroying a window erases its
// record, so that the handle is dead from then on: every later message to it
// is dropped, and the window-destroyed notice tells the queue and the timers
// to let its messages and timers go.
//
// A close request of a widget (its frame's close button, QWidget::close) does
// not close it on Qt's terms: one event filter, shared by all windows, refuses
// the close event and sends WM_CLOSE through the window's procedure chain, so
// that the program decides, and a hook in front of the window sees it.

#include "platform/win32/user/Windows.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/win32/user/DispatchGuard.h"
#include "platform/win32/user/HandleCounter.h"
#include "platform/win32/user/Messages.h"
#include "platform/win32/user/WindowProcedures.h"
#include "platform/win32/user/testing/UserSeams.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace win32 {

namespace {

struct TWindowRecord {
  std::string ClassName;
  std::string Text;
  WNDPROC Procedure = 0;
  QPointer<QWidget> Widget;
  bool Destroying = false; // WM_DESTROY is on its way
};

// Finds the window whose widget received a close event and hands the request
// to its procedure.
class TCloseFilter final : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

struct TWindowTable {
  // Ordered by handle, which is the order of creation until the counter wraps.
  std::map<HWND, TWindowRecord> Records;
  detail::THandleCounter Counter{0x00010000};
  QPointer<TCloseFilter> CloseFilter; // a child of the application object
  std::vector<TWindowDestroyedHandler> DestroyedHandlers;
};

// The window layer's whole state; nothing outside this file reaches it.
TWindowTable& Table() {
  static TWindowTable table;
  return table;
}

TWindowRecord* Find(HWND hwnd) {
  TWindowTable& table = Table();
  const auto it = table.Records.find(hwnd);
  return it == table.Records.end() ? nullptr : &it->second;
}

TCloseFilter* CloseFilter() {
  TWindowTable& table = Table();
  if (!table.CloseFilter && QCoreApplication::instance()) {
    table.CloseFilter = new TCloseFilter(QCoreApplication::instance());
  }
  return table.CloseFilter;
}

bool TCloseFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Close) {
    return false;
  }
  for (const auto& [hwnd, record] : Table().Records) {
    if (record.Widget == watched) {
      // Refused to Qt: the window closes only when its procedure says so.
      event->ignore();
      const HWND target = hwnd;
      detail::GuardedDispatch([target] { SendMessageA(target, WM_CLOSE, 0, 0); });
      return true;
    }
  }
  return false;
}

// Erases the record of hwnd and tells the subscribers that it is gone.
void Forget(HWND hwnd) {
  TWindowTable& table = Table();
  const auto it = table.Records.find(hwnd);
  if (it != table.Records.end()) {
    if (it->second.Widget && table.CloseFilter) {
      it->second.Widget->removeEventFilter(table.CloseFilter);
    }
    table.Records.erase(it);
  }
  // By index: a handler may subscribe another.
  for (std::size_t i = 0; i < table.DestroyedHandlers.size(); ++i) {
    table.DestroyedHandlers[i](hwnd);
  }
}

} // namespace

void SubscribeWindowDestroyed(TWindowDestroyedHandler handler) {
  Table().DestroyedHandlers.push_back(std::move(handler));
}

HWND CreateWindowRecord(const std::string& className, const std::string& text, WNDPROC procedure, QWidget* widget) {
  TWindowTable& table = Table();
  const HWND hwnd = table.Counter.Next([&](HWND candidate) { return table.Records.contains(candidate); });
  TWindowRecord record;
  record.ClassName = className;
  record.Text = text;
  record.Procedure = procedure;
  record.Widget = widget;
  table.Records.emplace(hwnd, std::move(record));
  if (widget) {
    if (TCloseFilter* filter = CloseFilter()) {
      widget->installEventFilter(filter);
    }
  }
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  TWindowRecord* record = Find(hwnd);
  if (!record || record->Destroying) {
    return FALSE;
  }
  record->Destroying = true;
  // The window is still alive while it handles WM_DESTROY; whatever that
  // handler does, the record goes afterwards.
  const rtl::TScopeExit forget([hwnd] { Forget(hwnd); });
  SendMessageA(hwnd, WM_DESTROY, 0, 0);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

QWidget* WindowWidget(HWND hwnd) {
  const TWindowRecord* record = Find(hwnd);
  return record ? record->Widget.data() : nullptr;
}

std::string WindowClassName(HWND hwnd) {
  const TWindowRecord* record = Find(hwnd);
  return record ? record->ClassName : std::string();
}

std::string GetWindowText(HWND hwnd) {
  const TWindowRecord* record = Find(hwnd);
  return record ? record->Text : std::string();
}

BOOL SetWindowText(HWND hwnd, const std::string& text) {
  TWindowRecord* record = Find(hwnd);
  if (!record) {
    return FALSE;
  }
  record->Text = text;
  return TRUE;
}

LONG GetWindowLongA(HWND hwnd, int index) {
  const TWindowRecord* record = Find(hwnd);
  if (!record || index != GWL_WNDPROC) {
    return 0;
  }
  return static_cast<LONG>(record->Procedure);
}

LONG SetWindowLongA(HWND hwnd, int index, LONG newValue) {
  TWindowRecord* record = Find(hwnd);
  if (!record || index != GWL_WNDPROC) {
    return 0;
  }
  // Any value is taken, as on the original platform; a call to an id that is
  // no procedure is refused when it happens.
  const WNDPROC previous = record->Procedure;
  record->Procedure = static_cast<WNDPROC>(newValue);
  return static_cast<LONG>(previous);
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const TWindowRecord* record = Find(hwnd);
  if (!record) {
    return 0;
  }
  return CallWindowProcA(record->Procedure, hwnd, msg, wParam, lParam);
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return procedure == 0 ? DefWindowProcA(hwnd, msg, wParam, lParam)
                        : CallRegisteredProcedure(procedure, hwnd, msg, wParam, lParam);
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  switch (msg) {
  case WM_CLOSE:
    if (QWidget* widget = WindowWidget(hwnd)) {
      widget->hide();
    }
    DestroyWindow(hwnd);
    return 0;
  case WM_QUERYENDSESSION:
    return TRUE;
  default:
    return 0;
  }
}

std::vector<HWND> detail::WindowsWithFace() {
  std::vector<HWND> result;
  for (const auto& [hwnd, record] : Table().Records) {
    if (record.Widget && !record.Destroying) {
      result.push_back(hwnd);
    }
  }
  return result;
}

void DestroyAllWindows() {
  // Each window is destroyed in order; a WM_DESTROY handler may destroy
  // others, so the table is read afresh every time.
  while (!Table().Records.empty()) {
    const HWND hwnd = Table().Records.begin()->first;
    if (!DestroyWindow(hwnd)) {
      Table().Records.erase(hwnd);
    }
  }
}

} // namespace win32
