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
// gives {0, 0, 0}.
TCalendarDate DecodeDayNumber(std::int32_t dayNumber) noexcept;

// The weekday of a day number, 1 = Sunday .. 7 = Saturday; day 1 is a Monday.
// Every day number has one: the week cycle runs on below day 1.
int WeekdayOf(std::int32_t dayNumber) noexcept;
