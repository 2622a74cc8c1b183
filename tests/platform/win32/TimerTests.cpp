// Timers on the manual clock: order, restart, kill, failure, nested loops;
// and the Qt wake-up that stands in for the system clock.

#include "UserFixture.h"
#include "platform/win32/user/testing/Win32Testing.h"

#include <QApplication>
#include <QMenu>

#include <utility>

namespace win32::test {
namespace {

using TimerTest = UserTest;

struct TTick {
  HWND Window;
  UINT_PTR Id;
  std::int64_t At;
  friend bool operator==(const TTick&, const TTick&) = default;
};
std::ostream& operator<<(std::ostream& out, const TTick& t) {
  return out << "{window " << t.Window << ", id " << t.Id << ", at " << t.At << "}";
}

// Writes down every WM_TIMER with the steady count it arrived at.
class TimerOrderTest : public UserTest {
protected:
  HWND MakeTimerWindow(std::function<void(UINT_PTR)> onTick = nullptr) {
    return MakeWindow(nullptr, [this, onTick](const TSeen& seen) -> LRESULT {
      if (seen.Msg == WM_TIMER) {
        Ticks.push_back({seen.Window, seen.WParam, CurrentTimeSource().TickMs()});
        if (onTick) {
          onTick(seen.WParam);
        }
      }
      return 0;
    });
  }
  std::vector<TTick> Ticks;
};

TEST_F(TimerOrderTest, DueTimersFireInOrderWithTheClockAtTheirDueTime) {
  const HWND a = MakeTimerWindow();
  const HWND b = MakeTimerWindow();
  ASSERT_EQ(SetTimer(a, 1, 250), 1u);
  ASSERT_EQ(SetTimer(b, 7, 100), 7u);
  EXPECT_EQ(ActiveTimerCount(), 2);
  Clock.Advance(500);
  // At 500 both are due: the one set first goes first.
  EXPECT_EQ(Ticks, (std::vector<TTick>{
                       {b, 7, 100}, {b, 7, 200}, {a, 1, 250}, {b, 7, 300}, {b, 7, 400}, {a, 1, 500}, {b, 7, 500}}));
  EXPECT_EQ(Clock.TickMs(), 500);
  Ticks.clear();
  Clock.Advance(99);
  EXPECT_TRUE(Ticks.empty());
  Clock.Advance(1);
  EXPECT_EQ(Ticks, (std::vector<TTick>{{b, 7, 600}}));
}

// Periods that do not divide a second keep the phase of the call.
TEST_F(TimerOrderTest, SetTimerAgainRestartsAPeriodOffTheGrid) {
  const HWND w = MakeTimerWindow();
  SetTimer(w, 1, 300);
  Clock.Advance(200);
  EXPECT_EQ(SetTimer(w, 1, 300), 1u); // restart: one full period from now
  EXPECT_EQ(ActiveTimerCount(), 1);
  Clock.Advance(299);
  EXPECT_TRUE(Ticks.empty());
  Clock.Advance(1);
  ASSERT_EQ(Ticks.size(), 1u);
  EXPECT_EQ(Ticks[0].At, 500);
  // A period of several seconds does not divide one either.
  Clock.Advance(100);
  SetTimer(w, 1, 2000);
  Clock.Advance(1999);
  EXPECT_EQ(Ticks.size(), 1u);
  Clock.Advance(1);
  EXPECT_EQ(Ticks.back().At, 2600);
}

// A running timer changes its period at a moment off the grid (on a clock
// whose wall and steady counts start together on a whole second) and ticks
// at the next points of its new grid: the first at most a period later.
TEST_F(TimerOrderTest, PeriodsThatDivideASecondTickOnTheWallClocksGrid) {
  struct TCase {
    std::int64_t SetAt;
    UINT Period;
    std::vector<std::int64_t> TicksAt; // the first ones
  };
  const TCase cases[] = {
      {100, 250, {250, 500, 750, 1000, 1250}},
      {100, 1000, {1000, 2000}},
      {999, 1000, {1000, 2000}},
      {1000, 1000, {2000}}, // set on a point: the next one is a period on
      {1130, 500, {1500, 2000}},
      {3, 8, {8, 16, 24}},
      {250, 1, {251, 252, 253}},
      {100, 300, {400, 700, 1000}}, // no divisor of a second: from the call
      {100, 400, {500, 900, 1300}},
      {100, 2000, {2100}},
  };
  const HWND w = MakeTimerWindow();
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "period " << c.Period << " set at " << c.SetAt);
    TManualTimeSource clock{2024, 3, 1, 12};
    TScopedTimeSource inForce{clock};
    Ticks.clear();
    SetTimer(w, 1, 250);
    clock.StepTo(c.SetAt);
    SetTimer(w, 1, c.Period);
    clock.Advance(2100);
    std::vector<std::int64_t> at;
    for (std::size_t i = 0; i < Ticks.size() && i < c.TicksAt.size(); ++i) {
      at.push_back(Ticks[i].At);
    }
    EXPECT_EQ(at, c.TicksAt);
  }
}

