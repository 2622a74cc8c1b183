#include "timekeeping/StopWatch.h"

#include "platform/rtl/Exceptions.h"
#include "platform/win32/kernel/Kernel.h"
#include "platform/win32/kernel/TimeSource.h"
#include "platform/win32/kernel/testing/KernelTesting.h"
#include "timekeeping/ClockTexts.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

namespace {

// The record's shape is fixed: a plain record with its fields in this order.
static_assert(std::is_standard_layout_v<TStopWatch> && std::is_trivially_copyable_v<TStopWatch>);
static_assert(offsetof(TStopWatch, StartTime) < offsetof(TStopWatch, StopTime) &&
              offsetof(TStopWatch, StopTime) < offsetof(TStopWatch, Running));
static_assert(sizeof(TStopWatch::Running) == 1);

constexpr std::int64_t Second = 1000;
constexpr std::int64_t Minute = 60 * Second;
constexpr std::int64_t Hour = 60 * Minute;

// A clock that moves on by a step after every reading, so that the two
// readings of one operation differ and their order shows.
class TSteppingClock final : public win32::TTimeSource {
public:
  TSteppingClock(win32::TManualTimeSource& clock, std::int64_t stepMs) : FClock(clock), FStepMs(stepMs) {}

  win32::SYSTEMTIME LocalTime() override {
    const win32::SYSTEMTIME now = FClock.LocalTime();
    FClock.Advance(FStepMs);
    return now;
  }
  std::int64_t TickMs() override { return FClock.TickMs(); }
  std::int64_t SecondPhaseNs() override { return FClock.SecondPhaseNs(); }
  bool IsManual() const override { return true; }

private:
  win32::TManualTimeSource& FClock;
  std::int64_t FStepMs;
};

// A stopwatch on a manual clock with the built-in texts (":" separator).
class StopWatchTest : public testing::Test {
protected:
  StopWatchTest() : FTimeScope(FClock), FLocaleScope(FTable) {
    LoadLocaleTexts();
    InitStopWatch(FWatch);
  }

  std::string Text() const { return StopWatchText(FWatch); }

  win32::TManualTimeSource FClock{2020, 3, 5, 10, 0, 0, 0};
  TStopWatch FWatch{};

private:
  win32::TScopedTimeSource FTimeScope;
  win32::TLocaleTable FTable;
  win32::TScopedLocaleTable FLocaleScope;
};

TEST_F(StopWatchTest, StartsStoppedAtZero) {
  EXPECT_FALSE(FWatch.Running);
  EXPECT_EQ(FWatch.StartTime, EncodeClockTime(2020, 3, 5, 10, 0, 0, 0));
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

TEST_F(StopWatchTest, ADayOrMoreShowsOnlyTheRemainder) {
  StartStopWatch(FWatch);
  FClock.Advance(24 * Hour);
  EXPECT_EQ(Text(), "00:00:00.000");
  FClock.Advance(Hour + 30 * Minute);
  EXPECT_EQ(Text(), "01:30:00.000");
  FClock.Advance(30 * 24 * Hour);
  EXPECT_EQ(Text(), "01:30:00.000");
}

TEST_F(StopWatchTest, ClockSetBackWhileRunningShowsTheMagnitude) {
  StartStopWatch(FWatch);
  FClock.Advance(20 * Minute);
  FClock.ShiftLocalTime(-Hour);
  EXPECT_EQ(Text(), "00:40:00.000");
  FClock.Advance(40 * Minute - 1);
  EXPECT_EQ(Text(), "00:00:00.001");
  FClock.Advance(1);
  EXPECT_EQ(Text(), "00:00:00.000");
  FClock.Advance(Minute);
  EXPECT_EQ(Text(), "00:01:00.000");
  FClock.ShiftLocalTime(2 * Hour); // forward: the step is added
  EXPECT_EQ(Text(), "02:01:00.000");
}

TEST_F(StopWatchTest, ClockSetBackBeforeStoppFreezesTheMagnitude) {
  StartStopWatch(FWatch);
  FClock.Advance(10 * Minute);
  FClock.SetLocalTime(2020, 3, 5, 9, 0, 0, 0);
  StopStopWatch(FWatch);
  EXPECT_EQ(Text(), "01:00:00.000");
  FClock.SetLocalTime(2031, 1, 1);
  EXPECT_EQ(Text(), "01:00:00.000");
}

// Each operation takes its readings one after the other.
TEST_F(StopWatchTest, EveryReadingIsOneOfItsOwn) {
  TSteppingClock stepping(FClock, 1);
  win32::TScopedTimeSource scope(stepping);
  InitStopWatch(FWatch);
  EXPECT_EQ(FWatch.StartTime, EncodeClockTime(2020, 3, 5, 10, 0, 0, 0));
  EXPECT_EQ(FWatch.StopTime, EncodeClockTime(2020, 3, 5, 10, 0, 0, 1));
  EXPECT_EQ(Text(), "00:00:00.001");

  StartStopWatch(FWatch); // readings at .002 and .003
  EXPECT_EQ(FWatch.StartTime, EncodeClockTime(2020, 3, 5, 10, 0, 0, 2));
  EXPECT_EQ(FWatch.StopTime, EncodeClockTime(2020, 3, 5, 10, 0, 0, 3));
  EXPECT_EQ(Text(), "00:00:00.002"); // a new reading at .004

  ResetStopWatch(FWatch); // .005 and .006
  EXPECT_EQ(FWatch.StartTime, EncodeClockTime(2020, 3, 5, 10, 0, 0, 5));
  EXPECT_EQ(FWatch.StopTime, EncodeClockTime(2020, 3, 5, 10, 0, 0, 6));
  StopStopWatch(FWatch); // .007
  EXPECT_EQ(Text(), "00:00:00.002");
}

// A failing reading leaves what the operation set before it.
TEST_F(StopWatchTest, AFailingReadingKeepsTheFieldsSetBeforeIt) {
  FClock.SetLocalTime(9999, 12, 31, 23, 59, 59, 999);
  TSteppingClock stepping(FClock, 1);
  win32::TScopedTimeSource scope(stepping);
  const TClockTime lastReading = EncodeClockTime(9999, 12, 31, 23, 59, 59, 999);
  const TStopWatch before = FWatch;

  EXPECT_THROW(StartStopWatch(FWatch), rtl::EConvertError); // the second reading fails
  EXPECT_TRUE(FWatch.Running);
  EXPECT_EQ(FWatch.StartTime, lastReading);
  EXPECT_EQ(FWatch.StopTime, before.StopTime);

  EXPECT_THROW(StopStopWatch(FWatch), rtl::EConvertError);
  EXPECT_TRUE(FWatch.Running);
  EXPECT_EQ(FWatch.StopTime, before.StopTime);
  EXPECT_THROW(StopWatchText(FWatch), rtl::EConvertError);
}

} // namespace
