// Timers: SetTimer and KillTimer, with expiry as WM_TIMER through the
// window's procedure.
//
// Each timer is a record (window, id, period, due tick) on the steady count
// of the time source in force.
// - With the system clocks, one single-shot QTimer stands for all of them,
//   armed for the earliest due time; the process wakes for nothing else, and
//   a timer that is never due costs no wake-up. The QTimer fires in whatever
//   Qt loop runs, so timers tick while a menu or a message box is open.
// - With a manual time source, nothing fires on its own: the source's Advance
//   calls the hook installed here, which fires every timer that falls due on
//   the way, earliest first (equal due times: the one set first), with the
//   clocks standing at that due time.
// A timer that fired is due again one period after its due time. When that
// has already passed (the process was held up), it is due one period from
// now: a late timer fires once, never a backlog of expiries, as the original
// platform coalesces WM_TIMER. Before each WM_TIMER goes out, the record is
// updated and the QTimer re-armed, so a handler that kills, restarts or sets
// timers (or runs a loop of its own) finds everything in order.

#include "platform/win32/user/Timers.h"
#include "platform/win32/kernel/TimeSource.h"
#include "platform/win32/user/DispatchGuard.h"
#include "platform/win32/user/Messages.h"
#include "platform/win32/user/Windows.h"
#include "platform/win32/user/testing/UserSeams.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <vector>

namespace win32 {

namespace {

struct TTimerRecord {
  HWND Window;
  UINT_PTR Id;
  std::int64_t Period; // 1 .. INT_MAX ms
  std::int64_t Due;    // on the time source's steady count
  std::uint64_t Order; // when it was last set: ties of due times go by it
};

struct TTimerState {
  std::vector<TTimerRecord> Timers;
  std::uint64_t NextOrder = 1;
  bool Exhausted = false;
  bool HookInstalled = false;
  QPointer<QTimer> Wake; // a child of the application object

  // The timers of a window go with it.
  TTimerState() { SubscribeWindowDestroyed(KillWindowTimers); }
  static void KillWindowTimers(HWND hwnd);
};

// The timers' whole state; nothing outside this file reaches it.
TTimerState& State() {
  static TTimerState state;
  return state;
}

std::vector<TTimerRecord>::iterator FindTimer(HWND hwnd, UINT_PTR id) {
  std::vector<TTimerRecord>& timers = State().Timers;
  return std::find_if(timers.begin(), timers.end(),
                      [&](const TTimerRecord& t) { return t.Window == hwnd && t.Id == id; });
}

// The timer due first at or before limit, or end().
std::vector<TTimerRecord>::iterator EarliestDue(std::int64_t limit) {
  std::vector<TTimerRecord>& timers = State().Timers;
  auto best = timers.end();
  for (auto it = timers.begin(); it != timers.end(); ++it) {
    if (it->Due <= limit &&
        (best == timers.end() || it->Due < best->Due || (it->Due == best->Due && it->Order < best->Order))) {
      best = it;
    }
  }
  return best;
}

void OnWake();

// Arms the QTimer for the earliest due time, or stops it when there is
// nothing to wait for or a manual source is in force.
void Rearm() {
  TTimerState& state = State();
  TTimeSource& source = CurrentTimeSource();
  if (state.Timers.empty() || source.IsManual() || !QCoreApplication::instance()) {
    if (state.Wake) {
      state.Wake->stop();
    }
    return;
  }
  if (!state.Wake) {
    state.Wake = new QTimer(QCoreApplication::instance());
    state.Wake->setSingleShot(true);
    // Precise, so that it never fires before the due time: a coarse timer may
    // come early and would cost a second wake-up.
    state.Wake->setTimerType(Qt::PreciseTimer);
    QObject::connect(state.Wake, &QTimer::timeout, state.Wake, [] { detail::GuardedDispatch(OnWake); });
  }
  std::int64_t due = state.Timers.front().Due;
  for (const TTimerRecord& t : state.Timers) {
    due = std::min(due, t.Due);
  }
  const std::int64_t wait = std::clamp<std::int64_t>(due - source.TickMs(), 0, INT_MAX);
  state.Wake->start(static_cast<int>(wait));
}

// Fires the timer due first at or before limit; now is the moment of firing.
// Returns false when none is due.
bool FireOne(std::int64_t limit, TManualTimeSource* manual) {
  auto it = EarliestDue(limit);
  if (it == State().Timers.end()) {
    return false;
  }
  std::int64_t now = limit;
  if (manual) {
    manual->StepTo(it->Due);
    now = it->Due;
  }
  const HWND window = it->Window;
  const UINT_PTR id = it->Id;
  it->Due += it->Period;
  if (it->Due <= now) {
    it->Due = now + it->Period;
  }
  if (!manual) {
    Rearm();
  }
  SendMessageA(window, WM_TIMER, static_cast<WPARAM>(id), 0);
  return true;
}

void OnWake() {
  TTimeSource& source = CurrentTimeSource();
  if (source.IsManual()) {
    return;
  }
  const std::int64_t now = source.TickMs();
  while (FireOne(now, nullptr)) {
  }
  Rearm();
}

void TTimerState::KillWindowTimers(HWND hwnd) {
  std::erase_if(State().Timers, [hwnd](const TTimerRecord& t) { return t.Window == hwnd; });
  Rearm();
}

void AdvanceHook(TManualTimeSource& source, std::int64_t targetTick) {
  while (FireOne(targetTick, &source)) {
  }
}

} // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) {
  TTimerState& state = State();
  if (!state.HookInstalled) {
    // Installed on first use rather than at start-up, so that nothing depends
    // on the order in which static objects come to life.
    TManualTimeSource::SetAdvanceHook(AdvanceHook);
    state.HookInstalled = true;
  }
  // Id 0 could not be told from the failure result.
  if (state.Exhausted || id == 0 || !IsWindow(hwnd)) {
    return 0;
  }
  const std::int64_t period = std::clamp<std::int64_t>(elapseMs, 1, INT_MAX);
  const std::int64_t due = CurrentTimeSource().TickMs() + period;
  auto it = FindTimer(hwnd, id);
  if (it == state.Timers.end()) {
    state.Timers.push_back({hwnd, id, period, due, state.NextOrder++});
  } else {
    it->Period = period;
    it->Due = due;
    it->Order = state.NextOrder++;
  }
  Rearm();
  return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  TTimerState& state = State();
  auto it = FindTimer(hwnd, id);
  if (it == state.Timers.end()) {
    return FALSE;
  }
  state.Timers.erase(it);
  Rearm();
  return TRUE;
}

void SetTimersExhausted(bool exhausted) { State().Exhausted = exhausted; }

int ActiveTimerCount() { return static_cast<int>(State().Timers.size()); }

void KillAllTimers() {
  State().Timers.clear();
  Rearm();
}

} // namespace win32
