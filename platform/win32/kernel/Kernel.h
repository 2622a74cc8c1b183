#pragma once

// The kernel part of the platform: the local clock and the locale texts. It
// builds without Qt, so the clock and text logic above it can be tested
// without a display.

#include "platform/win32/kernel/Types.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace win32 {

// ---- Clock ----

// The local wall-clock time from the time source in force (TimeSource.h).
void GetLocalTime(SYSTEMTIME* time);

// The milliseconds since the system started, suspend included, from the time
// source in force: a count that only moves forward, whatever the wall clock
// or the time zone do.
std::uint64_t GetTickCount64();

// The local calendar time of time in the zone in force at this moment: the
// TZ variable as it stands, and the zone file that it or /etc/localtime
// names as it is now, also when the file was replaced or rewritten since the
// last call. False where the C library cannot convert time.
bool LocalTimeInZone(std::time_t time, std::tm* local);

// ---- Locales ----

// Locale ids. The two defaults are the platform's own numbers. Every locale
// that has been named (by the environment or by LocaleIdFromName) gets an id
// of its own from FirstNamedLocaleId on, in the order in which the process
// first met it; the C locale is always CLocaleId.
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID CLocaleId = 0x00010000;
inline constexpr LCID FirstNamedLocaleId = 0x00010001;

// Locale items.
inline constexpr LCTYPE LOCALE_STIME = 0x1E;
inline constexpr LCTYPE LOCALE_SDAYNAME1 = 0x2A; // Monday
inline constexpr LCTYPE LOCALE_SDAYNAME2 = 0x2B;
inline constexpr LCTYPE LOCALE_SDAYNAME3 = 0x2C;
inline constexpr LCTYPE LOCALE_SDAYNAME4 = 0x2D;
inline constexpr LCTYPE LOCALE_SDAYNAME5 = 0x2E;
inline constexpr LCTYPE LOCALE_SDAYNAME6 = 0x2F;
inline constexpr LCTYPE LOCALE_SDAYNAME7 = 0x30; // Sunday
inline constexpr LCTYPE LOCALE_SMONTHNAME1 = 0x38;
inline constexpr LCTYPE LOCALE_SMONTHNAME2 = 0x39;
inline constexpr LCTYPE LOCALE_SMONTHNAME3 = 0x3A;
inline constexpr LCTYPE LOCALE_SMONTHNAME4 = 0x3B;
inline constexpr LCTYPE LOCALE_SMONTHNAME5 = 0x3C;
inline constexpr LCTYPE LOCALE_SMONTHNAME6 = 0x3D;
inline constexpr LCTYPE LOCALE_SMONTHNAME7 = 0x3E;
inline constexpr LCTYPE LOCALE_SMONTHNAME8 = 0x3F;
inline constexpr LCTYPE LOCALE_SMONTHNAME9 = 0x40;
inline constexpr LCTYPE LOCALE_SMONTHNAME10 = 0x41;
inline constexpr LCTYPE LOCALE_SMONTHNAME11 = 0x42;
inline constexpr LCTYPE LOCALE_SMONTHNAME12 = 0x43;
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME1 = 0x44;
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME2 = 0x45;
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME3 = 0x46;
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME4 = 0x47;
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME5 = 0x48;
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME6 = 0x49;
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME7 = 0x4A;
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME8 = 0x4B;
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME9 = 0x4C;
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME10 = 0x4D;
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME11 = 0x4E;
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME12 = 0x4F;

// The locale of the calling thread whose texts are read. It starts as the
// user's default locale.
LCID GetThreadLocale();

// Makes locale the calling thread's locale. LOCALE_USER_DEFAULT reads the
// user's locale from the environment anew (LC_ALL, then LC_TIME, then LANG;
// an empty variable counts as unset; a locale that the system does not have
// counts as C) and makes it current; LOCALE_SYSTEM_DEFAULT is the C locale.
// Returns FALSE, changing nothing, for an id that names no locale.
BOOL SetThreadLocale(LCID locale);

// One locale item as UTF-8 text into data, which holds cchData bytes. Returns
// the number of bytes written including the terminating zero. Returns 0, and
// leaves data as it was, when the item cannot be read (an unknown locale or
// item, a locale that does not have it) or when the text and its zero do not
// fit. With cchData 0 nothing is written and the size the text needs is
// returned.
//
// Names come from glibc's LC_TIME texts; the C and POSIX locales (also with a
// codeset, such as C.UTF-8) yield no names. LOCALE_STIME is the text between
// the hours and the minutes of the locale's time format (%T and %R expanded):
// ":" for C, "." for a format such as "%H.%M.%S"; a format without hours
// followed by minutes, or with nothing between them, yields no separator.
int GetLocaleInfoA(LCID locale, LCTYPE type, char* data, int cchData);

// The id of the system locale called name (such as "de_DE.UTF-8"), opened
// for reading its texts; 0 when the system does not have it. "C", "POSIX"
// and C with a codeset ("C.UTF-8") give CLocaleId.
LCID LocaleIdFromName(std::string_view name);

// ---- A locale filled in by the caller ----

// A locale that a caller (a test) fills in. While it is installed it is the user's
// default locale: LOCALE_USER_DEFAULT and Id both read from it, and the
// named glibc locales stay readable under their own ids. An item reads as
// the text in Items; an item that Items does not hold, or that Failing
// lists, cannot be read (GetLocaleInfoA returns 0). The texts are given as
// they stand, so a test can offer empty, long or multi-character ones.
struct TLocaleTable {
  LCID Id = TestLocaleId;
  std::map<LCTYPE, std::string> Items;
  std::set<LCTYPE> Failing;

  static constexpr LCID TestLocaleId = 0x7F000001;

  // A table with no names and the given separator: a locale that, like C,
  // yields only its time separator.
  static TLocaleTable WithSeparator(std::string_view timeSep);
};

} // namespace win32