// The fixture's wall clock stands on a whole second at the steady count 0.
TEST_F(TimerOrderTest, GridFollowsTheWallClockWhenItIsSet) {
  std::vector<int> shown; // the wall clock's milliseconds at each tick
  const HWND w = MakeTimerWindow([&](UINT_PTR) { shown.push_back(Clock.LocalTime().wMilliseconds); });
  SetTimer(w, 1, 250);
  Clock.Advance(250);
  // Forward by 100 ms: the next point is 150 ms on, sooner than the old one.
  Clock.ShiftLocalTime(100);
  Clock.Advance(149);
  EXPECT_EQ(Ticks.size(), 1u);
  Clock.Advance(1);
  EXPECT_EQ(Ticks.back().At, 400);
  // Back by 130 ms: the next point is 130 ms further on, still within a
  // period of the last tick.
  Clock.ShiftLocalTime(-130);
  Clock.Advance(230);
  EXPECT_EQ(Ticks.back().At, 530);
  // Forward past a point between two ticks: the tick whose point passed
  // comes at once, then the grid again.
  Clock.ShiftLocalTime(200); // from .600 to .800, past .750
  Clock.Advance(0);
  EXPECT_EQ(Ticks.back().At, 630);
  Clock.Advance(200);
  EXPECT_EQ(Ticks.back().At, 830);
  // Whole seconds, as a summer-time change or a clock set by hours, keep
  // the grid.
  Clock.ShiftLocalTime(-3'600'000);
  Clock.Advance(500);
  EXPECT_EQ(Ticks.back().At, 1330);
  EXPECT_EQ(shown, (std::vector<int>{250, 500, 500, 800, 0, 250, 500}));
}

TEST_F(TimerOrderTest, HandlerThatOutlastsItsPeriodGetsOneLateTickThenTheGrid) {
  HWND w = 0;
  w = MakeTimerWindow([&](UINT_PTR) {
    if (Ticks.size() == 1) {
      Clock.StepTo(Clock.TickMs() + 640); // held up past two points
    }
  });
  SetTimer(w, 1, 250);
  Clock.Advance(1000);
  // Never two ticks for the points that passed: one at once, then the grid.
  EXPECT_EQ(Ticks, (std::vector<TTick>{{w, 1, 250}, {w, 1, 890}, {w, 1, 1000}}));
}

TEST_F(TimerOrderTest, KillInsideAHandlerIsHonoured) {
  HWND w = 0;
  w = MakeTimerWindow([&](UINT_PTR id) {
    if (id == 1) {
      EXPECT_TRUE(KillTimer(w, 2)); // due at the same time, after this one
      EXPECT_TRUE(KillTimer(w, 1)); // itself
    }
  });
  SetTimer(w, 1, 100);
  SetTimer(w, 2, 100);
  Clock.Advance(1000);
  EXPECT_EQ(Ticks, (std::vector<TTick>{{w, 1, 100}}));
  EXPECT_EQ(ActiveTimerCount(), 0);
  EXPECT_FALSE(KillTimer(w, 1));
  EXPECT_FALSE(KillTimer(w, 3));
}

