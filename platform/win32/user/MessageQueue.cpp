// The thread's message queue and the loop on Qt's event loop.
//
// Posted messages wait in a queue of our own. Whenever it holds something to
// deliver, one wake-up event waits in Qt's event queue for a pump object; the
// wake-ups are coalesced, so a burst of posts costs one Qt event. Whatever Qt
// loop runs (the main loop, a popup menu's, a message box's) delivers the
// wake-up, and the pump dispatches the messages that were queued when it
// started; later ones get a wake-up of their own, so Qt's input and paint
// events are never starved by a handler that keeps posting.
//
// The quit message is queued like any other, in order. Who takes it:
// - the main loop (RunMessageLoop): the pump, in the main loop or any loop
//   nested in it, takes it out and ends the main loop with its code. The main
//   loop delivers nothing after it, so what was posted behind it waits for
//   the next loop or ProcessPendingMessages. A quit taken inside a loop
//   nested in the main loop (a popup menu, a message box) closes the open
//   popups and modal dialogs, so that their loops return and the main loop
//   ends at once: nothing waits for a user who may not even see them. The
//   nested loop may still deliver what follows the quit until it returns;
// - ProcessPendingMessages: it takes it out and reports true; if the main
//   loop runs, that ends as well once control is back with it;
// - while neither runs, the quit message stays in the queue (messages behind
//   it are delivered) until one of them meets it.

#include "platform/win32/user/MessageQueue.h"
#include "platform/win32/user/Cursor.h"
#include "platform/win32/user/DispatchGuard.h"
#include "platform/win32/user/Messages.h"
#include "platform/win32/user/Windows.h"
#include "platform/win32/user/testing/UserSeams.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeGuard.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <optional>

namespace win32 {

namespace {

struct TQueued {
  MSG Message;
  std::uint64_t Serial;        // the order of posting
  std::optional<POINT> Cursor; // what GetCursorPos answers during its dispatch
};

class TMessagePump final : public QObject {
public:
  using QObject::QObject;

protected:
  bool event(QEvent* event) override;
};

struct TQueueState {
  std::deque<TQueued> Queue;
  std::uint64_t NextSerial = 1;
  QPointer<TMessagePump> Pump; // a child of the application object
  bool WakePending = false;
  QEventLoop* MainLoop = nullptr;
  int MainLoopLevel = 0;       // Qt's loop level inside the main loop
  bool MainLoopEnding = false; // the main loop took its quit message
  int ProcessDepth = 0;        // nested ProcessPendingMessages calls
  bool QuitMet = false;        // ProcessPendingMessages took a quit message

  // The messages of a window go with it.
  TQueueState() { SubscribeWindowDestroyed(DropQueuedMessages); }
  static void DropQueuedMessages(HWND hwnd);
};

// The queue's whole state; nothing outside this file reaches it.
TQueueState& State() {
  static TQueueState state;
  return state;
}

void TQueueState::DropQueuedMessages(HWND hwnd) {
  std::erase_if(State().Queue, [hwnd](const TQueued& entry) { return entry.Message.hwnd == hwnd; });
}

QEvent::Type WakeEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// A quit message is taken only where someone can act on it.
bool CanTakeQuit() {
  const TQueueState& state = State();
  return state.MainLoop != nullptr || state.ProcessDepth > 0;
}

bool Deliverable(const TQueued& entry) { return entry.Message.message != WM_QUIT || CanTakeQuit(); }

// Once the main loop has taken its quit message, the main loop itself
// dispatches nothing more; loops nested in it and ProcessPendingMessages do.
bool Halted() {
  const TQueueState& state = State();
  return state.MainLoopEnding && state.ProcessDepth == 0 &&
         QThread::currentThread()->loopLevel() <= state.MainLoopLevel;
}

bool HasDeliverable() {
  if (Halted()) {
    return false;
  }
  for (const TQueued& entry : State().Queue) {
    if (Deliverable(entry)) {
      return true;
    }
  }
  return false;
}

void Wake() {
  TQueueState& state = State();
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) {
    return;
  }
  if (!state.Pump) {
    // A new pump (the first, or one after the application object was
    // replaced): a wake-up posted to the old one went with it.
    state.Pump = new TMessagePump(application);
    state.WakePending = false;
  }
  if (!state.WakePending) {
    state.WakePending = true;
    QCoreApplication::postEvent(state.Pump, new QEvent(WakeEventType()));
  }
}

// Closes every open popup and modal dialog, the topmost first, so that the
// loops they run return. A popup or dialog that refuses to close is hidden;
// the bound keeps a widget that reopens itself from holding the loop here.
void CloseNestedLoops() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    return;
  }
  for (int bound = 0; bound < 64; ++bound) {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      if (!popup->close()) {
        popup->hide();
      }
      continue;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
      return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->done(QDialog::Rejected);
    } else if (!modal->close()) {
      modal->hide();
    }
  }
}

