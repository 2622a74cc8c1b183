#include "timekeeping/ClockTime.h"

#include "platform/rtl/Exceptions.h"
#include "platform/win32/kernel/TimeSource.h"
#include "platform/win32/kernel/testing/KernelTesting.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>

namespace {

using namespace std::chrono;

constexpr sys_days FirstDay = sys_days{year{1} / January / 1};

// The day number of a civil date by std::chrono's calendar: day 1 is
// 0001-01-01.
std::int32_t ChronoDayNumber(sys_days date) { return static_cast<std::int32_t>((date - FirstDay).count()) + 1; }

// ---- Calendar ----

// Every day of the program's calendar, each checked against std::chrono:
// encoding, the day number of the split, the decoded date and the weekday.
// The same day at 23:59:59.999 checks that the split's rounding keeps the
// last millisecond of the day even in year 9999, where a double holds the
// fewest fraction bits; a day before 1899-12-30 is a negative value and so
// shows the time of its magnitude (1 ms) on the next day number.
TEST(Calendar, EveryDayFromYear1To9999MatchesChrono) {
  const sys_days last = sys_days{year{9999} / December / 31};
  const std::int32_t epoch = ChronoDayNumber(sys_days{year{1899} / December / 30});
  ASSERT_EQ(epoch, ClockTimeEpochDay);
  ASSERT_EQ(ChronoDayNumber(last), LastReadingDay);

  int failures = 0;
  std::int64_t count = 0;
  for (sys_days date = FirstDay; date <= last && failures < 10; date += days{1}, ++count) {
    const year_month_day ymd{date};
    const auto y = static_cast<std::uint16_t>(static_cast<int>(ymd.year()));
    const auto m = static_cast<std::uint16_t>(static_cast<unsigned>(ymd.month()));
    const auto d = static_cast<std::uint16_t>(static_cast<unsigned>(ymd.day()));
    const std::int32_t dayNumber = ChronoDayNumber(date);

    const TClockTime midnight = EncodeClockTime(y, m, d, 0, 0, 0, 0);
    const TDayStamp stamp = SplitClockTime(midnight);
    const TCalendarDate decoded = DecodeDayNumber(dayNumber);
    const TDayStamp late = SplitClockTime(EncodeClockTime(y, m, d, 23, 59, 59, 999));
    const bool lateOk = dayNumber >= ClockTimeEpochDay ? late.DayNumber == dayNumber && late.DayMillis == 86'399'999
                                                       : late.DayNumber == dayNumber + 1 && late.DayMillis == 1;

    if (midnight != static_cast<double>(dayNumber - ClockTimeEpochDay) || stamp.DayNumber != dayNumber ||
        stamp.DayMillis != 0 || decoded.Year != y || decoded.Month != m || decoded.Day != d ||
        WeekdayOf(dayNumber) != static_cast<int>(weekday{date}.c_encoding()) + 1 || !lateOk) {
      ADD_FAILURE() << "day " << dayNumber << " (" << y << "-" << m << "-" << d << "): encoded " << midnight
                    << ", split " << stamp.DayNumber << "/" << stamp.DayMillis << ", decoded " << decoded.Year << "-"
                    << decoded.Month << "-" << decoded.Day << ", weekday " << WeekdayOf(dayNumber) << ", late "
                    << late.DayNumber << "/" << late.DayMillis;
      ++failures;
    }
  }
  EXPECT_EQ(count, LastReadingDay);
}

// Past the years a reading can have, the decoder still follows the calendar
// as far as std::chrono goes, and its 16-bit year ends at 65535.
TEST(Calendar, DecodesYearsBeyond9999) {
  int failures = 0;
  for (sys_days date = sys_days{year{10000} / January / 1};
       date <= sys_days{year{32767} / December / 31} && failures < 10; date += days{1}) {
    const year_month_day ymd{date};
    const TCalendarDate decoded = DecodeDayNumber(ChronoDayNumber(date));
    if (decoded.Year != static_cast<int>(ymd.year()) || decoded.Month != static_cast<unsigned>(ymd.month()) ||
        decoded.Day != static_cast<unsigned>(ymd.day())) {
      ADD_FAILURE() << "day " << ChronoDayNumber(date) << " decoded as " << decoded.Year << "-" << decoded.Month << "-"
                    << decoded.Day;
      ++failures;
    }
  }
  const TCalendarDate last = DecodeDayNumber(LastCalendarDay);
  EXPECT_EQ(last.Year, 65535);
  EXPECT_EQ(last.Month, 12);
  EXPECT_EQ(last.Day, 31);
}

TEST(Calendar, DayNumbersThatNameNoDateDecodeToZero) {
  for (std::int32_t dayNumber : {0, -1, -693594, LastCalendarDay + 1, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()}) {
    const auto [y, m, d] = DecodeDayNumber(dayNumber);
    EXPECT_EQ(y, 0) << dayNumber;
    EXPECT_EQ(m, 0) << dayNumber;
    EXPECT_EQ(d, 0) << dayNumber;
  }
}

TEST(Calendar, WeekdayCycleRunsOnBelowDayOne) {
  EXPECT_EQ(WeekdayOf(1), 2); // 0001-01-01 is a Monday
  EXPECT_EQ(WeekdayOf(0), 1);
  EXPECT_EQ(WeekdayOf(-1), 7);
  EXPECT_EQ(WeekdayOf(-7), 1);
  for (std::int32_t dayNumber : {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}) {
    const int weekday = WeekdayOf(dayNumber);
    EXPECT_GE(weekday, 1);
    EXPECT_LE(weekday, 7);
    EXPECT_EQ(WeekdayOf(dayNumber + (dayNumber > 0 ? -7 : 7)), weekday);
  }
}

// ---- Encoding ----

struct TBadReading {
  std::uint16_t Year, Month, Day, Hour, Minute, Second, Millisecond;
  const char* Message;
};

constexpr const char* BadDate = "Ungültiges Argument zum Codieren des Datums";
constexpr const char* BadTime = "Ungültiges Argument zum Codieren der Uhrzeit";

TEST(EncodeClockTime, RefusesReadingsOutsideTheRanges) {
  const TBadReading cases[] = {
      {0, 1, 1, 0, 0, 0, 0, BadDate},
      {10000, 1, 1, 0, 0, 0, 0, BadDate},
      {2020, 0, 1, 0, 0, 0, 0, BadDate},
      {2020, 13, 1, 0, 0, 0, 0, BadDate},
      {2020, 1, 0, 0, 0, 0, 0, BadDate},
      {2020, 1, 32, 0, 0, 0, 0, BadDate},
      {2020, 4, 31, 0, 0, 0, 0, BadDate},
      {1900, 2, 29, 0, 0, 0, 0, BadDate}, // divisible by 100, not by 400
      {2023, 2, 29, 0, 0, 0, 0, BadDate},
      {2024, 2, 30, 0, 0, 0, 0, BadDate},
      {2020, 13, 1, 24, 60, 60, 1000, BadDate}, // the date is checked first
      {2020, 1, 1, 24, 0, 0, 0, BadTime},
      {2020, 1, 1, 0, 60, 0, 0, BadTime},
      {2020, 1, 1, 0, 0, 60, 0, BadTime},
      {2020, 1, 1, 0, 0, 0, 1000, BadTime},
      {65535, 65535, 65535, 65535, 65535, 65535, 65535, BadDate},
  };
  for (const TBadReading& c : cases) {
    try {
      EncodeClockTime(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second, c.Millisecond);
      ADD_FAILURE() << c.Year << "-" << c.Month << "-" << c.Day << " " << c.Hour << ":" << c.Minute << ":" << c.Second
                    << "." << c.Millisecond << " was accepted";
    } catch (const rtl::EConvertError& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.Year << "-" << c.Month << "-" << c.Day;
    }
  }
}

TEST(EncodeClockTime, GivesDaysAndTheFractionOfTheDay) {
  EXPECT_EQ(EncodeClockTime(1899, 12, 30, 0, 0, 0, 0), 0.0);
  EXPECT_EQ(EncodeClockTime(1899, 12, 30, 12, 0, 0, 0), 0.5);
  EXPECT_EQ(EncodeClockTime(1899, 12, 31, 1, 30, 0, 0), 1.0625);
  EXPECT_EQ(EncodeClockTime(2000, 2, 29, 0, 0, 0, 0), 36585.0); // 400-year leap day
  EXPECT_EQ(EncodeClockTime(1, 1, 1, 0, 0, 0, 0), -693593.0);
  EXPECT_EQ(EncodeClockTime(9999, 12, 31, 0, 0, 0, 0), 2958465.0);
  EXPECT_EQ(EncodeClockTime(2020, 3, 5, 14, 7, 9, 45), 43895.0 + 50829045.0 / 86'400'000.0);
  // Before the epoch the fraction is still added to the (negative) day count.
  EXPECT_EQ(EncodeClockTime(1899, 12, 29, 18, 0, 0, 0), -0.25);
}

// ---- Splitting ----

struct TSplitCase {
  double Value;
  std::int32_t DayNumber;
  std::int32_t DayMillis;
};

TEST(SplitClockTime, DaysAndMillisecondsOfTheMagnitude) {
  const TSplitCase cases[] = {
      {0.0, 693594, 0},
      {-0.0, 693594, 0},
      {1.0625, 693595, 5'400'000},   // 31 December 1899, 01:30
      {-0.25, 693594, 21'600'000},   // the time of its magnitude, 06:00
      {-1.75, 693593, 64'800'000},   // the magnitude's whole days go back
      {1.0, 693595, 0},              // exactly a day
      {1.4 / 86'400'000, 693594, 1}, // rounded to the nearest millisecond,
      {1.6 / 86'400'000, 693594, 2}, // not cut
      {-1.6 / 86'400'000, 693594, 2},
      {86'399'999.6 / 86'400'000, 693595, 0}, // rounds up into the next day
      {1.0 / 2048, 693594, 42'188},           // exactly 42187.5 ms: halfway, to even
      {3.0 / 2048, 693594, 126'562},          // exactly 126562.5 ms: halfway, to even
      {-1.0 / 2048, 693594, 42'188},
      {std::numeric_limits<double>::denorm_min(), 693594, 0},
  };
  for (const TSplitCase& c : cases) {
    const TDayStamp stamp = SplitClockTime(c.Value);
    EXPECT_EQ(stamp.DayNumber, c.DayNumber) << c.Value;
    EXPECT_EQ(stamp.DayMillis, c.DayMillis) << c.Value;
  }
}

// The product is formed with a 64-bit mantissa. 1.5 ms and 2.5 ms as day
// fractions are not exact doubles: extended precision sees the first just
// below and the second just above the halfway point, while a double product
// lands exactly on it and would round both to the even neighbour, 2.
TEST(SplitClockTime, ProductWithA64BitMantissaDecidesNearHalfway) {
  const double oneAndAHalf = 1.5 / 86'400'000;
  const double twoAndAHalf = 2.5 / 86'400'000;
  ASSERT_EQ(std::nearbyint(oneAndAHalf * 86'400'000.0), 2.0); // the double product
  ASSERT_EQ(std::nearbyint(twoAndAHalf * 86'400'000.0), 2.0);
  EXPECT_EQ(SplitClockTime(oneAndAHalf).DayMillis, 1);
  EXPECT_EQ(SplitClockTime(twoAndAHalf).DayMillis, 3);
  // The same near a real date, where the fraction has far fewer bits.
  const double reading = 43831.0 + 1.5 / 86'400'000;
  ASSERT_EQ(std::nearbyint(reading * 86'400'000.0), 3786998400002.0);
  EXPECT_EQ(SplitClockTime(reading).DayMillis, 1);
}

// The reference is the product in the x87's extended precision, rounded by
// the FPU in its default mode (to nearest, halves to even). A million values:
// readings across the calendar, durations, values a hair from a halfway
// millisecond, and arbitrary bit patterns of every magnitude.
TEST(SplitClockTime, AgreesWithExtendedPrecisionArithmetic) {
  if (std::numeric_limits<long double>::digits != 64) {
    GTEST_SKIP() << "long double is not the 64-bit-mantissa extended format here";
  }
  constexpr long double limitMs = static_cast<long double>((MaxSplitDays + 1) * 86'400'000LL);
  std::mt19937_64 random(20240229);
  std::uniform_real_distribution<double> fraction(0.0, 1.0);
  std::uniform_int_distribution<int> day(-700'000, 3'000'000);
  std::uniform_int_distribution<std::int64_t> millis(0, 86'399'999);
  int failures = 0;
  for (int i = 0; i < 1'000'000 && failures < 10; ++i) {
    double value = 0;
    switch (i % 4) {
    case 0:
      value = day(random) + fraction(random);
      break;
    case 1:
      value = (millis(random) + 0.5) / 86'400'000 + day(random);
      break;
    case 2:
      value = (millis(random) + 0.5) / 86'400'000 * (i % 8 == 2 ? 1 : -1);
      break;
    default: {
      // Any sign and mantissa, with magnitudes from far below a millisecond
      // to beyond the 32-bit day range.
      const std::uint64_t bits = random();
      const std::uint64_t exponent = 1023 - 60 + (bits >> 52) % 96;
      value = std::bit_cast<double>((bits & 0x800F'FFFF'FFFF'FFFFULL) | (exponent << 52));
    }
    }
    const long double product = static_cast<long double>(value) * 86'400'000.0L;
    TDayStamp expected{0, 0};
    if (std::fabs(product) < limitMs) {
      const long long m = std::llrint(product);
      const long long a = m < 0 ? -m : m;
      if (a < static_cast<long long>(limitMs)) {
        expected = {
            static_cast<std::int32_t>(m < 0 || (m == 0 && std::signbit(value)) ? ClockTimeEpochDay - a / 86'400'000
                                                                               : ClockTimeEpochDay + a / 86'400'000),
            static_cast<std::int32_t>(a % 86'400'000)};
      }
    }
    const TDayStamp stamp = SplitClockTime(value);
    if (stamp.DayNumber != expected.DayNumber || stamp.DayMillis != expected.DayMillis) {
      ADD_FAILURE() << std::hexfloat << value << ": " << stamp.DayNumber << "/" << stamp.DayMillis
                    << ", extended precision gives " << expected.DayNumber << "/" << expected.DayMillis;
      ++failures;
    }
  }
}

// The rounding is the same under every rounding mode of the FPU.
TEST(SplitClockTime, RoundsTheSameUnderEveryRoundingMode) {
  const double values[] = {1.5 / 86'400'000, 2.5 / 86'400'000,  1.0 / 2048,
                           3.0 / 2048,       -3.0 / 2048,       43831.0 + 1.5 / 86'400'000,
                           1.4 / 86'400'000, -1.6 / 86'400'000, 2958465.99999998843};
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    for (double value : values) {
      const TDayStamp nearest = SplitClockTime(value);
      std::fesetround(mode);
      const TDayStamp other = SplitClockTime(value);
      std::fesetround(FE_TONEAREST);
      EXPECT_EQ(other.DayNumber, nearest.DayNumber) << value << " in mode " << mode;
      EXPECT_EQ(other.DayMillis, nearest.DayMillis) << value << " in mode " << mode;
    }
  }
}

// Values whose day number would not fit 32 bits, and those that are no
// number at all, give the day that names no date at midnight.
TEST(SplitClockTime, EveryDoubleHasADefinedResult) {
  const double inside = static_cast<double>(MaxSplitDays) + 0.5;
  const double limit = static_cast<double>(MaxSplitDays + 1);
  const TSplitCase cases[] = {
      {inside, std::numeric_limits<std::int32_t>::max(), 43'200'000},
      {-inside, ClockTimeEpochDay - static_cast<std::int32_t>(MaxSplitDays), 43'200'000},
      {std::nextafter(limit, 0.0), std::numeric_limits<std::int32_t>::max(), 86'399'979},
      {limit, 0, 0},
      {-limit, 0, 0},
      {1e18, 0, 0},
      {-1e300, 0, 0},
      {std::numeric_limits<double>::max(), 0, 0},
      {std::numeric_limits<double>::lowest(), 0, 0},
      {std::numeric_limits<double>::infinity(), 0, 0},
      {-std::numeric_limits<double>::infinity(), 0, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0},
      {-std::numeric_limits<double>::quiet_NaN(), 0, 0},
  };
  for (const TSplitCase& c : cases) {
    const TDayStamp stamp = SplitClockTime(c.Value);
    EXPECT_EQ(stamp.DayNumber, c.DayNumber) << c.Value;
    EXPECT_EQ(stamp.DayMillis, c.DayMillis) << c.Value;
  }
}

// ---- Reading the clock ----

TEST(ReadClock, EncodesTheLocalTimeOfTheTimeSource) {
  win32::TManualTimeSource clock(2020, 3, 5, 14, 7, 9, 45);
  win32::TScopedTimeSource scope(clock);
  EXPECT_EQ(ReadClock(), EncodeClockTime(2020, 3, 5, 14, 7, 9, 45));
  clock.Advance(1);
  EXPECT_EQ(ReadClock(), EncodeClockTime(2020, 3, 5, 14, 7, 9, 46));
  clock.SetLocalTime(1999, 12, 31, 23, 59, 59, 999); // set back: the reading jumps
  EXPECT_EQ(ReadClock(), EncodeClockTime(1999, 12, 31, 23, 59, 59, 999));
}

TEST(ReadClock, FailsForAClockSetPastTheYear9999) {
  win32::TManualTimeSource clock(9999, 12, 31, 23, 59, 59, 999);
  win32::TScopedTimeSource scope(clock);
  EXPECT_EQ(ReadClock(), EncodeClockTime(9999, 12, 31, 23, 59, 59, 999));
  clock.Advance(1);
  try {
    ReadClock();
    ADD_FAILURE() << "a reading of the year 10000 was accepted";
  } catch (const rtl::EConvertError& e) {
    EXPECT_EQ(e.Message(), BadDate);
  }
}

} // namespace
