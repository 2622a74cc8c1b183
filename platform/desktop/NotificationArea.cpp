// The icons' life on the trays.
//
// Each icon is shown by a TTrayIcon (TrayIcon.h), which speaks the tray's
// protocol, on the tray that the watch of the trays (TrayWatch.h) chooses.
// Trays come and go (a panel that starts late, restarts or crashes). Nothing
// polls: the watch's notices make the area look again. An icon whose tray has
// gone waits LostGraceMs for its tray to come back (a restarting panel); then
// it moves to another tray if one is there, and when none is, it tells its
// owner that it is lost, once. That timer runs only while an icon has lost its
// tray.
//
// The area's Qt objects go with its icons, or, for an icon that is still
// there when the application object goes, at the start of its destruction:
// later, an icon's window would reach a display connection that is already
// closed.

#include "platform/desktop/NotificationArea.h"
#include "platform/desktop/TrayIcon.h"
#include "platform/desktop/TrayWatch.h"
#include "platform/desktop/testing/TraySeams.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace desktop {

namespace {

// Both tries again double their interval from the first to the last.
constexpr unsigned RegistrationRetryFirstMs = 1000;
constexpr unsigned RegistrationRetryLastMs = 32000;
constexpr unsigned BusRetryFirstMs = 1000;
constexpr unsigned BusRetryLastMs = 32000;

// An area alive, as the seams and the end of the application reach it.
struct TLiveArea {
  TNotificationArea* Area;
  std::function<void(const std::optional<std::string>& address)> SetBus;
};

// What the tests have set in place of the desktop's answers, and every area
// alive.
struct TOverrides {
  std::optional<bool> Tray;
  std::optional<std::string> Bus;
  std::vector<TLiveArea> Areas;
};

TOverrides& Overrides() {
  static TOverrides overrides;
  return overrides;
}

} // namespace

struct TNotificationArea::TState {
  explicit TState(const TAreaTimerMaker& timers);

  // The trays the desktop has; the bus it watches is the session's, or the
  // test's.
  TTrayWatch Trays;
  // The icons, in the order they were made.
  std::vector<TNotificationIcon*> Icons;
  // The grace of an icon without a tray, the next registration of items that
  // a watcher refused or never answered, the next try to reach a bus that has
  // gone.
  TAreaTimer GraceTimer;
  TAreaTimer RegistrationTimer;
  TAreaTimer BusTimer;
  unsigned BusRetryMs = 0; // the interval of the next try to reach the bus, 0: none
  unsigned RegistrationRetryMs = RegistrationRetryFirstMs;
  bool RegistrationRetryRunning = false;
  bool GraceRunning = false;
  bool LookAgainPending = false;
  // Whether the end of the application takes the icons off (once per area).
  bool CleanupAdded = false;
  // Answers to a look of an area that is gone are dropped.
  std::shared_ptr<int> Alive = std::make_shared<int>(0);

  void ConnectToBus();
  void DropBus();
  void BusLost();
  void BusRetryDue();
  TTrayKind CurrentTray();
  void ShowOn(TNotificationIcon& icon, TTrayKind kind);
  void GraceOver();
  void StartGrace();
  void StopGrace();
  void RegistrationAnswered(bool accepted);
  void RetryRegistrations();
  void LookAgain();
  void LookAgainSoon();
  void WatcherChanged(bool present);
  void AddCleanup();
};

struct TNotificationIcon::TState {
  TState(TNotificationArea& area, TIconNotices notices) : Area(area), Notices(std::move(notices)) {}

  TNotificationArea& Area;
  TIconNotices Notices;
  std::unique_ptr<TTrayIcon> Tray;
  TIconLook Look;
  bool Shown = false;        // Show was asked once
  bool Offered = false;      // handed to a tray: no tray showing it is worth a notice
  bool WasInTray = false;    // a tray has shown it
  bool LostNotified = false; // Lost has gone out since

  bool InTray() const { return Tray->InTray(); }
};

namespace {

// Every area that is alive, at the start of the application object's
// destruction.
void LeaveAll() {
  for (const TLiveArea& live : Overrides().Areas) {
    live.Area->Leave();
  }
}

} // namespace

