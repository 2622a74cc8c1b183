#include "timekeeping/ClockTexts.h"

#include "platform/rtl/Utf8.h"
#include "platform/win32/kernel/Kernel.h"
#include "platform/win32/kernel/testing/KernelTesting.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <chrono>
#include <ctime>
#include <limits>
#include <string>

namespace {

using win32::TLocaleTable;

// A clock time counts in days, so a span is its milliseconds over the 86,400,000 of a day:
// 43,200,000 ms gives 0.5. The parameter is a double so that fractions of a millisecond can be
// passed to test rounding.
TClockTime Duration(double ms) { return ms / 86'400'000; }

// Each test starts from the built-in texts: a locale that yields nothing.
class ClockTextsTest : public testing::Test {
protected:
  // FTable is still empty here, so the load finds no item and falls back to the built-in German
  // texts, whatever an earlier test left loaded.
  ClockTextsTest() : FScope(FTable) { LoadLocaleTexts(); }

  // Loads the texts from the table as it now stands.
  void Load() { LoadLocaleTexts(); }

  // Tests edit this table while the scope is in force; the edits reach the formatted text at the
  // next Load().
  TLocaleTable FTable;

private:
  // Must stay declared after FTable: members are built in order and destroyed in reverse, so the
  // table exists for as long as the scope refers to it.
  win32::TScopedLocaleTable FScope;
};

// ---- Formatting with the built-in texts ----

TEST_F(ClockTextsTest, RendersTheFourPatterns) {
  const TClockTime reading = EncodeClockTime(2020, 3, 5, 14, 7, 9, 45); // a Thursday
  EXPECT_EQ(FormatClockTime(DateLinePattern, reading), "Donnerstag 05. Mär. 2020");
  EXPECT_EQ(FormatClockTime(TimeLinePattern, reading), "14:07:09");
  EXPECT_EQ(FormatClockTime(TipTextPattern, reading), "Donnerstag 05. März 2020 - 14:07:09");
  // 3,723,004 ms is 3,600,000 + 120,000 + 3,000 + 4, hence 1 h, 2 min, 3 s and 4 ms.
  EXPECT_EQ(FormatClockTime(ElapsedPattern, Duration(3'723'004)), "01:02:03.004");
}

struct TTextCase {
  std::string_view Pattern;
  TClockTime Value;
  std::string_view Text;
};

TEST_F(ClockTextsTest, FieldsAndTheirPadding) {
  // A time of day is cut to the second, so 23:59:59.999 stays at 59, while an elapsed time is
  // rounded to the nearest millisecond. Whole days drop out of an elapsed time: 91,800,000 -
  // 86,400,000 leaves 5,400,000 ms, which is 01:30.
  const TTextCase cases[] = {
      {TimeLinePattern, EncodeClockTime(2020, 3, 5, 0, 0, 0, 0), "00:00:00"},
      {TimeLinePattern, EncodeClockTime(2020, 3, 5, 9, 8, 7, 0), "09:08:07"},
      {TimeLinePattern, EncodeClockTime(2020, 3, 5, 23, 59, 59, 999), "23:59:59"},
      {DateLinePattern, EncodeClockTime(2024, 2, 29, 0, 0, 0, 0), "Donnerstag 29. Feb. 2024"},
      {DateLinePattern, EncodeClockTime(1, 1, 1, 0, 0, 0, 0), "Montag 01. Jan. 0001"},
      {DateLinePattern, EncodeClockTime(999, 7, 4, 0, 0, 0, 0), "Donnerstag 04. Jul. 0999"},
      {TipTextPattern, EncodeClockTime(9999, 12, 31, 23, 59, 59, 999), "Freitag 31. Dezember 9999 - 23:59:59"},
      // One day past the last reading: the year is written in full.
      {DateLinePattern, EncodeClockTime(9999, 12, 31, 0, 0, 0, 0) + 1, "Samstag 01. Jan. 10000"},
      {ElapsedPattern, Duration(0), "00:00:00.000"},
      {ElapsedPattern, Duration(-1'800'000), "00:30:00.000"}, // the magnitude
      {ElapsedPattern, Duration(91'800'000), "01:30:00.000"}, // 25 h 30 min
      {ElapsedPattern, Duration(86'400'000), "00:00:00.000"}, // 24 h
      {ElapsedPattern, Duration(1.4), "00:00:00.001"},
      {ElapsedPattern, Duration(1.6), "00:00:00.002"},
      {ElapsedPattern, Duration(1.5), "00:00:00.001"}, // just below halfway in 64 bits
      {ElapsedPattern, Duration(2.5), "00:00:00.003"}, // just above halfway in 64 bits
  };
  for (const TTextCase& c : cases) {
    EXPECT_EQ(FormatClockTime(c.Pattern, c.Value), c.Text) << c.Pattern << " of " << c.Value;
  }
}

TEST_F(ClockTextsTest, TokensBeyondTheFourPatterns) {
  const TClockTime reading = EncodeClockTime(2020, 3, 5, 9, 7, 8, 45);
  // A token is a run of one identical character, and upper case means the same as lower. "dD" is
  // therefore two runs of one, each giving 5, hence "55" and not "05". A run longer than its
  // longest form acts as that form: "mmmmmm" gives the full month name, "zzzzz" three digits. An m
  // run after an hour is the minute at any length, so "hh mmm" gives 07 and no month name.
  const TTextCase cases[] = {
      {"DDDD dD. MMMM YYYY HH:NN:SS.ZZZ", reading, "Donnerstag 55. März 2020 09:07:08.045"},
      {"d.m.yy h:n:s z", reading, "5.3.20 9:7:8 45"},
      {"dd.mm.yyyy", reading, "05.03.2020"},
      {"hh:mm", reading, "09:07"}, // m after h is the minute
      {"hh mmm", reading, "09 07"},
      {"mmmmmm ddddd", reading, "März Donnerstag"},
      {"hhhh:nnn:ssss.zzzzz", reading, "09:07:08.045"},
      {"yyyyyy", reading, "2020"},
      {"Tag x-äö €", reading, "Tag x-äö €"}, // other letters and bytes as they stand
      {"", reading, ""},
  };
  for (const TTextCase& c : cases) {
    EXPECT_EQ(FormatClockTime(c.Pattern, c.Value), c.Text) << c.Pattern;
  }
}

TEST_F(ClockTextsTest, ValuesWithoutADateRenderEmptyNamesAndZeros) {
  // 1e300 and -1e19 lie outside the range of a 64-bit integer, where a plain conversion from
  // double is undefined in C++. The last value is an ordinary number that merely has no calendar
  // date.
  for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), 1e300, -1e19, -700000.0 /* before day 1 */}) {
    // The literals of the pattern remain: an empty weekday before the first space, and an empty
    // month between the two spaces after "00.".
    EXPECT_EQ(FormatClockTime(TipTextPattern, value), " 00.  0000 - 00:00:00") << value;
  }
  EXPECT_EQ(FormatClockTime(ElapsedPattern, std::numeric_limits<double>::quiet_NaN()), "00:00:00.000");
}

