// The timer component on the manual clock: when it starts, restarts and
// stops, what reaches the application's handler, and the lack of timers.

#include "VclFixture.h"

#include "platform/vcl/controls/Timer.h"
#include "platform/win32/user/testing/Win32Testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vcl::test {
namespace {

// Owner frees the timer when the fixture goes, so no test deletes it. Each test has a new manual
// clock whose steady count starts at 0, so the values in Ticks are exact milliseconds since the
// test began.
class TimerTest : public VclTest {
protected:
  // Interval and handler, in the layout's order; the handler writes down the
  // steady count at each tick.
  void Arm(unsigned interval) {
    Timer->SetInterval(interval);
    Timer->SetOnTimer(Record);
  }

  TComponent Owner{nullptr};
  TTimer* Timer = new TTimer(&Owner);
  std::vector<std::int64_t> Ticks;
  TNotifyEvent Record = [this](TObject*) { Ticks.push_back(Clock.TickMs()); };
};

TEST_F(TimerTest, StartsOnceIntervalAndHandlerAreSetAndTicksEveryPeriod) {
  EXPECT_TRUE(Timer->Enabled());
  EXPECT_EQ(Timer->Interval(), 1000u);
  Timer->SetInterval(250);
  // A new timer is enabled and has an interval, but without a handler no platform timer runs;
  // assigning one below starts it.
  EXPECT_EQ(win32::ActiveTimerCount(), 0);
  Timer->SetOnTimer(Record);
  EXPECT_EQ(win32::ActiveTimerCount(), 1);
  Clock.Advance(1000);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{250, 500, 750, 1000}));
}

// The restarts are seen with periods that do not divide a second: the
// platform puts the others on the wall clock's grid, where a restart does
// not show in the phase.
TEST_F(TimerTest, ChangingTheIntervalRestartsThePeriod) {
  Arm(300);
  Clock.Advance(400);
  // One tick came at 300 and the clock stands at 400, so the next is due at 400 + 1200 = 1600.
  // Counting on from the last tick would give 1500. The clock stops at 2100, before the one due at
  // 2800.
  Timer->SetInterval(1200);
  Clock.Advance(1700);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{300, 1600}));
}

TEST_F(TimerTest, SettingAPropertyToItsValueChangesNothing) {
  Arm(250);
  Clock.Advance(100);
  Timer->SetInterval(250);
  Timer->SetEnabled(true);
  Clock.Advance(150);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{250}));
}

TEST_F(TimerTest, AssigningTheHandlerRestartsThePeriodEvenWithTheSameHandler) {
  Arm(300);
  Clock.Advance(100);
  // The restart at 100 moves the first tick from 300 to 400; the clock ends at 450, so a tick of
  // the old period would show as well.
  Timer->SetOnTimer(Record);
  Clock.Advance(350);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{400}));
}

TEST_F(TimerTest, DisablingStopsTheTicksAndEnablingStartsAFullPeriod) {
  Arm(300);
  Clock.Advance(100);
  Timer->SetEnabled(false);
  EXPECT_EQ(win32::ActiveTimerCount(), 0);
  Clock.Advance(1000);
  EXPECT_TRUE(Ticks.empty());
  // Enabled at 1100, the timer ticks at 1100 + 300 = 1400. The 200 ms left of the interrupted
  // period are not resumed, which would give 1300.
  Timer->SetEnabled(true);
  Clock.Advance(350);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{1400}));
}

TEST_F(TimerTest, AnIntervalChangeWhileDisabledStartsNothing) {
  Arm(250);
  Timer->SetEnabled(false);
  // Both setters restart an enabled timer; here they must store their values without undoing the
  // disabling.
  Timer->SetInterval(1000);
  Timer->SetOnTimer(Record);
  EXPECT_EQ(win32::ActiveTimerCount(), 0);
  Clock.Advance(5000);
  EXPECT_TRUE(Ticks.empty());
}

TEST_F(TimerTest, IntervalZeroStopsTheTimer) {
  Arm(250);
  // Enabled and the handler are still set, so the zero interval alone is what stops the timer.
  Timer->SetInterval(0);
  Clock.Advance(1000);
  EXPECT_TRUE(Ticks.empty());
  EXPECT_EQ(win32::ActiveTimerCount(), 0);
}