TNotificationArea::TState::TState(const TAreaTimerMaker& timers)
    : Trays(TTrayWatchNotices{.Changed = [this] { LookAgainSoon(); },
                              .WatcherChanged = [this](bool present) { WatcherChanged(present); },
                              .BusLost = [this] { BusLost(); }}) {
  GraceTimer = timers([this] {
    GraceRunning = false;
    GraceOver();
  });
  RegistrationTimer = timers([this] {
    RegistrationRetryRunning = false;
    RetryRegistrations();
  });
  BusTimer = timers([this] { BusRetryDue(); });
}

// ---- The session bus ----
//
// The trays are known from the bus's and the X server's notices and from
// answers that arrive in the loop (TTrayWatch): nothing waits for a peer. A
// bus that goes away takes the items with it; the area connects again, at
// growing intervals, until the bus is back.

// Connects to the session bus (or the test's) unless connected.
void TNotificationArea::TState::ConnectToBus() {
  if (Trays.Connected() || !QCoreApplication::instance()) {
    return;
  }
  if (!Trays.Connect()) {
    // A bus that was there and went is looked for until it is back; one that
    // never was is asked for again at the next question only, so that a
    // desktop without a bus costs no wake-ups.
    if (BusRetryMs != 0) {
      BusTimer.Start(BusRetryMs);
    }
    return;
  }
  BusRetryMs = 0;
  BusTimer.Stop();
}

// Forgets the bus and everything on it: the items, the watcher, the hosts.
void TNotificationArea::TState::DropBus() {
  for (TNotificationIcon* icon : Icons) {
    icon->F->Tray->LeaveBus();
  }
  Trays.Drop();
}

// The bus has gone (its daemon ended): every icon on it has lost its tray,
// and the area looks for the bus again.
void TNotificationArea::TState::BusLost() {
  DropBus();
  BusRetryMs = BusRetryFirstMs;
  BusTimer.Start(BusRetryMs);
  LookAgainSoon();
}

void TNotificationArea::TState::BusRetryDue() {
  BusRetryMs = std::min(BusRetryMs * 2, BusRetryLastMs);
  ConnectToBus();
  LookAgainSoon();
}

// ---- Showing an icon on a tray ----

// The tray to show an icon on now, as far as is known: nothing here waits
// for the bus.
TTrayKind TNotificationArea::TState::CurrentTray() {
  const std::optional<bool> forced = Overrides().Tray;
  if (forced.has_value()) {
    return forced.value() ? TTrayKind::XEmbed : TTrayKind::None;
  }
  if (!QCoreApplication::instance()) {
    return TTrayKind::None;
  }
  // The bus is watched in any case, so that what it has is known when an
  // XEmbed tray goes and an item is to take its place.
  ConnectToBus();
  return Trays.Choice();
}

void TNotificationArea::TState::AddCleanup() {
  static bool postRoutineAdded = false;
  if (!postRoutineAdded) {
    qAddPostRoutine(LeaveAll);
    postRoutineAdded = true;
  }
  CleanupAdded = true;
}

// Shows the icon on the tray of kind, moving it there from another.
void TNotificationArea::TState::ShowOn(TNotificationIcon& icon, TTrayKind kind) {
  TNotificationIcon::TState& entry = *icon.F;
  if (kind == TTrayKind::None || !QCoreApplication::instance()) {
    entry.Tray->Update(entry.Look);
    return;
  }
  if (entry.Tray->Kind() != kind) {
    AddCleanup();
    entry.Offered = true;
    if (kind == TTrayKind::StatusNotifierItem) {
      ConnectToBus();
    }
  }
  // A test that forces a tray wants the icon's window whatever the desktop
  // has.
  if (Overrides().Tray.value_or(false)) {
    entry.Tray->PutInWindow(entry.Look);
  } else {
    entry.Tray->PutOn(kind, entry.Look);
  }
  if (entry.InTray()) {
    entry.WasInTray = true;
    entry.LostNotified = false;
  }
}

// ---- Trays that come and go ----