// ---- The 256-character cut ----

TEST_F(ClockTextsTest, CutsTheTextAt256Characters) {
  const TClockTime reading = EncodeClockTime(2020, 3, 5, 14, 7, 9, 45);
  EXPECT_EQ(FormatClockTime(std::string(300, 'x'), reading), std::string(256, 'x'));
  // Exactly at the limit nothing is lost.
  EXPECT_EQ(FormatClockTime(std::string(256, '-'), reading), std::string(256, '-'));

  // Characters of two and three bytes: whole characters only.
  std::string euros;
  for (int i = 0; i < 300; ++i) euros += "€";
  std::string expected;
  // 256 euro signs take 768 bytes, so a limit counted in bytes would fail here.
  for (int i = 0; i < 256; ++i) expected += "€";
  EXPECT_EQ(FormatClockTime(euros, reading), expected);

  // A cut inside a name: "Mär" is 4 bytes, so the cut falls in the middle of
  // a name's last character unless it counts characters.
  std::string pattern(253, '.');
  // 253 full stops and the three characters of "Mär" make 256 characters in 257 bytes, which still
  // fits whole.
  pattern += "mmm";
  EXPECT_EQ(FormatClockTime(pattern, reading), std::string(253, '.') + "Mär");
  // One full stop more makes 257 characters, so the name loses its "r" and keeps the two-byte "ä"
  // intact.
  pattern = std::string(254, '.') + "mmm";
  const std::string cut = FormatClockTime(pattern, reading);
  EXPECT_EQ(cut, std::string(254, '.') + "Mä");
  EXPECT_EQ(rtl::Utf8Length(cut), 256u);

  // Long names from the locale, many of them.
  const std::string name(120, 'a');
  // Writes straight into the loaded texts, without the table. All seven days get the name, so the
  // weekday of the reading does not matter.
  for (int day = 1; day <= 7; ++day) LocaleTexts().DayLong[day] = name;
  // The 100,000 letters are a single token and yield one name. The result is 120 letters, a space,
  // 120 letters, a space and the first 14 letters of the third name: 256 in all, with the spaces
  // at indexes 120 and 241.
  const std::string many = FormatClockTime(std::string(100000, 'd') + " dddd dddd dddd", reading);
  EXPECT_EQ(many, std::string(256, 'a').replace(120, 1, " ").replace(241, 1, " "));
}

