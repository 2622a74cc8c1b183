#include "timekeeping/ClockTime.h"

#include "platform/rtl/Exceptions.h"
#include "platform/win32/kernel/Kernel.h"

#include <bit>
#include <cmath>

namespace {

constexpr std::int32_t MsPerDay = 86'400'000;

constexpr bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days before the first of each month (index 1 .. 12), in a common and in a
// leap year.
constexpr int DaysBeforeMonth[2][13] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};

constexpr int DaysInMonth(int year, int month) {
  const int leap = IsLeapYear(year) ? 1 : 0;
  return month == 12 ? 31 : DaysBeforeMonth[leap][month + 1] - DaysBeforeMonth[leap][month];
}

// |M| must stay below this for the day number to fit 32 bits:
// (MaxSplitDays + 1) * 86'400'000 = 185'482'660'665'600'000 < 2^58.
constexpr std::uint64_t SplitLimitMs = (MaxSplitDays + 1) * MsPerDay;
static_assert(SplitLimitMs < (std::uint64_t{1} << 58));

using TUint128 = unsigned __int128;

int BitLength(TUint128 x) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  const auto low = static_cast<std::uint64_t>(x);
  return high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(low);
}

// x >> shift (1 <= shift <= 127), rounded to nearest with halves to even.
TUint128 ShiftRoundingHalfToEven(TUint128 x, int shift) {
  const TUint128 rest = x & ((TUint128{1} << shift) - 1);
  const TUint128 half = TUint128{1} << (shift - 1);
  TUint128 q = x >> shift;
  if (rest > half || (rest == half && (q & 1) != 0)) {
    ++q;
  }
  return q;
}

// The magnitude of value * 86'400'000 as extended precision forms it: the
// exact product rounded to a 64-bit mantissa, then rounded to a whole number,
// halves to even each time. It is worked out in integers, so the result is
// the same on every machine and under every rounding mode. False for NaN,
// the infinities and magnitudes of SplitLimitMs and more.
bool MillisecondsOf(double value, std::uint64_t& magnitude) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) {
    return false;
  }
  int exponent; // value = mantissa * 2^exponent
  if (biased == 0) {
    exponent = -1074; // zero and the subnormals
  } else {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  if (mantissa == 0) {
    magnitude = 0;
    return true;
  }
  // 86'400'000 = 84'375 * 2^10, so the exact product is p * 2^exponent with
  // p below 2^53 * 2^17 = 2^70.
  TUint128 p = static_cast<TUint128>(mantissa) * 84'375u;
  exponent += 10;
  const int length = BitLength(p);
  if (length > 64) {
    p = ShiftRoundingHalfToEven(p, length - 64);
    exponent += length - 64;
    if (BitLength(p) > 64) { // rounded up to 2^64
      p >>= 1;
      ++exponent;
    }
  }
  // p now holds at most 64 bits.
  if (exponent >= 0) {
    if (exponent >= 58 || p >= (TUint128{1} << (58 - exponent))) {
      return false; // 2^58 and more
    }
    p <<= exponent;
  } else if (exponent <= -66) {
    p = 0; // below 2^64 * 2^-66, a quarter
  } else {
    p = ShiftRoundingHalfToEven(p, -exponent);
  }
  if (p >= SplitLimitMs) {
    return false;
  }
  magnitude = static_cast<std::uint64_t>(p);
  return true;
}

} // namespace

TClockTime ReadClock() {
  win32::SYSTEMTIME now{};
  win32::GetLocalTime(&now);
  return EncodeClockTime(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
}

TClockTime ReadElapsedClock() noexcept {
  // Below 2^53 milliseconds (285'000 years) the count is exact as a double,
  // and so is every difference of two readings after SplitClockTime's
  // rounding to whole milliseconds.
  return static_cast<double>(win32::GetTickCount64()) / MsPerDay;
}

TClockTime EncodeClockTime(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour,
                           std::uint16_t minute, std::uint16_t second, std::uint16_t millisecond) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    throw rtl::EConvertError("Ungültiges Argument zum Codieren des Datums");
  }
  const std::int32_t y = year - 1; // 0 .. 9998
  // Days from 0001-01-01 to the first of the year: 0 .. 3'651'694.
  const std::int32_t daysBeforeYear = y * 365 + y / 4 - y / 100 + y / 400;
  const std::int32_t dayOfYear = DaysBeforeMonth[IsLeapYear(year) ? 1 : 0][month] + day; // 1 .. 366
  // Days since 1899-12-30: -693'593 .. 2'958'465.
  const std::int32_t days = daysBeforeYear + dayOfYear - ClockTimeEpochDay;

  if (hour > 23 || minute > 59 || second > 59 || millisecond > 999) {
    throw rtl::EConvertError("Ungültiges Argument zum Codieren der Uhrzeit");
  }
  // Milliseconds since midnight: 0 .. 86'399'999.
  const std::int32_t dayMillis = ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
  const double fraction = static_cast<double>(dayMillis) / MsPerDay;
  return static_cast<double>(days) + fraction;
}

TDayStamp SplitClockTime(TClockTime value) noexcept {
  std::uint64_t a = 0;
  if (!MillisecondsOf(value, a)) {
    return {0, 0};
  }
  // The time of day is that of the magnitude; the whole days count back
  // from the epoch for a negative value.
  const auto wholeDays = static_cast<std::int64_t>(a / MsPerDay); // 0 .. MaxSplitDays
  const auto dayMillis = static_cast<std::int32_t>(a % MsPerDay);
  const auto dayNumber =
      static_cast<std::int32_t>(std::signbit(value) ? ClockTimeEpochDay - wholeDays : ClockTimeEpochDay + wholeDays);
  return {dayNumber, dayMillis};
}