// Every icon still without a tray once the grace is over: it moves to a tray
// there is, and its owner is told, once.
void TNotificationArea::TState::GraceOver() {
  std::vector<TNotificationIcon*> lost;
  for (TNotificationIcon* icon : Icons) {
    TNotificationIcon::TState& entry = *icon->F;
    if (!entry.InTray()) {
      ShowOn(*icon, CurrentTray());
    }
    if (!entry.InTray() && (entry.WasInTray || entry.Offered) && !entry.LostNotified) {
      entry.LostNotified = true;
      lost.push_back(icon);
    }
  }
  // Told after the look, which a notice does not disturb then.
  for (TNotificationIcon* icon : lost) {
    if (std::find(Icons.begin(), Icons.end(), icon) != Icons.end() && icon->F->Notices.Lost) {
      icon->F->Notices.Lost();
    }
  }
}

void TNotificationArea::TState::StartGrace() {
  if (GraceRunning) {
    return;
  }
  GraceRunning = GraceTimer.Start(TNotificationArea::LostGraceMs);
}

void TNotificationArea::TState::StopGrace() {
  if (GraceRunning) {
    GraceTimer.Stop();
  }
  GraceRunning = false;
}

// A watcher refused an item, or did not answer in time (one that owns its
// name before it serves its object answers UnknownObject): the item is
// registered again while the watcher lives, at growing intervals, and
// meanwhile no tray shows it.
void TNotificationArea::TState::RegistrationAnswered(bool accepted) {
  if (accepted) {
    RegistrationRetryMs = RegistrationRetryFirstMs;
  } else if (!RegistrationRetryRunning && Trays.WatcherPresent()) {
    RegistrationRetryRunning = true;
    RegistrationTimer.Start(RegistrationRetryMs);
    RegistrationRetryMs = std::min(RegistrationRetryMs * 2, RegistrationRetryLastMs);
  }
  LookAgainSoon();
}

void TNotificationArea::TState::RetryRegistrations() {
  if (!Trays.WatcherPresent()) {
    return;
  }
  for (TNotificationIcon* icon : Icons) {
    icon->F->Tray->RegisterAgain();
  }
}

