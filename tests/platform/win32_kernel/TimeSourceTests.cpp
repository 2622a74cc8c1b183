/*
 * Checks the clocks behind GetLocalTime and GetTickCount64: a manual source, whose readings can be
 * compared exactly, and the system's source, which is held against the C library's clocks. A
 * source has a wall clock, a steady tick and a count since boot, and the tests pin down which call
 * moves which: Advance moves all of them, a change of the local time only the wall clock, and
 * Suspend leaves the tick alone. The source in force and the advance hook are shared beyond a
 * single test, so the fixture resets both.
 */
#include "platform/win32/kernel/Kernel.h"
#include "platform/win32/kernel/TimeSource.h"
#include "platform/win32/kernel/testing/KernelTesting.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace win32;

// Puts all fields into one string, so that a single comparison covers them and a failure shows the
// whole reading. The weekday follows wd, with 0 for Sunday; a year above 9999 simply takes five
// digits.
std::string Text(const SYSTEMTIME& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u wd%u", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
  return text;
}

// Every test leaves the system clocks in force and no advance hook behind.
class TimeSourceTest : public testing::Test {
protected:
  ~TimeSourceTest() override {
    // A hook may hold references to a test's local variables, which are gone by now; left in
    // place, it would use them at the next Advance. The destructor also runs after a failed
    // ASSERT.
    SetAdvanceHook(nullptr);
    InstallTimeSource(nullptr);
  }
};

TEST_F(TimeSourceTest, ManualClockGivesItsLocalTimeWithTheWeekday) {
  TManualTimeSource clock(2020, 3, 5, 14, 7, 9, 45);
  EXPECT_EQ(Text(clock.LocalTime()), "2020-03-05 14:07:09.045 wd4");
  EXPECT_EQ(clock.TickMs(), 0);
  EXPECT_TRUE(clock.IsManual());
  // The first and the last moment that the manual clock takes. A time of day left out counts as
  // midnight.
  EXPECT_EQ(Text(TManualTimeSource(1, 1, 1).LocalTime()), "0001-01-01 00:00:00.000 wd1");
  EXPECT_EQ(Text(TManualTimeSource(32767, 12, 31, 23, 59, 59, 999).LocalTime()), "32767-12-31 23:59:59.999 wd0");
}

TEST_F(TimeSourceTest, AdvanceMovesWallClockAndTickTogether) {
  // A distance in milliseconds and the reading expected after it, counted from where the step
  // before ended.
  struct TStep {
    std::int64_t Ms;
    const char* After;
  };
  TManualTimeSource clock(2024, 2, 28, 23, 59, 59, 999);
  // From 1 March, 306 days lead to 1 January, so one millisecond less stops at 31 December,
  // 23:59:59.999, and the last step crosses into the new year.
  const TStep steps[] = {
      {1, "2024-02-29 00:00:00.000 wd4"}, // a leap day
      {86'400'000, "2024-03-01 00:00:00.000 wd5"},
      {0, "2024-03-01 00:00:00.000 wd5"},
      {306LL * 86'400'000 - 1, "2024-12-31 23:59:59.999 wd2"},
      {1, "2025-01-01 00:00:00.000 wd3"},
  };
  // The sum of all steps so far, since the tick starts at 0 and has no calendar.
  std::int64_t tick = 0;
  for (const TStep& step : steps) {
    clock.Advance(step.Ms);
    tick += step.Ms;
    EXPECT_EQ(Text(clock.LocalTime()), step.After);
    EXPECT_EQ(clock.TickMs(), tick);
  }
  clock.SetLocalTime(9999, 12, 31, 23, 59, 59, 999);
  clock.Advance(1);
  EXPECT_EQ(Text(clock.LocalTime()), "10000-01-01 00:00:00.000 wd6");
}

TEST_F(TimeSourceTest, SettingTheWallClockLeavesTheTick) {
  TManualTimeSource clock(2020, 3, 5, 10, 0, 0, 0);
  clock.Advance(500);
  clock.SetLocalTime(1999, 12, 31, 23, 0, 0, 0);
  EXPECT_EQ(Text(clock.LocalTime()), "1999-12-31 23:00:00.000 wd5");
  EXPECT_EQ(clock.TickMs(), 500);
  clock.ShiftLocalTime(-3'600'000);
  EXPECT_EQ(Text(clock.LocalTime()), "1999-12-31 22:00:00.000 wd5");
  // From 22:00:00.000, two hours and a millisecond pass midnight into the year 2000, while the
  // tick keeps the 500 that Advance gave it.
  clock.ShiftLocalTime(2 * 3'600'000 + 1);
  EXPECT_EQ(Text(clock.LocalTime()), "2000-01-01 00:00:00.001 wd6");
  EXPECT_EQ(clock.TickMs(), 500);
}