// ---- Locale texts ----

TEST_F(ClockTextsTest, NamesComeFromTheLocaleItemByItem) {
  // The locale counts weekdays from Monday, the loaded texts from Sunday, so item 4 lands at index
  // 5, item 7 at index 1 and item 1 at index 2.
  FTable.Items[win32::LOCALE_SABBREVMONTHNAME3] = "mrt";
  FTable.Items[win32::LOCALE_SMONTHNAME3] = "maart";
  FTable.Items[win32::LOCALE_SDAYNAME4] = "donderdag"; // the fourth from Monday
  FTable.Items[win32::LOCALE_SDAYNAME7] = "zondag";
  FTable.Items[win32::LOCALE_SDAYNAME1] = "maandag";
  FTable.Items[win32::LOCALE_SMONTHNAME4] = ""; // empty: built in
  FTable.Items[win32::LOCALE_SMONTHNAME5] = "mei";
  // The failure wins over the entry "mei" set just above.
  FTable.Failing.insert(win32::LOCALE_SMONTHNAME5); // cannot be read: built in
  Load();

  const TLocaleTexts& texts = LocaleTexts();
  EXPECT_EQ(texts.MonthShort[3], "mrt");
  EXPECT_EQ(texts.MonthLong[3], "maart");
  EXPECT_EQ(texts.DayLong[1], "zondag");
  EXPECT_EQ(texts.DayLong[2], "maandag");
  EXPECT_EQ(texts.DayLong[5], "donderdag");
  EXPECT_EQ(texts.MonthLong[4], "April");
  EXPECT_EQ(texts.MonthLong[5], "Mai");
  // Items absent from the table keep their built-in text, even beside others that were replaced.
  EXPECT_EQ(texts.MonthShort[2], "Feb");
  EXPECT_EQ(texts.DayLong[7], "Samstag");
  EXPECT_EQ(FormatClockTime(TipTextPattern, EncodeClockTime(2020, 3, 5, 14, 7, 9, 45)),
            "donderdag 05. maart 2020 - 14:07:09");
}

// A name that carries the period or the space the pattern puts beside it
// gets it once; the pattern's own punctuation stays elsewhere.
TEST_F(ClockTextsTest, NamesBringNoPunctuationTwice) {
  struct TCase {
    const char* Short;
    const char* Day;
    const char* DateLine;
  };
  const TCase cases[] = {
      {"janv.", "lundi", "lundi 04. janv. 2027"},
      {" 1月", "月曜日", "月曜日 04. 1月. 2027"},
      {"  1", "Mo", "Mo 04. 1. 2027"},
      {"jan.", "lu.", "lu. 04. jan. 2027"}, // a day name's period is kept: the pattern has a space there
      {"a.b", "x ", "x 04. a.b. 2027"},     // a day name ending in a space takes the pattern's space
      {"Jan", "Montag", "Montag 04. Jan. 2027"},
  };
  const TClockTime monday = EncodeClockTime(2027, 1, 4, 9, 0, 0, 0);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.DateLine);
    FTable.Items[win32::LOCALE_SABBREVMONTHNAME1] = c.Short;
    FTable.Items[win32::LOCALE_SDAYNAME1] = c.Day;
    Load();
    EXPECT_EQ(FormatClockTime(DateLinePattern, monday), c.DateLine);
  }
  // Periods and spaces of the pattern away from a name are all kept.
  EXPECT_EQ(FormatClockTime("dd..  mmm  yy", monday), "04..  " + std::string("Jan") + "  27");
}

TEST_F(ClockTextsTest, NamesOfUpTo255BytesFit) {
  FTable.Items[win32::LOCALE_SMONTHNAME1] = std::string(255, 'j');
  // A name over the limit is dropped as a whole, not shortened to 255 bytes.
  FTable.Items[win32::LOCALE_SMONTHNAME2] = std::string(256, 'f'); // too long: built in
  Load();
  EXPECT_EQ(LocaleTexts().MonthLong[1], std::string(255, 'j'));
  EXPECT_EQ(LocaleTexts().MonthLong[2], "Februar");
}

