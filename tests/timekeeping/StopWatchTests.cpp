#include "timekeeping/StopWatch.h"

#include "platform/rtl/Exceptions.h"
#include "platform/win32/kernel/Kernel.h"
#include "platform/win32/kernel/TimeSource.h"
#include "platform/win32/kernel/testing/KernelTesting.h"
#include "timekeeping/ClockTexts.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace {

// The record's shape is fixed: a plain record with its fields in this order.
static_assert(std::is_standard_layout_v<TStopWatch> && std::is_trivially_copyable_v<TStopWatch>);
static_assert(offsetof(TStopWatch, StartTime) < offsetof(TStopWatch, StopTime) &&
              offsetof(TStopWatch, StopTime) < offsetof(TStopWatch, Running));
static_assert(sizeof(TStopWatch::Running) == 1);

// Milliseconds, in 64 bits because the longest span below, 30 * 24 * Hour = 2'592'000'000, exceeds
// a 32-bit int.
constexpr std::int64_t Second = 1000;
constexpr std::int64_t Minute = 60 * Second;
constexpr std::int64_t Hour = 60 * Minute;

// A clock whose count since boot moves on by a step after every reading, so
// that the two readings of one operation differ and their order shows.
class TSteppingClock final : public win32::TTimeSource {
public:
  // Keeps a reference, so the wrapped clock must outlive this object; its steps also move the
  // clock the fixture holds.
  TSteppingClock(win32::TManualTimeSource& clock, std::int64_t stepMs) : FClock(clock), FStepMs(stepMs) {}

  win32::SYSTEMTIME LocalTime() override { return FClock.LocalTime(); }
  std::int64_t TickMs() override { return FClock.TickMs(); }
  std::int64_t SinceBootMs() override {
    const std::int64_t now = FClock.SinceBootMs();
    FClock.Advance(FStepMs);
    return now;
  }
  std::int64_t SecondPhaseNs() override { return FClock.SecondPhaseNs(); }
  bool IsManual() const override { return true; }

private:
  win32::TManualTimeSource& FClock;
  std::int64_t FStepMs;
};

// The clock of elapsed time at ms since boot, as the stopwatch stores it.
TClockTime Elapsed(std::int64_t ms) { return static_cast<double>(ms) / 86'400'000; }

// A stopwatch on a manual clock with the built-in texts (":" separator).
class StopWatchTest : public testing::Test {
protected:
  // The scopes must be in place before the body runs, since loading the texts asks the locale and
  // initialising the watch reads the clock.
  StopWatchTest() : FTimeScope(FClock), FLocaleScope(FTable) {
    LoadLocaleTexts();
    InitStopWatch(FWatch);
  }

  // While the watch runs this takes a reading of its own, which under a stepping clock moves the
  // time on.
  std::string Text() const { return StopWatchText(FWatch); }

  // Declared ahead of the scope that refers to it, so it is built first and destroyed last; the
  // locale table below precedes its scope likewise.
  win32::TManualTimeSource FClock{2020, 3, 5, 10, 0, 0, 0};
  TStopWatch FWatch{};

private:
  win32::TScopedTimeSource FTimeScope;
  win32::TLocaleTable FTable;
  win32::TScopedLocaleTable FLocaleScope;
};

TEST_F(StopWatchTest, StartsStoppedAtZero) {
  EXPECT_FALSE(FWatch.Running);
  EXPECT_EQ(FWatch.StartTime, Elapsed(0));
  EXPECT_EQ(Text(), "00:00:00.000");
  FClock.Advance(5 * Second);
  EXPECT_EQ(Text(), "00:00:00.000"); // stopped: the clock does not matter
}

TEST_F(StopWatchTest, CountsWhileRunningAndFreezesOnStopp) {
  StartStopWatch(FWatch);
  EXPECT_TRUE(FWatch.Running);
  EXPECT_EQ(Text(), "00:00:00.000");
  FClock.Advance(Hour + 2 * Minute + 3 * Second + 4);
  EXPECT_EQ(Text(), "01:02:03.004");
  const TStopWatch before = FWatch;
  EXPECT_EQ(Text(), "01:02:03.004"); // showing changes nothing
  EXPECT_EQ(FWatch.StartTime, before.StartTime);
  EXPECT_EQ(FWatch.StopTime, before.StopTime);

  StopStopWatch(FWatch);
  EXPECT_FALSE(FWatch.Running);
  FClock.Advance(10 * Minute);
  FClock.ShiftLocalTime(-5 * Hour);
  EXPECT_EQ(Text(), "01:02:03.004");
}

