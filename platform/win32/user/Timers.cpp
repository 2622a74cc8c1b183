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
//
// The phase of a timer is the platform's to choose. A timer whose period
// divides a second ticks on the wall clock's grid: at the first point after
// it was set, or after it last fired, where the wall clock stands on a whole
// multiple of the period (the time source's second phase). A clock that
// shows seconds then shows each new one as it begins, and no tick comes
// later than one period after the one before, or after the timer was set.
// The grid is looked at again whenever the timers are (each wake-up, each
// SetTimer or KillTimer, each step of the manual clock): when the wall clock
// was set, the due times move to the new grid, and a tick whose point has
// already passed on it fires at once. A grid timer that fired late (the
// process was held up) is due at the next grid point after it fired.
//
// Any other timer is due again one period after its due time. When that has
// already passed, it is due one period from now: a late timer fires once,
// never a backlog of expiries, as the original platform coalesces WM_TIMER.
// Before each WM_TIMER goes out, the record is updated and the QTimer
// re-armed, so a handler that kills, restarts or sets timers (or runs a loop
// of its own) finds everything in order.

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
#include <functional>
#include <vector>

namespace win32 {

namespace {

constexpr std::int64_t NsPerMs = 1'000'000;
constexpr std::int64_t NsPerSecond = 1'000'000'000;
// Readings of the second phase that differ by less than this are the same
// phase read twice; more is a step of the wall clock. Well below the
// millisecond by which the system clocks aim past a second's beginning.
constexpr std::int64_t PhaseStepNs = 100'000;

struct TTimerRecord {
  HWND Window;
  UINT_PTR Id;
  std::int64_t Period; // 1 .. INT_MAX ms
  std::int64_t Due;    // on the time source's steady count
  std::uint64_t Order; // when it was last set: ties of due times go by it
  bool OnGrid;         // the period divides a second
  std::int64_t Anchor; // on the grid: when it was set or last fired
};

struct TTimerState {
  std::vector<TTimerRecord> Timers;
  std::uint64_t NextOrder = 1;
  std::int64_t PhaseNs = -1; // the grid's second phase in use; -1: not read yet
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

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// The first point of the grid of periodMs after the steady count anchorMs,
// rounded up to the millisecond: a tick there never comes before the point.
// It lies in (anchorMs, anchorMs + periodMs].
std::int64_t GridDueAfter(std::int64_t anchorMs, std::int64_t periodMs, std::int64_t phaseNs) {
  const std::int64_t secondMs = FloorDiv(anchorMs, 1000) * 1000;
  const std::int64_t withinNs = (anchorMs - secondMs) * NsPerMs; // 0 .. 999'000'000
  const std::int64_t periodNs = periodMs * NsPerMs;              // 1 ms .. 1 s
  // The grid's points are phaseNs + k * periodNs for every whole k.
  const std::int64_t k = FloorDiv(withinNs - phaseNs, periodNs) + 1;
  const std::int64_t pointNs = phaseNs + k * periodNs; // withinNs < pointNs <= withinNs + periodNs
  return secondMs + (pointNs + NsPerMs - 1) / NsPerMs;
}

// Reads the second phase of source and, when the wall clock has stepped
// since the last reading, takes the new one; puts every grid timer's due
// time on the grid in use.
void PlaceOnGrid(TTimeSource& source) {
  TTimerState& state = State();
  if (std::none_of(state.Timers.begin(), state.Timers.end(), [](const TTimerRecord& t) { return t.OnGrid; })) {
    return;
  }
  const std::int64_t phase = source.SecondPhaseNs();
  const std::int64_t apart = phase > state.PhaseNs ? phase - state.PhaseNs : state.PhaseNs - phase;
  if (state.PhaseNs < 0 || std::min(apart, NsPerSecond - apart) > PhaseStepNs) {
    state.PhaseNs = phase;
  }
  for (TTimerRecord& t : state.Timers) {
    if (t.OnGrid) {
      t.Due = GridDueAfter(t.Anchor, t.Period, state.PhaseNs);
    }
  }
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
  PlaceOnGrid(source);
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

// Steps a manual source's clocks to a steady count, firing nothing.
using TStepTo = std::function<void(std::int64_t tick)>;

// Fires the timer due first at or before limit; now is the moment of firing.
// A manual source (source and stepTo given) is stepped to the timer's due
// time first. Returns false when none is due.
bool FireOne(std::int64_t limit, TTimeSource* manual, const TStepTo* stepTo) {
  auto it = EarliestDue(limit);
  if (it == State().Timers.end()) {
    return false;
  }
  std::int64_t now = limit;
  if (manual != nullptr && stepTo != nullptr) {
    // A grid timer whose point a step of the wall clock put in the past
    // fires now.
    (*stepTo)(it->Due);
    now = manual->TickMs();
  }
  const HWND window = it->Window;
  const UINT_PTR id = it->Id;
  if (it->OnGrid) {
    it->Anchor = now;
    it->Due = GridDueAfter(now, it->Period, State().PhaseNs);
  } else {
    it->Due += it->Period;
    if (it->Due <= now) {
      it->Due = now + it->Period;
    }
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
  // The grid is read afresh first: a wake-up that comes before its point
  // on it (the wall clock was set back meanwhile) fires nothing.
  PlaceOnGrid(source);
  const std::int64_t now = source.TickMs();
  while (FireOne(now, nullptr, nullptr)) {
  }
  Rearm();
}

void TTimerState::KillWindowTimers(HWND hwnd) {
  std::erase_if(State().Timers, [hwnd](const TTimerRecord& t) { return t.Window == hwnd; });
  Rearm();
}

void AdvanceTimers(TTimeSource& source, std::int64_t targetTick, const TStepTo& stepTo) {
  // A handler may set the wall clock, so the grid is read before each tick.
  do {
    PlaceOnGrid(source);
  } while (FireOne(targetTick, &source, &stepTo));
}

} // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) {
  TTimerState& state = State();
  if (!state.HookInstalled) {
    // Installed on first use rather than at start-up, so that nothing depends
    // on the order in which static objects come to life.
    SetAdvanceHook(AdvanceTimers);
    state.HookInstalled = true;
  }
  // Id 0 could not be told from the failure result.
  if (state.Exhausted || id == 0 || !IsWindow(hwnd)) {
    return 0;
  }
  const std::int64_t period = std::clamp<std::int64_t>(elapseMs, 1, INT_MAX);
  TTimeSource& source = CurrentTimeSource();
  const std::int64_t now = source.TickMs();
  const TTimerRecord record{hwnd, id, period, now + period, state.NextOrder++, 1000 % period == 0, now};
  auto it = FindTimer(hwnd, id);
  if (it == state.Timers.end()) {
    state.Timers.push_back(record);
  } else {
    *it = record;
  }
  PlaceOnGrid(source);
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