TEST_F(ClockTextsTest, TheSeparatorIsOneByteOrElseAColon) {
  struct TSeparatorCase {
    const char* Item; // nullptr: the locale cannot give it
    char TimeSep;
  };
  const TSeparatorCase cases[] = {
      {".", '.'}, {"-", '-'}, {"::", ':'}, {"h ", ':'}, {"·", ':'} /* two bytes */, {"", ':'}, {nullptr, ':'},
  };
  for (const TSeparatorCase& c : cases) {
    // Clears the item of the previous row, so that a nullptr row really finds none.
    FTable.Items.erase(win32::LOCALE_STIME);
    if (c.Item != nullptr) FTable.Items[win32::LOCALE_STIME] = c.Item;
    Load();
    EXPECT_EQ(LocaleTexts().TimeSep, c.TimeSep) << (c.Item ? c.Item : "(none)");
  }
}

TEST_F(ClockTextsTest, AFullStopSeparatorLeavesTheMillisecondPointAlone) {
  FTable.Items[win32::LOCALE_STIME] = ".";
  Load();
  // The colons of a pattern stand for the loaded separator, while a full stop in it is copied as
  // it is. Below, 62,003 ms is 1 min, 2 s and 3 ms, and its last point would remain under another
  // separator too.
  EXPECT_EQ(FormatClockTime(TimeLinePattern, EncodeClockTime(2020, 3, 5, 14, 7, 9, 45)), "14.07.09");
  EXPECT_EQ(FormatClockTime(ElapsedPattern, Duration(62'003)), "00.01.02.003");
}

TEST_F(ClockTextsTest, TextsPassedInAreUsedInsteadOfTheLoadedOnes) {
  // A copy, so the changes below do not reach the loaded texts.
  TLocaleTexts texts = LocaleTexts();
  texts.DayLong[5] = "jeudi";
  texts.MonthShort[3] = "mars";
  texts.MonthLong[3] = "Mars";
  texts.TimeSep = '.';
  const TClockTime reading = EncodeClockTime(2020, 3, 5, 14, 7, 9, 45); // a Thursday
  EXPECT_EQ(FormatClockTime(DateLinePattern, reading, texts), "jeudi 05. mars. 2020");
  EXPECT_EQ(FormatClockTime(TipTextPattern, reading, texts), "jeudi 05. Mars 2020 - 14.07.09");
  // The loaded texts are untouched, and the overload without texts reads them.
  EXPECT_EQ(FormatClockTime(TipTextPattern, reading), "Donnerstag 05. März 2020 - 14:07:09");
  // Changes the loaded texts in place; the next call without texts sees it at once, and the copy
  // does not.
  LocaleTexts().DayLong[5] = "Do";
  EXPECT_EQ(FormatClockTime(DateLinePattern, reading), "Do 05. Mär. 2020");
  EXPECT_EQ(FormatClockTime(DateLinePattern, reading, texts), "jeudi 05. mars. 2020");
}

TEST_F(ClockTextsTest, ReloadingPicksUpChangedSettings) {
  const TClockTime reading = EncodeClockTime(2020, 3, 5, 14, 7, 9, 45);
  EXPECT_EQ(FormatClockTime(DateLinePattern, reading), "Donnerstag 05. Mär. 2020");
  FTable.Items[win32::LOCALE_SDAYNAME4] = "jeudi";
  FTable.Items[win32::LOCALE_SABBREVMONTHNAME3] = "mars";
  FTable.Items[win32::LOCALE_STIME] = "h";
  // The table has changed but nothing was loaded since, so the old names still show.
  EXPECT_EQ(FormatClockTime(DateLinePattern, reading), "Donnerstag 05. Mär. 2020");
  Load();
  EXPECT_EQ(FormatClockTime(DateLinePattern, reading), "jeudi 05. mars. 2020");
  // The inserted "h" is output and is not read again as an hour token.
  EXPECT_EQ(FormatClockTime(TimeLinePattern, reading), "14h07h09");
  FTable.Items.clear();
  Load();
  EXPECT_EQ(FormatClockTime(TimeLinePattern, reading), "14:07:09");
}

// The texts are read from the thread's locale, whichever that is.
TEST_F(ClockTextsTest, ReadsTheThreadLocale) {
  FTable.Items[win32::LOCALE_SDAYNAME4] = "jeudi";
  // The fixture's table answers for the user's default locale. With another locale on the thread
  // its "jeudi" is not found, and the built-in name stands.
  ASSERT_TRUE(win32::SetThreadLocale(win32::CLocaleId));
  Load();
  EXPECT_EQ(LocaleTexts().DayLong[5], "Donnerstag");
  // Also puts the thread back for the tests that follow.
  ASSERT_TRUE(win32::SetThreadLocale(win32::LOCALE_USER_DEFAULT));
  Load();
  EXPECT_EQ(LocaleTexts().DayLong[5], "jeudi");
}

// glibc's German locale, compared with glibc's own rendering of the same
// dates: every month and every weekday.
TEST(ClockTextsGerman, MatchesStrftimeOfTheGermanLocale) {
  const win32::LCID german = win32::LocaleIdFromName("de_DE.UTF-8");
  // A locale object of its own for strftime_l; the program's global locale stays as it is.
  locale_t reference = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "de_DE.UTF-8", nullptr);
  if (german == 0 || reference == nullptr) {
    if (reference != nullptr) freelocale(reference);
    GTEST_SKIP() << "the system has no de_DE.UTF-8 locale";
  }
  // Kept for the end of the test, since no fixture restores the thread's locale here.
  const win32::LCID before = win32::GetThreadLocale();
  ASSERT_TRUE(win32::SetThreadLocale(german));
  LoadLocaleTexts();

  using namespace std::chrono;
  for (unsigned month = 1; month <= 12; ++month) {
    // Seven consecutive days cover each weekday once, so the loops compare 84 dates.
    for (unsigned day = 1; day <= 7; ++day) {
      const year_month_day ymd{year{2024}, std::chrono::month{month}, std::chrono::day{day}};
      std::tm tm{};
      tm.tm_year = 2024 - 1900;
      tm.tm_mon = static_cast<int>(month) - 1;
      tm.tm_mday = static_cast<int>(day);
      // strftime takes the weekday from this field and does not work it out from the date. Both
      // sides count from Sunday as 0.
      tm.tm_wday = static_cast<int>(weekday{sys_days{ymd}}.c_encoding());
      tm.tm_hour = 14;
      tm.tm_min = 7;
      tm.tm_sec = 9;
      char expected[256];
      const TClockTime reading =
          EncodeClockTime(2024, static_cast<std::uint16_t>(month), static_cast<std::uint16_t>(day), 14, 7, 9, 0);
      // The full stop after %b is a literal, as in the pattern, so the two agree only if the
      // locale's short name brings none of its own.
      strftime_l(expected, sizeof expected, "%A %d. %b. %Y", &tm, reference);
      EXPECT_EQ(FormatClockTime(DateLinePattern, reading), expected);
      strftime_l(expected, sizeof expected, "%A %d. %B %Y - %H:%M:%S", &tm, reference);
      EXPECT_EQ(FormatClockTime(TipTextPattern, reading), expected);
    }
  }
  // Pins two texts as literals, independent of the reference rendering.
  EXPECT_EQ(LocaleTexts().MonthShort[3], "Mär");
  EXPECT_EQ(LocaleTexts().TimeSep, ':');

  freelocale(reference);
  // The thread's locale has to be back before the reload, which reads from it; otherwise the
  // German texts would be loaded again.
  win32::SetThreadLocale(before);
  LoadLocaleTexts();
}

// The system's own French and Japanese names, whose abbreviations carry a
// period or a leading space.
TEST(ClockTextsOfTheSystem, FrenchAndJapaneseDatesHaveOnePeriodAndOneSpace) {
  struct TCase {
    const char* Locale;
    std::uint16_t Month;
    const char* DateLine;
  };
  const TCase cases[] = {
      {"fr_FR.UTF-8", 1, "lundi 04. janv. 2027"}, {"fr_FR.UTF-8", 2, "jeudi 04. févr. 2027"},
      {"fr_FR.UTF-8", 3, "jeudi 04. mars. 2027"}, {"fr_FR.UTF-8", 12, "samedi 04. déc. 2027"},
      {"ja_JP.UTF-8", 1, "月曜日 04. 1月. 2027"}, {"ja_JP.UTF-8", 11, "木曜日 04. 11月. 2027"},
  };
  const win32::LCID before = win32::GetThreadLocale();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.DateLine);
    const win32::LCID locale = win32::LocaleIdFromName(c.Locale);
    if (locale == 0) {
      ADD_FAILURE() << "the system has no " << c.Locale << " (tools/install-deps test generates it)";
      continue;
    }
    ASSERT_TRUE(win32::SetThreadLocale(locale));
    LoadLocaleTexts();
    EXPECT_EQ(FormatClockTime(DateLinePattern, EncodeClockTime(2027, c.Month, 4, 9, 0, 0, 0)), c.DateLine);
  }
  win32::SetThreadLocale(before);
  LoadLocaleTexts();
}

} // namespace