void TakeQuit(int exitCode) {
  TQueueState& state = State();
  if (state.ProcessDepth > 0) {
    state.QuitMet = true;
  }
  if (state.MainLoop) {
    state.MainLoopEnding = true;
    state.MainLoop->exit(exitCode);
    // Make sure a loop waiting for events looks at its exit flag.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
      dispatcher->wakeUp();
    }
    if (QThread::currentThread()->loopLevel() > state.MainLoopLevel) {
      CloseNestedLoops();
    }
  }
}

// Dispatches the deliverable messages that were posted before the call, in
// order. Handlers may post, destroy windows (which drops their messages) or
// call this again; every step looks at the queue afresh. Returns how many
// messages were taken out.
int DeliverRound() {
  TQueueState& state = State();
  const std::uint64_t end = state.NextSerial;
  std::uint64_t after = 0;
  int taken = 0;
  for (;;) {
    if (Halted()) {
      return taken;
    }
    auto it = state.Queue.begin();
    while (it != state.Queue.end() && (it->Serial <= after || !Deliverable(*it))) {
      ++it;
    }
    if (it == state.Queue.end() || it->Serial >= end) {
      return taken;
    }
    const MSG message = it->Message;
    const std::optional<POINT> cursor = it->Cursor;
    after = it->Serial;
    state.Queue.erase(it);
    ++taken;
    if (message.message == WM_QUIT) {
      TakeQuit(static_cast<int>(message.wParam));
    } else {
      // Each message sees its own cursor position (or the live one); a
      // message dispatched in a loop nested in this one sees its own too.
      std::optional<POINT>& current = detail::DispatchCursor();
      const std::optional<POINT> outer = current;
      current = cursor;
      const rtl::TScopeExit restore([&current, outer] { current = outer; });
      SendMessageA(message.hwnd, message.message, message.wParam, message.lParam);
    }
  }
}

bool TMessagePump::event(QEvent* event) {
  if (event->type() != WakeEventType()) {
    return QObject::event(event);
  }
  State().WakePending = false;
  detail::GuardedDispatch([] { DeliverRound(); });
  if (HasDeliverable()) {
    Wake();
  }
  return true;
}

} // namespace

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == 0 || !IsWindow(hwnd)) {
    return FALSE;
  }
  TQueueState& state = State();
  state.Queue.push_back({MSG{hwnd, msg, wParam, lParam}, state.NextSerial++, std::nullopt});
  Wake();
  return TRUE;
}

BOOL detail::PostMessageWithCursor(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, POINT cursor) {
  if (hwnd == 0 || !IsWindow(hwnd)) {
    return FALSE;
  }
  TQueueState& state = State();
  state.Queue.push_back({MSG{hwnd, msg, wParam, lParam}, state.NextSerial++, cursor});
  Wake();
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  TQueueState& state = State();
  state.Queue.push_back({MSG{0, WM_QUIT, static_cast<WPARAM>(exitCode), 0}, state.NextSerial++, std::nullopt});
  if (CanTakeQuit()) {
    Wake();
  }
}

int detail::RunMainLoop() {
  TQueueState& state = State();
  if (state.MainLoop) {
    throw rtl::Exception("RunMessageLoop: the main loop runs already");
  }
  if (!QCoreApplication::instance()) {
    throw rtl::Exception("RunMessageLoop: there is no application object");
  }
  QEventLoop loop;
  state.MainLoop = &loop;
  state.MainLoopLevel = QThread::currentThread()->loopLevel() + 1;
  state.MainLoopEnding = false;
  const rtl::TScopeExit leave([&state] {
    state.MainLoop = nullptr;
    state.MainLoopEnding = false;
  });
  if (HasDeliverable()) {
    Wake(); // a quit message that waited for the loop
  }
  return loop.exec();
}

bool MessageLoopRunning() { return State().MainLoop != nullptr; }

bool ProcessPendingMessages() {
  TQueueState& state = State();
  const bool outerQuitMet = state.QuitMet;
  state.QuitMet = false;
  ++state.ProcessDepth;
  // An outer call reports a quit that an inner one met as well; the
  // outermost call leaves nothing behind.
  const rtl::TScopeExit leave([&state, outerQuitMet] {
    --state.ProcessDepth;
    state.QuitMet = state.ProcessDepth > 0 && (state.QuitMet || outerQuitMet);
  });
  // Qt's pending events first (they may post), then our messages; again
  // until a round finds nothing left of ours.
  int taken = 0;
  do {
    if (QCoreApplication::instance()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    taken = DeliverRound();
  } while (taken > 0 || HasDeliverable());
  return state.QuitMet;
}

void ClearMessageQueue() {
  TQueueState& state = State();
  state.Queue.clear();
  state.QuitMet = false;
}

} // namespace win32