// The count since boot moves with time and with a suspended machine's sleep,
// never with the wall clock; GetTickCount64 reads it from the source in force.
TEST_F(TimeSourceTest, TheCountSinceBootIgnoresTheWallClockAndCountsSuspend) {
  TManualTimeSource clock(2020, 3, 5, 10, 0, 0, 0);
  TScopedTimeSource scope(clock);
  clock.Advance(500);
  clock.SetLocalTime(1999, 12, 31, 23, 0, 0, 0);
  clock.ShiftLocalTime(-3'600'000);
  EXPECT_EQ(GetTickCount64(), 500u);
  // The minute of sleep is added to the count since boot (500 + 60'000) and to the wall clock
  // (22:00 becomes 22:01), but not to the tick. A negative sleep is refused and changes nothing.
  clock.Suspend(60'000);
  EXPECT_EQ(GetTickCount64(), 60'500u);
  EXPECT_EQ(clock.TickMs(), 500);
  EXPECT_EQ(Text(clock.LocalTime()), "1999-12-31 22:01:00.000 wd5");
  EXPECT_THROW(clock.Suspend(-1), rtl::Exception);
  EXPECT_EQ(GetTickCount64(), 60'500u);
}

TEST_F(TimeSourceTest, StepToNeverGoesBack) {
  TManualTimeSource clock(2020, 3, 5, 10, 0, 0, 0);
  // StepTo takes the tick to arrive at, not a distance. That is why 100, which lies behind, and a
  // repeated 250 leave both clocks where they are.
  clock.StepTo(250);
  EXPECT_EQ(clock.TickMs(), 250);
  EXPECT_EQ(Text(clock.LocalTime()), "2020-03-05 10:00:00.250 wd4");
  clock.StepTo(100);
  clock.StepTo(250);
  EXPECT_EQ(clock.TickMs(), 250);
  EXPECT_EQ(Text(clock.LocalTime()), "2020-03-05 10:00:00.250 wd4");
}

TEST_F(TimeSourceTest, RefusesTimesOutsideItsRange) {
  EXPECT_THROW(TManualTimeSource(0, 1, 1), rtl::Exception);
  EXPECT_THROW(TManualTimeSource(2020, 13, 1), rtl::Exception);
  EXPECT_THROW(TManualTimeSource(2023, 2, 29), rtl::Exception);
  EXPECT_THROW(TManualTimeSource(2020, 1, 1, 24), rtl::Exception);
  EXPECT_THROW(TManualTimeSource(2020, 1, 1, 0, 0, 0, 1000), rtl::Exception);
  EXPECT_THROW(TManualTimeSource(32768, 1, 1), rtl::Exception);

  // One millisecond before the last moment of the range, so that a move by 2 is just too far.
  // Advance refuses to go back at all, whereas ShiftLocalTime goes back as far as the year 1.
  TManualTimeSource clock(32767, 12, 31, 23, 59, 59, 998);
  EXPECT_THROW(clock.Advance(-1), rtl::Exception);
  EXPECT_THROW(clock.Advance(2), rtl::Exception);
  // The extreme distances must be refused like the small ones and not wrap round to a time that
  // looks valid.
  EXPECT_THROW(clock.Advance(std::numeric_limits<std::int64_t>::max()), rtl::Exception);
  EXPECT_THROW(clock.ShiftLocalTime(2), rtl::Exception);
  EXPECT_THROW(clock.SetLocalTime(2020, 2, 30), rtl::Exception);
  EXPECT_EQ(Text(clock.LocalTime()), "32767-12-31 23:59:59.998 wd0"); // unchanged
  EXPECT_EQ(clock.TickMs(), 0);
  clock.SetLocalTime(1, 1, 1);
  EXPECT_THROW(clock.ShiftLocalTime(-1), rtl::Exception);
  EXPECT_THROW(clock.ShiftLocalTime(std::numeric_limits<std::int64_t>::min()), rtl::Exception);
  EXPECT_EQ(Text(clock.LocalTime()), "0001-01-01 00:00:00.000 wd1");
}

// The timers' hook steps the clock to each due time; Advance ends at its
// target whatever the hook did.
TEST_F(TimeSourceTest, AdvanceHandsTheTargetToTheHook) {
  TManualTimeSource clock(2020, 3, 5, 10, 0, 0, 0);
  std::vector<std::string> seen;
  SetAdvanceHook([&](TTimeSource& source, std::int64_t target, const std::function<void(std::int64_t)>& stepTo) {
    EXPECT_EQ(&source, &clock);
    // On entry the source still shows the tick from before the advance, here 0. The due times are
    // therefore 250 and 500; 750 lies beyond the target of 600, and Advance covers the last 100
    // itself.
    for (std::int64_t due = source.TickMs() + 250; due <= target; due += 250) {
      stepTo(due);
      seen.push_back(Text(source.LocalTime()));
    }
  });
  clock.Advance(600);
  EXPECT_EQ(seen, (std::vector<std::string>{"2020-03-05 10:00:00.250 wd4", "2020-03-05 10:00:00.500 wd4"}));
  EXPECT_EQ(clock.TickMs(), 600);
  EXPECT_EQ(Text(clock.LocalTime()), "2020-03-05 10:00:00.600 wd4");

  // A hook that does not step at all: the clock still arrives at 600 + 400 = 1000.
  SetAdvanceHook([](TTimeSource&, std::int64_t, const std::function<void(std::int64_t)>&) {});
  clock.Advance(400);
  EXPECT_EQ(clock.TickMs(), 1000);
  EXPECT_EQ(Text(clock.LocalTime()), "2020-03-05 10:00:01.000 wd4");

  SetAdvanceHook(nullptr);
  // Emptied, so that an entry made by the removed hook would show.
  seen.clear();
  clock.Advance(1000);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(clock.TickMs(), 2000);
}

TEST_F(TimeSourceTest, InstalledSourceIsTheOneInForce) {
  EXPECT_FALSE(CurrentTimeSource().IsManual());
  TManualTimeSource first(2020, 3, 5);
  TManualTimeSource second(1999, 12, 31);
  {
    TScopedTimeSource outer(first);
    EXPECT_EQ(&CurrentTimeSource(), &first);
    {
      TScopedTimeSource inner(second);
      SYSTEMTIME now{};
      GetLocalTime(&now);
      EXPECT_EQ(Text(now), "1999-12-31 00:00:00.000 wd5");
    }
    EXPECT_EQ(&CurrentTimeSource(), &first);
    // InstallTimeSource returns the source it replaces, and nullptr stands for the system's clocks
    // both as argument and as result. first is put back, so that the outer scope ends with the
    // source it installed.
    EXPECT_EQ(InstallTimeSource(nullptr), &first);
    EXPECT_EQ(InstallTimeSource(&first), nullptr);
  }
  EXPECT_FALSE(CurrentTimeSource().IsManual());
  GetLocalTime(nullptr); // nowhere to write: nothing happens
}

// At the second phase past a whole steady second the wall clock shows a new
// second; setting the wall clock moves the phase, time passing does not.
TEST_F(TimeSourceTest, ManualSecondPhaseIsWhereTheWallClocksSecondsBegin) {
  TManualTimeSource clock(2020, 3, 5, 10, 0, 0, 250);
  clock.Advance(1300);
  // The wall clock stood at .250 when the tick was 0, so its seconds begin 750 ms after each whole
  // steady second. The 1300 ms that have passed do not change that.
  EXPECT_EQ(clock.SecondPhaseNs(), 750'000'000);
  clock.StepTo(1750);
  EXPECT_EQ(Text(clock.LocalTime()), "2020-03-05 10:00:02.000 wd4");
  clock.ShiftLocalTime(-100);
  // Set back by 100 ms, the wall clock reaches its next second 100 ms later: 750 + 100 = 850.
  EXPECT_EQ(clock.SecondPhaseNs(), 850'000'000);
  clock.ShiftLocalTime(-3'600'000); // whole seconds leave the phase
  EXPECT_EQ(clock.SecondPhaseNs(), 850'000'000);
  // The tick is 1750 at this moment and a wall second begins right now, which puts the phase back
  // at 750 ms.
  clock.SetLocalTime(2020, 3, 5, 10, 0, 0, 0);
  EXPECT_EQ(clock.SecondPhaseNs(), 750'000'000);
}

// The system source aims a millisecond after the wall clock's second
// begins: the steady clock minus the wall clock, read here as a pair of
// readings close together, plus a millisecond.
TEST_F(TimeSourceTest, SystemSecondPhaseIsAMillisecondAfterTheWallClocksSecondBegins) {
  constexpr std::int64_t NsPerSecond = 1'000'000'000;
  std::int64_t expected = 0;
  // Negative until the first pair has been taken.
  std::int64_t closest = -1;
  for (int attempt = 0; attempt < 20; ++attempt) {
    timespec steady{};
    timespec wall{};
    timespec after{};
    clock_gettime(CLOCK_MONOTONIC, &steady);
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &after);
    // The wall clock is read between two steady readings, so their distance limits how far the
    // pair can be apart. The tightest of the 20 attempts is kept.
    const std::int64_t spread = (after.tv_sec - steady.tv_sec) * NsPerSecond + after.tv_nsec - steady.tv_nsec;
    if (closest < 0 || spread < closest) {
      closest = spread;
      // In C++ the remainder takes the sign of the dividend, so a second is added and the
      // remainder taken again. With steady at .200 and wall at .900 the sum is -699'000'000, which
      // becomes 301'000'000.
      expected = ((steady.tv_nsec - wall.tv_nsec + 1'000'000) % NsPerSecond + NsPerSecond) % NsPerSecond;
    }
  }
  const std::int64_t phase = CurrentTimeSource().SecondPhaseNs();
  ASSERT_GE(phase, 0);
  ASSERT_LT(phase, NsPerSecond);
  // Phases lie on a circle: 999'000'000 and 1'000'000 are 2 ms apart, not 998, so the shorter way
  // round is compared with the bound.
  const std::int64_t apart = phase > expected ? phase - expected : expected - phase;
  // Both pairs are read within microseconds; the bound leaves room for a
  // thread that loses the processor between two readings.
  EXPECT_LT(std::min(apart, NsPerSecond - apart), 20'000'000) << "phase " << phase << ", expected " << expected;
}

// The system source agrees with the C library's local time, read just
// before and just after it.
TEST_F(TimeSourceTest, SystemClockGivesTheLocalTime) {
  TTimeSource& system = CurrentTimeSource();
  ASSERT_FALSE(system.IsManual());
  const std::time_t before = std::time(nullptr);
  const SYSTEMTIME now = system.LocalTime();
  const std::time_t after = std::time(nullptr);

  // The reading goes back through mktime to a time_t that can be compared with the two readings
  // around it. A tm counts years from 1900 and months from 0.
  std::tm fields{};
  fields.tm_year = now.wYear - 1900;
  fields.tm_mon = now.wMonth - 1;
  fields.tm_mday = now.wDay;
  fields.tm_hour = now.wHour;
  fields.tm_min = now.wMinute;
  fields.tm_sec = now.wSecond;
  // A negative value lets mktime find out whether summer time is in force, which a SYSTEMTIME does
  // not say.
  fields.tm_isdst = -1;
  const std::time_t read = std::mktime(&fields);
  EXPECT_LE(before, read) << Text(now);
  EXPECT_LE(read, after) << Text(now);
  // mktime has filled in the weekday from the date, which makes it a reference for the source's
  // own.
  EXPECT_EQ(fields.tm_wday, now.wDayOfWeek);
  EXPECT_LT(now.wMilliseconds, 1000);

  const std::int64_t first = system.TickMs();
  timespec monotonic{};
  clock_gettime(CLOCK_MONOTONIC, &monotonic);
  const std::int64_t second = system.TickMs();
  // The division drops the part of a millisecond, as a count in whole milliseconds needs. The
  // reference was read between the two ticks and must lie between them, equal values included.
  const std::int64_t reference = monotonic.tv_sec * 1000LL + monotonic.tv_nsec / 1'000'000;
  EXPECT_LE(first, reference);
  EXPECT_LE(reference, second);
}

} // namespace
