#pragma once

#include <cstdint>

// Clock readings and the calendar.
//
// A TClockTime counts days: its whole part is the number of days since
// 30 December 1899 in the proleptic Gregorian calendar, its fraction the part
// of the day elapsed (0.5 is noon). A clock reading counts whole
// milliseconds. A duration is the difference of two readings.
using TClockTime = double;

// A TClockTime split for rendering.
struct TDayStamp {
  std::int32_t DayNumber; // 1 January 0001 is day 1; 30 December 1899 is day 693594
  std::int32_t DayMillis; // milliseconds since midnight, 0 .. 86'399'999
};

// A calendar date; all three are 0 for a day number that names no date.
struct TCalendarDate {
  std::uint16_t Year;
  std::uint16_t Month;
  std::uint16_t Day;
};

// The day number of 30 December 1899, the day of TClockTime 0.
inline constexpr std::int32_t ClockTimeEpochDay = 693594;
// The day number of 31 December 9999, the last day a clock reading can have.
inline constexpr std::int32_t LastReadingDay = 3652059;
// The day number of 31 December 65535, the last day whose year fits 16 bits.
inline constexpr std::int32_t LastCalendarDay = 23936166;
// SplitClockTime keeps day numbers within -MaxSplitDays + ClockTimeEpochDay ..
// MaxSplitDays + ClockTimeEpochDay, so that they fit 32 bits.
inline constexpr std::int64_t MaxSplitDays = 2'146'790'053;

// The local wall-clock time (GetLocalTime) as a TClockTime, to the
// millisecond. It jumps when the local clock is set. Throws
// rtl::EConvertError when the clock reads a year after 9999.
TClockTime ReadClock();

// The clock of elapsed time (GetTickCount64) as a TClockTime: the days since
// the system started, suspend included, in whole milliseconds. It only moves
// forward: setting the wall clock, a change between summer and winter time or
// of the time zone leaves it alone. Its readings are for differences, not
// for the calendar.
TClockTime ReadElapsedClock() noexcept;

// The TClockTime of a local date and time. Takes 1 <= year <= 9999, a month
// of 1 to 12, a day within that month, hour <= 23, minute <= 59,
// second <= 59 and millisecond <= 999. Returns the day count plus the
// fraction of the day, each a double, summed once. Throws rtl::EConvertError
// "Ungültiges Argument zum Codieren des Datums" for a date outside these
// ranges (checked first), "Ungültiges Argument zum Codieren der Uhrzeit" for
// a time outside them.
TClockTime EncodeClockTime(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour,
                           std::uint16_t minute, std::uint16_t second, std::uint16_t millisecond);

// A TClockTime as day number and milliseconds of the day. The milliseconds
// M = value * 86'400'000 are formed with a 64-bit mantissa, as extended
// precision forms them (the exact product rounded to 64 bits), and rounded
// to the nearest whole number, halfway cases to the even one, whatever the
// floating-point rounding mode. For
// M >= 0 the day is ClockTimeEpochDay + M div 86'400'000; for M < 0 it is
// ClockTimeEpochDay - |M| div 86'400'000 and the time of day is that of |M|,
// so a negative duration shows its magnitude. A value of a day or more keeps
// only the remainder after whole days as its time of day.
//
// Every double has a result: NaN, the infinities and every value whose
// |M| div 86'400'000 exceeds MaxSplitDays (|value| beyond about 2.1e9 days,
// where the day number would no longer fit 32 bits) give {0, 0}, a day that
// names no date at midnight.
TDayStamp SplitClockTime(TClockTime value) noexcept;

// The date of a day number in the proleptic Gregorian calendar, exact for
// 1 .. LastCalendarDay (0001-01-01 .. 65535-12-31). Any other day number
// gives {0, 0, 0}. Defined here, so that a caller that takes the date apart
// at once gets the three parts in registers.
constexpr TCalendarDate DecodeDayNumber(std::int32_t dayNumber) noexcept {
  if (dayNumber < 1 || dayNumber > LastCalendarDay) {
    return {0, 0, 0};
  }
  // Counted from 0000-03-01, so that the leap day ends each year and the
  // month lengths repeat every five months from March on; 0001-01-01 is 306
  // days after it. Centuries of 146097/4 days, years of 1461/4 days within
  // a century and months of 153/5 days within a year are each taken apart
  // by a multiply and a shift on unsigned values.
  const std::uint32_t z = static_cast<std::uint32_t>(dayNumber) - 1 + 306; // 306 .. 23'936'471
  const std::uint32_t n1 = 4 * z + 3;                                      // .. 95'745'887
  const std::uint32_t century = n1 / 146097;                               // 0 .. 655
  const std::uint32_t dayOfCentury = n1 % 146097 / 4;                      // 0 .. 36'524
  // 2939745 / 2^32 is 1 / 1461 closely enough for every day of a century:
  // the high word is the year of the century, the low word the fraction,
  // whose quarter share of 1461 is the day of the year.
  const std::uint64_t yearParts = std::uint64_t{2939745} * (4 * dayOfCentury + 3);
  const auto yearOfCentury = static_cast<std::uint32_t>(yearParts >> 32);              // 0 .. 99
  const std::uint32_t dayOfYear = static_cast<std::uint32_t>(yearParts) / 2939745 / 4; // 0 .. 365, from March
  // 2141 / 2^16 is 5 / 153 closely enough for every day of the year: the
  // high part is the month (3 for March .. 14 for the next February), the
  // low part a share of 2141 for each day of the month.
  const std::uint32_t monthParts = 2141 * dayOfYear + 197913;                    // 197'913 .. 979'378
  const std::uint32_t monthFromZero = monthParts >> 16;                          // 3 .. 14
  const std::uint32_t dayOfMonth = (monthParts & 0xFFFF) / 2141 + 1;             // 1 .. 31
  const bool nextYear = dayOfYear >= 306;                                        // January, February
  const std::uint32_t month = nextYear ? monthFromZero - 12 : monthFromZero;     // 1 .. 12
  const std::uint32_t year = 100 * century + yearOfCentury + (nextYear ? 1 : 0); // 1 .. 65535
  return {static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month), static_cast<std::uint16_t>(dayOfMonth)};
}

// The weekday of a day number, 1 = Sunday .. 7 = Saturday; day 1 is a Monday.
// Every day number has one: the week cycle runs on below day 1.
constexpr int WeekdayOf(std::int32_t dayNumber) noexcept {
  // Floored, so that day numbers below 1 keep the cycle; for day numbers of
  // 1 and more this is (dayNumber mod 7) + 1.
  const int rest = dayNumber % 7; // -6 .. 6
  return (rest < 0 ? rest + 7 : rest) + 1;
}