TEST_F(TimerOrderTest, RestartInsideItsOwnHandlerIsHonoured) {
  HWND w = 0;
  w = MakeTimerWindow([&](UINT_PTR) {
    if (Ticks.size() == 1) {
      SetTimer(w, 1, 300);
    }
  });
  SetTimer(w, 1, 100);
  Clock.Advance(1000);
  EXPECT_EQ(Ticks, (std::vector<TTick>{{w, 1, 100}, {w, 1, 400}, {w, 1, 700}, {w, 1, 1000}}));
}

TEST_F(TimerOrderTest, TimerOfAWindowDestroyedByAnotherTimerDoesNotFire) {
  const HWND doomed = MakeTimerWindow();
  const HWND killer = MakeTimerWindow([&](UINT_PTR) { DestroyWindow(doomed); });
  SetTimer(killer, 1, 100);
  SetTimer(doomed, 1, 100);
  Clock.Advance(300);
  EXPECT_EQ(Ticks, (std::vector<TTick>{{killer, 1, 100}, {killer, 1, 200}, {killer, 1, 300}}));
}

TEST_F(TimerOrderTest, FailureLeavesNoTimerAndChangesNothing) {
  const HWND w = MakeTimerWindow();
  SetTimer(w, 1, 100);
  SetTimerFailureForTesting(true);
  EXPECT_EQ(SetTimer(w, 2, 100), 0u);
  EXPECT_EQ(SetTimer(w, 1, 1000), 0u); // the running one keeps its period
  EXPECT_EQ(ActiveTimerCount(), 1);
  Clock.Advance(200);
  EXPECT_EQ(Ticks, (std::vector<TTick>{{w, 1, 100}, {w, 1, 200}}));
  SetTimerFailureForTesting(false);
  EXPECT_EQ(SetTimer(w, 2, 100), 2u);
}

TEST_F(TimerOrderTest, RefusesWhatItCannotTell) {
  const HWND w = MakeTimerWindow();
  EXPECT_EQ(SetTimer(w, 0, 100), 0u); // id 0 cannot be told from failure
  EXPECT_EQ(SetTimer(0, 1, 100), 0u);
  EXPECT_EQ(ActiveTimerCount(), 0);
  // A period of 0 is taken as the shortest one.
  EXPECT_EQ(SetTimer(w, 1, 0), 1u);
  Clock.Advance(3);
  EXPECT_EQ(Ticks.size(), 3u);
}

TEST_F(TimerOrderTest, TimerFiresWhileAMenuLoopRuns) {
  // The tick handler opens a popup menu; time goes on while it is open, and
  // the next tick arrives inside the menu's loop and closes it.
  HWND w = 0;
  bool menuOpenAtSecondTick = false;
  const HWND poster = MakeWindow(nullptr, [&](const TSeen& seen) -> LRESULT {
    if (seen.Msg == WM_USER) {
      Clock.Advance(250);
    }
    return 0;
  });
  w = MakeTimerWindow([&](UINT_PTR) {
    if (Ticks.size() == 1) {
      QMenu menu;
      menu.addAction("Beenden");
      PostMessageA(poster, WM_USER, 0, 0);
      menu.exec(QPoint(5, 5));
    } else {
      menuOpenAtSecondTick = QApplication::activePopupWidget() != nullptr;
      if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
      }
    }
  });
  SetTimer(w, 1, 250);
  TLoopGuard guard;
  Clock.Advance(250);
  EXPECT_FALSE(guard.Fired());
  EXPECT_TRUE(menuOpenAtSecondTick);
  EXPECT_EQ(Ticks, (std::vector<TTick>{{w, 1, 250}, {w, 1, 500}}));
}

// A clock that is not manual, so that timers run on the Qt wake-up, but
// whose steady count the test sets: no test waits for real time.
class TSteppedClock final : public TTimeSource {
public:
  SYSTEMTIME LocalTime() override { return SYSTEMTIME{2024, 3, 5, 1, 12, 0, 0, 0}; }
  std::int64_t TickMs() override { return Tick; }
  std::int64_t SinceBootMs() override { return Tick; }
  std::int64_t SecondPhaseNs() override { return PhaseNs; }
  std::int64_t Tick = 10'000;
  std::int64_t PhaseNs = 0;
};