// The start stays put and only the stop reading is replaced: 5 s, then 5 + 7 = 12 s.
TEST_F(StopWatchTest, StoppTwiceMovesTheStopTime) {
  StartStopWatch(FWatch);
  FClock.Advance(5 * Second);
  StopStopWatch(FWatch);
  EXPECT_EQ(Text(), "00:00:05.000");
  FClock.Advance(7 * Second);
  StopStopWatch(FWatch);
  EXPECT_EQ(Text(), "00:00:12.000");
}

TEST_F(StopWatchTest, StoppBeforeAnyStartShowsTheTimeSinceCreationOrReset) {
  FClock.Advance(3 * Second);
  StopStopWatch(FWatch);
  EXPECT_EQ(Text(), "00:00:03.000");
  ResetStopWatch(FWatch);
  EXPECT_EQ(Text(), "00:00:00.000");
  FClock.Advance(2 * Second + 500);
  StopStopWatch(FWatch);
  EXPECT_EQ(Text(), "00:00:02.500");
}

// Neither the 4 s of the first run nor the minute spent stopped is carried over; only the 2 s
// since the latest start count.
TEST_F(StopWatchTest, StartBeginsAgainAtZeroWithoutResume) {
  StartStopWatch(FWatch);
  FClock.Advance(4 * Second);
  StartStopWatch(FWatch); // while running
  EXPECT_TRUE(FWatch.Running);
  EXPECT_EQ(Text(), "00:00:00.000");
  FClock.Advance(Second);
  StopStopWatch(FWatch);
  FClock.Advance(Minute);
  StartStopWatch(FWatch); // after Stopp
  FClock.Advance(2 * Second);
  EXPECT_EQ(Text(), "00:00:02.000");
}

TEST_F(StopWatchTest, ResetKeepsTheRunningState) {
  StartStopWatch(FWatch);
  FClock.Advance(30 * Second);
  ResetStopWatch(FWatch);
  EXPECT_TRUE(FWatch.Running);
  EXPECT_EQ(Text(), "00:00:00.000");
  FClock.Advance(Second);
  EXPECT_EQ(Text(), "00:00:01.000");

  StopStopWatch(FWatch);
  FClock.Advance(Minute);
  ResetStopWatch(FWatch);
  EXPECT_FALSE(FWatch.Running);
  FClock.Advance(Minute);
  EXPECT_EQ(Text(), "00:00:00.000");
}

// 25.5 hours is 1.0625 days; the whole day drops out and the fraction .0625 shows as 01:30.
TEST_F(StopWatchTest, ADayOrMoreShowsOnlyTheRemainder) {
  StartStopWatch(FWatch);
  FClock.Advance(24 * Hour);
  EXPECT_EQ(Text(), "00:00:00.000");
  FClock.Advance(Hour + 30 * Minute);
  EXPECT_EQ(Text(), "01:30:00.000");
  FClock.Advance(30 * 24 * Hour);
  EXPECT_EQ(Text(), "01:30:00.000");
}

// What the wall clock does to a running stopwatch: nothing. It goes on
// counting the time that passes, as a stopwatch on a desk does.
struct TWallClockChange {
  const char* Name;
  void (*Change)(win32::TManualTimeSource& clock);
};

class WallClockChangeTest : public StopWatchTest, public testing::WithParamInterface<TWallClockChange> {};

TEST_P(WallClockChangeTest, ARunningStopwatchCountsOnAndAStoppedOneKeepsItsTime) {
  StartStopWatch(FWatch);
  FClock.Advance(20 * Minute);
  GetParam().Change(FClock);
  EXPECT_EQ(Text(), "00:20:00.000");
  FClock.Advance(10 * Second);
  EXPECT_EQ(Text(), "00:20:10.000");

  StopStopWatch(FWatch);
  GetParam().Change(FClock);
  FClock.Advance(Minute);
  EXPECT_EQ(Text(), "00:20:10.000");
}

