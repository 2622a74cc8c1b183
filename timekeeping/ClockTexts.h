#pragma once

#include "timekeeping/ClockTime.h"

#include <array>
#include <string>
#include <string_view>

// Date and time texts. Day and month names and the time separator come from
// the user's locale, with German names built in for every item the locale
// does not yield. Texts are UTF-8.

// The locale texts, one instance for the whole program (LocaleTexts()).
// Names are indexed from 1 like the calendar; index 0 is empty and is what a
// day number that names no date renders.
struct TLocaleTexts {
  std::array<std::string, 13> MonthShort; // 1 = January
  std::array<std::string, 13> MonthLong;  // 1 = January
  std::array<std::string, 8> DayLong;     // 1 = Sunday .. 7 = Saturday
  char TimeSep;
};

// The one instance. It holds the built-in texts until LoadLocaleTexts runs.
TLocaleTexts& LocaleTexts();

// Fills LocaleTexts() from the thread's locale (GetThreadLocale). Each name
// is read into 256 bytes, so it holds at most 255 bytes; a name that cannot
// be read, does not fit or is empty takes its built-in value. The separator
// is read into 2 bytes: a separator of one byte is taken, anything else
// (none, or longer, such as a multi-byte character) gives ":".
void LoadLocaleTexts();

// The four patterns the program formats.
inline constexpr std::string_view DateLinePattern = "dddd dd. mmm. yyyy";
inline constexpr std::string_view TimeLinePattern = "hh:nn:ss";
inline constexpr std::string_view TipTextPattern = "dddd dd. mmmm yyyy - hh:nn:ss";
inline constexpr std::string_view ElapsedPattern = "hh:nn:ss.zzz";

// value rendered through pattern, split once (SplitClockTime) so that date
// and time belong to the same reading. A run of one letter, repeated, is a
// token; case does not matter, but a run only takes characters identical
// to its first one:
//   d, dd     day of the month, zero-padded to the run's length
//   ddd...    the weekday's full name (DayLong)
//   m, mm     the month, zero-padded to the run's length, or the minute
//             when the last token before it (letters only) was an h-run
//   mmm       MonthShort; mmmm and longer: MonthLong (after an h-run: minute)
//   y, yy     the last two digits of the year; yyy and longer: the year,
//             zero-padded to 4 digits
//   h, n, s   hour (0 .. 23), minute, second; one letter unpadded, a longer
//             run zero-padded to 2 digits
//   z         the millisecond; z or zz unpadded, zzz and longer to 3 digits
// Other letters are written as they stand, ":" writes TimeSep, and every
// other byte is copied unchanged, except that a name brings no punctuation
// twice: a "." or space of the pattern right after a name that ends with
// it is left out ("janv." + "." gives "janv."), and a name written after a
// space loses its own leading spaces ("04. " + " 1月" gives "04. 1月"). Numbers longer than their width are
// written in full. The result holds at most 256 characters; the cut never
// splits a UTF-8 sequence. A day that names no date (DecodeDayNumber gives
// {0, 0, 0}, as for NaN) renders day 00, month 00, year 0000 and empty names.
std::string FormatClockTime(std::string_view pattern, TClockTime value);
// The same with the given texts in place of LocaleTexts(): nothing global is
// read.
std::string FormatClockTime(std::string_view pattern, TClockTime value, const TLocaleTexts& texts);