class QtWakeTimerTest : public TimerOrderTest {
protected:
  // Makes the wake-up look at the clock again, as any change of the timers does.
  void Rearm() {
    SetTimer(FHelper, 99, 1'000'000);
    KillTimer(FHelper, 99);
  }
  // Runs Qt's loop until count ticks came (or the guard ends it).
  void RunUntilTicks(std::size_t count) {
    const HWND quitter = MakeWindow();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (Ticks.size() >= count) {
        poll.stop();
        PostQuitMessage(0);
      }
    });
    poll.start(0);
    TLoopGuard guard;
    RunMessageLoop();
    EXPECT_FALSE(guard.Fired());
    DestroyWindow(quitter);
  }

  TSteppedClock Stepped;
  TScopedTimeSource FStepped{Stepped};
  HWND FHelper = MakeWindow();
};

TEST_F(QtWakeTimerTest, LateTimerFiresOnceAndKeepsItsPeriodFromNow) {
  const HWND w = MakeTimerWindow();
  SetTimer(w, 1, 100);
  // Held up for ten periods: one tick, no backlog.
  Stepped.Tick += 1000;
  Rearm();
  RunUntilTicks(1);
  ProcessPendingMessages();
  EXPECT_EQ(Ticks, (std::vector<TTick>{{w, 1, 11'000}}));
  // Due again one period after the late tick.
  Stepped.Tick += 99;
  Rearm();
  ProcessPendingMessages();
  EXPECT_EQ(Ticks.size(), 1u);
  Stepped.Tick += 1;
  Rearm();
  RunUntilTicks(2);
  EXPECT_EQ(Ticks.back().At, 11'100);
}

TEST_F(QtWakeTimerTest, LateGridTimerFiresOnceAndGoesBackToTheGrid) {
  const HWND w = MakeTimerWindow();
  SetTimer(w, 1, 250);
  Stepped.Tick += 1130; // four points passed
  Rearm();
  RunUntilTicks(1);
  ProcessPendingMessages();
  EXPECT_EQ(Ticks, (std::vector<TTick>{{w, 1, 11'130}}));
  Stepped.Tick = 11'249;
  Rearm();
  ProcessPendingMessages();
  EXPECT_EQ(Ticks.size(), 1u);
  Stepped.Tick = 11'250;
  Rearm();
  RunUntilTicks(2);
  EXPECT_EQ(Ticks.back().At, 11'250);
}

// The phase is read again at the wake-up: the wall clock was set back by a
// few milliseconds after the wake-up was armed, so it comes before the
// timer's point and fires nothing; a reading off by less than a tenth of a
// millisecond is the same phase.
TEST_F(QtWakeTimerTest, WakeUpBeforeThePointOnTheGridFiresNothing) {
  const HWND w = MakeTimerWindow();
  Stepped.Tick = 10'100;
  SetTimer(w, 1, 250);
  Stepped.Tick = 10'250;
  Rearm();
  Stepped.PhaseNs = 3'000'000;
  ProcessPendingMessages();
  EXPECT_TRUE(Ticks.empty());
  Stepped.Tick = 10'253;
  Stepped.PhaseNs = 3'050'000;
  Rearm();
  RunUntilTicks(1);
  EXPECT_EQ(Ticks, (std::vector<TTick>{{w, 1, 10'253}}));
}

TEST_F(QtWakeTimerTest, DueTimerIsDeliveredByAMenuLoop) {
  HWND w = 0;
  bool menuOpenAtTick = false;
  w = MakeTimerWindow([&](UINT_PTR) {
    menuOpenAtTick = QApplication::activePopupWidget() != nullptr;
    KillTimer(w, 1);
    if (QWidget* popup = QApplication::activePopupWidget()) {
      popup->close();
    }
  });
  SetTimer(w, 1, 250);
  Stepped.Tick += 250;
  Rearm();
  TLoopGuard guard;
  QMenu menu;
  menu.addAction("Anzeigen");
  menu.exec(QPoint(5, 5));
  EXPECT_FALSE(guard.Fired());
  EXPECT_TRUE(menuOpenAtTick);
  EXPECT_EQ(Ticks.size(), 1u);
}

} // namespace
} // namespace win32::test