INSTANTIATE_TEST_SUITE_P(
    , WallClockChangeTest,
    testing::Values(
        TWallClockChange{"SetBackAnHour", [](win32::TManualTimeSource& c) { c.ShiftLocalTime(-Hour); }},
        TWallClockChange{"SetForwardTwoHours", [](win32::TManualTimeSource& c) { c.ShiftLocalTime(2 * Hour); }},
        // Summer time ends (Europe/Berlin, 27 October 2024): 03:00 becomes 02:00.
        TWallClockChange{"AutumnChange", [](win32::TManualTimeSource& c) { c.SetLocalTime(2024, 10, 27, 2, 0, 0); }},
        // A zone nine hours to the east: the wall clock jumps, the time does not.
        TWallClockChange{"OtherZone", [](win32::TManualTimeSource& c) { c.ShiftLocalTime(9 * Hour); }},
        TWallClockChange{"SetToTheYear2031", [](win32::TManualTimeSource& c) { c.SetLocalTime(2031, 1, 1); }}),
    [](const testing::TestParamInfo<TWallClockChange>& info) { return std::string(info.param.Name); });

TEST_F(StopWatchTest, ASuspendedMachinesSleepCounts) {
  StartStopWatch(FWatch);
  FClock.Advance(Minute);
  FClock.Suspend(Hour);
  EXPECT_EQ(Text(), "01:01:00.000");
}

// A wall clock that reads a year no reading can have stops the date lines,
// not the stopwatch.
TEST_F(StopWatchTest, AWallClockBeyondTheCalendarLeavesTheStopwatchAlone) {
  FClock.SetLocalTime(9999, 12, 31, 23, 59, 59, 999);
  StartStopWatch(FWatch);
  FClock.Advance(2 * Second);
  EXPECT_THROW(ReadClock(), rtl::EConvertError);
  EXPECT_EQ(Text(), "00:00:02.000");
}

// The system's clocks: a change of the time zone while the stopwatch runs
// moves the wall clock by hours and the stopwatch by nothing of it.
TEST(StopWatchOnTheSystemClock, AChangedTimeZoneDoesNotMoveIt) {
  const char* saved = std::getenv("TZ");
  const std::string previous = saved != nullptr ? saved : "";
  setenv("TZ", "UTC0", 1);
  TStopWatch watch{};
  StartStopWatch(watch);
  win32::SYSTEMTIME before{};
  win32::GetLocalTime(&before);
  setenv("TZ", "XST-9", 1);
  win32::SYSTEMTIME after{};
  win32::GetLocalTime(&after);
  const std::string text = StopWatchText(watch);
  if (saved != nullptr) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  ASSERT_NE(before.wHour, after.wHour); // the wall clock did move
  // Far less than the zone's nine hours: what the few calls took.
  EXPECT_EQ(text.substr(0, 6), "00:00:") << text;
}

// Each operation takes its readings one after the other.
TEST_F(StopWatchTest, EveryReadingIsOneOfItsOwn) {
  TSteppingClock stepping(FClock, 1);
  win32::TScopedTimeSource scope(stepping);
  InitStopWatch(FWatch);
  EXPECT_EQ(FWatch.StartTime, Elapsed(0));
  EXPECT_EQ(FWatch.StopTime, Elapsed(1));
  EXPECT_EQ(Text(), "00:00:00.001");

  StartStopWatch(FWatch); // readings at .002 and .003
  EXPECT_EQ(FWatch.StartTime, Elapsed(2));
  EXPECT_EQ(FWatch.StopTime, Elapsed(3));
  EXPECT_EQ(Text(), "00:00:00.002"); // a new reading at .004

  ResetStopWatch(FWatch); // .005 and .006
  EXPECT_EQ(FWatch.StartTime, Elapsed(5));
  EXPECT_EQ(FWatch.StopTime, Elapsed(6));
  StopStopWatch(FWatch); // .007
  EXPECT_EQ(Text(), "00:00:00.002");
}

} // namespace