// Looks at every icon that was handed to a tray: while any is shown by none,
// the grace timer runs. An icon stays with its kind of tray meanwhile, as a
// panel that restarts brings back the same kind (and, going down, may still
// hold its other kind for a moment); only when the grace period is over does
// it move to another tray. One that has lost its tray kind entirely
// (notified before) takes whatever tray turns up.
void TNotificationArea::TState::LookAgain() {
  LookAgainPending = false;
  bool stranded = false;
  for (TNotificationIcon* icon : Icons) {
    TNotificationIcon::TState& entry = *icon->F;
    if (entry.InTray()) {
      entry.WasInTray = true;
      entry.LostNotified = false;
    }
    if (!entry.WasInTray && !entry.Offered) {
      continue;
    }
    // A tray of the icon's kind that is back takes it at once.
    if (!entry.InTray()) {
      entry.Tray->DockAgain();
    }
    if (!entry.InTray() && entry.LostNotified) {
      ShowOn(*icon, CurrentTray());
    }
    if (!entry.InTray() && !entry.LostNotified) {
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
void TNotificationArea::TState::LookAgainSoon() {
  if (LookAgainPending || Icons.empty() || !QCoreApplication::instance()) {
    return;
  }
  LookAgainPending = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [this, alive = std::weak_ptr<int>(Alive)] {
    if (!alive.expired() && LookAgainPending) {
      LookAgain();
    }
  });
}

// A new watcher knows nothing of the items; while there is none, they wait
// for one.
void TNotificationArea::TState::WatcherChanged(bool present) {
  RegistrationRetryMs = RegistrationRetryFirstMs;
  for (TNotificationIcon* icon : Icons) {
    icon->F->Tray->WatcherChanged(present);
  }
  LookAgain();
}

// ---- The area ----

TNotificationArea::TNotificationArea(const TAreaTimerMaker& timers) : F(std::make_unique<TState>(timers)) {
  F->Trays.SetBusAddress(Overrides().Bus);
  Overrides().Areas.push_back({this, [state = F.get()](const std::optional<std::string>& address) {
                                 state->DropBus();
                                 state->BusTimer.Stop();
                                 state->BusRetryMs = 0;
                                 state->Trays.SetBusAddress(address);
                               }});
}

TNotificationArea::~TNotificationArea() {
  std::erase_if(Overrides().Areas, [this](const TLiveArea& live) { return live.Area == this; });
  Leave();
}

void TNotificationArea::Watch() {
  // Connecting says hello to the bus and waits for its answer: from the loop,
  // once the window that asked is on the screen, so that no start waits for
  // the bus. A question before that (Available, Show) connects at once.
  if (QCoreApplication::instance()) {
    QTimer::singleShot(0, QCoreApplication::instance(), [state = F.get(), alive = std::weak_ptr<int>(F->Alive)] {
      if (!alive.expired()) {
        state->ConnectToBus();
      }
    });
  }
  F->Trays.FilterClientMessages();
}

bool TNotificationArea::Available() { return F->CurrentTray() != TTrayKind::None; }

void TNotificationArea::Leave() {
  for (TNotificationIcon* icon : F->Icons) {
    icon->F->Tray->Remove();
  }
  F->DropBus();
  F->StopGrace();
  F->RegistrationTimer.Stop();
  F->BusTimer.Stop();
  F->LookAgainPending = false;
  F->RegistrationRetryRunning = false;
  F->RegistrationRetryMs = RegistrationRetryFirstMs;
  F->BusRetryMs = 0;
}

// ---- One icon ----

TNotificationIcon::TNotificationIcon(TNotificationArea& area, TIconNotices notices)
    : F(std::make_unique<TState>(area, std::move(notices))) {
  TNotificationArea::TState& shared = *area.F;
  TTrayIconEvents events;
  events.Click = [this](TTrayClick click, QPoint at) {
    if (F->Notices.Click) {
      F->Notices.Click(click, at);
    }
  };
  events.Menu = [this] { return F->Notices.Menu ? F->Notices.Menu() : std::vector<TTrayMenuItem>(); };
  events.MenuChosen = [this](std::vector<int> chosen) {
    if (F->Notices.MenuChosen) {
      F->Notices.MenuChosen(std::move(chosen));
    }
  };
  events.Lost = [&shared] { shared.LookAgainSoon(); };
  events.Answered = [&shared](bool accepted) { shared.RegistrationAnswered(accepted); };
  events.Proxied = [this, &shared] { shared.ShowOn(*this, shared.CurrentTray()); };
  F->Tray = std::make_unique<TTrayIcon>(shared.Trays, std::move(events));
  shared.Icons.push_back(this);
}

TNotificationIcon::~TNotificationIcon() {
  std::erase(F->Area.F->Icons, this);
  F->Tray.reset();
}

void TNotificationIcon::Show(const TIconLook& look) {
  TNotificationArea::TState& shared = *F->Area.F;
  F->Look = look;
  const bool first = !F->Shown;
  F->Shown = true;
  // An icon on no tray yet takes one that has turned up; one on a tray stays
  // there (the watch of the trays moves it when its tray goes).
  shared.ShowOn(*this, F->Tray->Kind() != TTrayKind::None ? TTrayKind::None : shared.CurrentTray());
  if (first) {
    // A tray that has not taken it yet has the grace to do so.
    shared.LookAgain();
  }
}

void TNotificationIcon::Remove() {
  TNotificationArea::TState& shared = *F->Area.F;
  F->Tray->Remove();
  const bool listed = std::find(shared.Icons.begin(), shared.Icons.end(), this) != shared.Icons.end();
  std::erase(shared.Icons, this);
  if (listed) {
    shared.LookAgain();
  }
}

TIconPlace TNotificationIcon::Place() const {
  return {F->Tray->Accepted(), TrayKindName(F->Tray->Kind()), F->Tray->ItemService().toStdString()};
}

QWidget* TNotificationIcon::Window() const { return F->Tray->Window(); }

// ---- The seams ----

void SetTrayOverride(std::optional<bool> available) { Overrides().Tray = available; }

void SetTrayBusOverride(const std::optional<std::string>& address) {
  Overrides().Bus = address;
  for (const TLiveArea& live : Overrides().Areas) {
    live.SetBus(address);
  }
}

} // namespace desktop