TEST_F(TimerTest, AnExceptionFromTheHandlerIsReportedAndTheTicksGoOn) {
  App->SetTitle("Uhr");
  Timer->SetInterval(250);
  Timer->SetOnTimer([this](TObject*) {
    Ticks.push_back(Clock.TickMs());
    // The tick is written down before the throw, so the failing one counts too. Only the first
    // throws; the entry at 500 proves the timer survived it. The report carries the application's
    // title as caption and the message with a full stop added.
    if (Ticks.size() == 1) throw rtl::Exception("Ungültiges Argument zum Codieren des Datums");
  });
  Clock.Advance(500);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Caption, "Uhr");
  EXPECT_EQ(Reports[0].Text, "Ungültiges Argument zum Codieren des Datums.");
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{250, 500}));
}

TEST_F(TimerTest, WithoutATimerLeftARestartRaisesOutOfResourcesAndStaysStopped) {
  Arm(250);
  win32::SetTimerFailureForTesting(true);
  try {
    // The running 250 ms timer is given up before the new one is requested, so a failure leaves
    // none. The new interval is kept all the same, as the checks after the catch show.
    Timer->SetInterval(1000);
    FAIL() << "the restart did not fail";
  } catch (const rtl::EOutOfResources& error) {
    EXPECT_EQ(error.Message(), "Nicht genügend Timer verfügbar");
  }
  EXPECT_EQ(Timer->Interval(), 1000u);
  EXPECT_EQ(win32::ActiveTimerCount(), 0);
  Clock.Advance(5000);
  EXPECT_TRUE(Ticks.empty());

  win32::SetTimerFailureForTesting(false);
  // Setting an interval again is enough to recover: the clock stands at 5000, so the first tick
  // comes at 5250.
  Timer->SetInterval(250);
  Clock.Advance(250);
  EXPECT_EQ(Ticks, (std::vector<std::int64_t>{5250}));
}

TEST_F(TimerTest, TicksArriveAsWmTimerWithIdOneOnAHiddenUtilityWindow) {
  win32::HWND window = Timer->Handle();
  ASSERT_TRUE(win32::IsWindow(window));
  EXPECT_EQ(win32::WindowWidget(window), nullptr);
  std::vector<win32::WPARAM> timerIds;
  win32::WNDPROC previous = 0;
  // The hook reads previous by reference, because the old procedure is known only once
  // SetWindowLongA has put the hook in place. It passes each message on; without that the timer
  // would never see WM_TIMER and Ticks would stay empty.
  win32::WNDPROC hook = win32::RegisterWindowProcedure(
      [&](win32::HWND hwnd, win32::UINT msg, win32::WPARAM wParam, win32::LPARAM lParam) -> win32::LRESULT {
        if (msg == win32::WM_TIMER) timerIds.push_back(wParam);
        return win32::CallWindowProcA(previous, hwnd, msg, wParam, lParam);
      });
  previous =
      static_cast<win32::WNDPROC>(win32::SetWindowLongA(window, win32::GWL_WNDPROC, static_cast<win32::LONG>(hook)));
  Arm(250);
  Clock.Advance(500);
  EXPECT_EQ(timerIds, (std::vector<win32::WPARAM>{1, 1}));
  EXPECT_EQ(Ticks.size(), 2u);
  // The old procedure goes back before the hook is unregistered, since the window outlives this
  // test body and the hook refers to its locals.
  win32::SetWindowLongA(window, win32::GWL_WNDPROC, static_cast<win32::LONG>(previous));
  win32::UnregisterWindowProcedure(hook);
}

// Advances the clock while it is destroyed, as a component that processes
// messages in its destructor lets ticks fall due.
class TClockAdvancer : public TComponent {
public:
  TClockAdvancer(TComponent* owner, win32::TManualTimeSource& clock) : TComponent(owner), FClock(clock) {}
  ~TClockAdvancer() override { FClock.Advance(1000); }

private:
  // Held by reference: the clock must outlive this component. The fixture's does, as the owner is
  // deleted within the test.
  win32::TManualTimeSource& FClock;
};

TEST_F(TimerTest, NoTickReachesAnOwnerThatIsBeingDestroyed) {
  auto* owner = new TComponent(nullptr);
  auto* timer = new TTimer(owner);
  timer->SetInterval(250);
  timer->SetOnTimer(Record);
  // Its destructor advances 1000 ms, four periods of the timer, while the owner is being torn
  // down.
  new TClockAdvancer(owner, Clock);
  // Read now, since the timer is gone with its owner after the delete.
  win32::HWND window = timer->Handle();
  delete owner;
  EXPECT_TRUE(Ticks.empty());
  EXPECT_FALSE(win32::IsWindow(window));
  EXPECT_EQ(win32::ActiveTimerCount(), 0);
}

} // namespace
} // namespace vcl::test
