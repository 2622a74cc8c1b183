/*
 * Checks how locale ids, locale items and the thread's locale behave when the texts come from
 * glibc's locales, from a table installed by a test, or from locales compiled for the run. A name
 * is turned into an id with LocaleIdFromName, the id goes to GetLocaleInfoA, mostly through the
 * helper Item, and the bytes returned are compared with UTF-8 literals. The environment variables
 * and the thread's locale outlive a single test, so scope objects or a last call put them back.
 * Tests that need de_DE.UTF-8 or localedef skip where the system lacks them.
 */
#include "platform/win32/kernel/Kernel.h"
#include "platform/win32/kernel/testing/KernelTesting.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// glibc's newlocale keeps the search path that it builds from LOCPATH (the
// generated locales below are opened through it). That memory belongs to
// the C library, so the leak checker is told to pass over it.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace {

using namespace win32;

// An item read as the program reads it, into 256 bytes; nothing on failure.
std::optional<std::string> Item(LCID locale, LCTYPE type) {
  char buffer[256];
  const int n = GetLocaleInfoA(locale, type, buffer, sizeof buffer);
  if (n == 0) return std::nullopt;
  // The count includes the closing zero: "März" gives n = 6 and a string of 5 bytes. A text that
  // is present but empty gives n = 1 and so "", which stays distinct from nullopt.
  EXPECT_EQ(buffer[n - 1], '\0');
  return std::string(buffer, static_cast<std::size_t>(n - 1));
}

// The id is looked up by name at each call; 0 means that the locale could not be opened.
LCID German() { return LocaleIdFromName("de_DE.UTF-8"); }

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave only the helper, and the test would run on.
#define REQUIRE_GERMAN() \
  if (German() == 0) GTEST_SKIP() << "the system has no de_DE.UTF-8 locale"

// Sets the variables that name the user's locale for the life of a scope
// (nullptr: unset) and puts the old values back.
class TScopedEnvironment {
public:
  TScopedEnvironment(const char* lcAll, const char* lcTime, const char* lang) {
    Set("LC_ALL", lcAll);
    Set("LC_TIME", lcTime);
    Set("LANG", lang);
  }
  ~TScopedEnvironment() {
    for (auto& [name, value] : FSaved) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    // This comes after the loop, so that the user default is taken up again with the old variables
    // in place, and a locale that the test gave the thread does not reach the next test.
    SetThreadLocale(LOCALE_USER_DEFAULT);
  }

private:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // The old value is copied before the change, since setenv may invalidate the pointer that
    // getenv returned. A variable that was not set is kept as nullopt, so that it is removed again
    // and not left behind as an empty one.
    FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Names with their old values, in the order in which they were set; nullopt stands for a
  // variable that was unset.
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

// ---- glibc's locales ----

TEST(GetLocaleInfoA, GermanNamesFromMondayOn) {
  REQUIRE_GERMAN();
  const char* days[] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
  const char* months[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                          "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  const char* shortMonths[] = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  // The items of one kind are numbered in a row, so an offset picks the name: LOCALE_SDAYNAME1 + 0
  // is Montag and + 6 is Sonntag.
  for (LCTYPE i = 0; i < 7; ++i) {
    EXPECT_EQ(Item(German(), LOCALE_SDAYNAME1 + i), days[i]);
  }
  for (LCTYPE i = 0; i < 12; ++i) {
    EXPECT_EQ(Item(German(), LOCALE_SMONTHNAME1 + i), months[i]);
    EXPECT_EQ(Item(German(), LOCALE_SABBREVMONTHNAME1 + i), shortMonths[i]);
  }
  EXPECT_EQ(Item(German(), LOCALE_STIME), ":"); // from %T
}

TEST(GetLocaleInfoA, ReturnsTheBytesWrittenWithTheZeroOrNothing) {
  REQUIRE_GERMAN();
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(GetLocaleInfoA(German(), LOCALE_SMONTHNAME3, buffer, 6), 6); // "März" is 5 bytes
  EXPECT_STREQ(buffer, "März");

  // Fresh filler, so that a failing call that had written a part of the name would show when all
  // 16 bytes are compared.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(GetLocaleInfoA(German(), LOCALE_SMONTHNAME3, buffer, 5), 0); // no room for the zero
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#'));
  // A negative size fails even with a buffer at hand. A null buffer asks for the size only
  // together with the size 0; with 6, which would be enough for the name, the call fails.
  EXPECT_EQ(GetLocaleInfoA(German(), LOCALE_SMONTHNAME3, buffer, -1), 0);
  EXPECT_EQ(GetLocaleInfoA(German(), LOCALE_SMONTHNAME3, nullptr, 0), 6); // the size needed
  EXPECT_EQ(GetLocaleInfoA(German(), LOCALE_SMONTHNAME3, nullptr, 6), 0);

  EXPECT_EQ(GetLocaleInfoA(German(), 0x1234, buffer, sizeof buffer), 0);         // no such item
  EXPECT_EQ(GetLocaleInfoA(0x00ABCDEF, LOCALE_STIME, buffer, sizeof buffer), 0); // no such id
}

TEST(GetLocaleInfoA, CYieldsOnlyItsSeparator) {
  EXPECT_EQ(LocaleIdFromName("C"), CLocaleId);
  EXPECT_EQ(LocaleIdFromName("POSIX"), CLocaleId);
  EXPECT_EQ(LocaleIdFromName("C.UTF-8"), CLocaleId);
  // The system default answers as C does. Names are reported as missing, although glibc's own C
  // locale has English ones, while the separator can still be read.
  for (LCID locale : {CLocaleId, LOCALE_SYSTEM_DEFAULT}) {
    EXPECT_EQ(Item(locale, LOCALE_SDAYNAME1), std::nullopt);
    EXPECT_EQ(Item(locale, LOCALE_SMONTHNAME12), std::nullopt);
    EXPECT_EQ(Item(locale, LOCALE_SABBREVMONTHNAME1), std::nullopt);
    EXPECT_EQ(Item(locale, LOCALE_STIME), ":");
  }
}

TEST(LocaleIdFromName, NamesOneIdPerLocale) {
  // An unknown name gives the id 0, and an unknown id gives an empty name. These checks stand
  // before REQUIRE_GERMAN so that they run on systems without the German locale too.
  EXPECT_EQ(LocaleIdFromName(""), 0u);
  EXPECT_EQ(LocaleIdFromName("xx_NOWHERE.UTF-8"), 0u);
  EXPECT_EQ(LocaleNameOf(CLocaleId), "C");
  EXPECT_EQ(LocaleNameOf(0x00ABCDEF), "");
  REQUIRE_GERMAN();
  EXPECT_GE(German(), FirstNamedLocaleId);
  // A second lookup has to give the id of the first, otherwise ids could not be compared with each
  // other as the thread tests do.
  EXPECT_EQ(German(), LocaleIdFromName("de_DE.UTF-8"));
  EXPECT_EQ(LocaleNameOf(German()), "de_DE.UTF-8");
}

// ---- The thread's locale ----

TEST(ThreadLocale, UserDefaultComesFromTheEnvironment) {
  REQUIRE_GERMAN();
  // One environment and the id expected from it. nullptr removes the variable and "" sets it to
  // nothing; both let the next one decide, in the order LC_ALL, LC_TIME, LANG.
  struct TCase {
    const char* LcAll;
    const char* LcTime;
    const char* Lang;
    LCID Expected;
  };
  const TCase cases[] = {
      {"de_DE.UTF-8", "C", "C", German()},
      {"C", "de_DE.UTF-8", "de_DE.UTF-8", CLocaleId}, // LC_ALL first
      {"", "de_DE.UTF-8", "C", German()},             // empty counts as unset
      {nullptr, nullptr, "de_DE.UTF-8", German()},
      {nullptr, "", "de_DE.UTF-8", German()},
      {nullptr, nullptr, "xx_NOWHERE.UTF-8", CLocaleId}, // unknown: C
      {nullptr, nullptr, nullptr, CLocaleId},
  };
  for (const TCase& c : cases) {
    TScopedEnvironment environment(c.LcAll, c.LcTime, c.Lang);
    // Going to C first forces the next call to work out the user default anew, so the locale of
    // the case before cannot pass for this one's.
    ASSERT_TRUE(SetThreadLocale(CLocaleId));
    ASSERT_TRUE(SetThreadLocale(LOCALE_USER_DEFAULT));
    EXPECT_EQ(GetThreadLocale(), c.Expected)
        << (c.LcAll ? c.LcAll : "-") << " " << (c.LcTime ? c.LcTime : "-") << " " << (c.Lang ? c.Lang : "-");
    // C has no day names to give, so whether Sunday can be read tells a named locale from C
    // without comparing ids.
    EXPECT_EQ(Item(LOCALE_USER_DEFAULT, LOCALE_SDAYNAME7).has_value(), c.Expected != CLocaleId);
  }
}

TEST(ThreadLocale, EachThreadStartsWithTheUserDefault) {
  REQUIRE_GERMAN();
  TScopedEnvironment environment(nullptr, nullptr, "de_DE.UTF-8");
  // This thread is moved away from the user default, so that a new thread that merely took over
  // its creator's locale would be noticed.
  ASSERT_TRUE(SetThreadLocale(CLocaleId));
  LCID other = 0;
  // The join ends the thread before other is read, so the capture by reference needs no lock.
  std::thread([&] { other = GetThreadLocale(); }).join();
  EXPECT_EQ(other, German());
  EXPECT_EQ(GetThreadLocale(), CLocaleId);
}

TEST(ThreadLocale, RefusesAnUnknownId) {
  ASSERT_TRUE(SetThreadLocale(LOCALE_SYSTEM_DEFAULT));
  // The thread reports the id that the default stands for, not LOCALE_SYSTEM_DEFAULT itself. The
  // two refused calls below must leave this value in place.
  EXPECT_EQ(GetThreadLocale(), CLocaleId);
  EXPECT_FALSE(SetThreadLocale(0x00ABCDEF));
  EXPECT_FALSE(SetThreadLocale(TLocaleTable::TestLocaleId)); // no table installed
  EXPECT_EQ(GetThreadLocale(), CLocaleId);
  // The thread goes on to run other tests, which expect it at the user default.
  SetThreadLocale(LOCALE_USER_DEFAULT);
}

// ---- The test table ----

TEST(LocaleTable, IsTheUserDefaultWhileInstalled) {
  // Declared outside the block of the scope, because the table is read at each call while it is
  // installed, and its id is used once more after the scope has ended.
  TLocaleTable table;
  table.Items[LOCALE_SDAYNAME1] = "lundi";
  table.Items[LOCALE_SMONTHNAME1] = "janvier";
  table.Items[LOCALE_STIME] = "h";
  // The item also has a text above, which shows that the failure mark wins over a text that is
  // held.
  table.Failing.insert(LOCALE_SMONTHNAME1);
  {
    TScopedLocaleTable scope(table);
    EXPECT_EQ(GetThreadLocale(), table.Id);
    EXPECT_EQ(Item(table.Id, LOCALE_SDAYNAME1), "lundi");
    EXPECT_EQ(Item(LOCALE_USER_DEFAULT, LOCALE_STIME), "h");
    EXPECT_EQ(Item(table.Id, LOCALE_SMONTHNAME1), std::nullopt); // failing
    EXPECT_EQ(Item(table.Id, LOCALE_SDAYNAME2), std::nullopt);   // not held
    EXPECT_EQ(Item(CLocaleId, LOCALE_STIME), ":");               // C stays C
    EXPECT_EQ(LocaleNameOf(table.Id), "test");

    // Leaving the table's locale and asking for the user default leads back to the table, whatever
    // the environment names.
    ASSERT_TRUE(SetThreadLocale(CLocaleId));
    ASSERT_TRUE(SetThreadLocale(LOCALE_USER_DEFAULT));
    EXPECT_EQ(GetThreadLocale(), table.Id);

    table.Items[LOCALE_SDAYNAME1] = "Montag"; // read as it stands at each call
    EXPECT_EQ(Item(table.Id, LOCALE_SDAYNAME1), "Montag");

    TLocaleTable inner = TLocaleTable::WithSeparator(".");
    // With an id of its own, the checks below can tell which of the two tables is in force.
    inner.Id = table.Id + 1;
    {
      TScopedLocaleTable innerScope(inner);
      EXPECT_EQ(GetThreadLocale(), inner.Id);
      EXPECT_EQ(Item(LOCALE_USER_DEFAULT, LOCALE_STIME), ".");
      EXPECT_EQ(Item(LOCALE_USER_DEFAULT, LOCALE_SDAYNAME1), std::nullopt);
      EXPECT_EQ(Item(table.Id, LOCALE_SDAYNAME1), std::nullopt); // only one table at a time
    }
    // The end of the inner scope brings back the outer table and makes it the thread's locale
    // again.
    EXPECT_EQ(GetThreadLocale(), table.Id);
  }
  EXPECT_NE(GetThreadLocale(), table.Id);
  EXPECT_EQ(Item(table.Id, LOCALE_SDAYNAME1), std::nullopt);
}

TEST(LocaleTable, HandsOutTextsAsTheyStand) {
  TLocaleTable table;
  // The lengths lie on both sides of Item's limit: 255 characters and the zero fill its 256 bytes
  // exactly, while 256 characters need 257.
  table.Items[LOCALE_SMONTHNAME1] = std::string(255, 'x');
  table.Items[LOCALE_SMONTHNAME2] = std::string(256, 'y');
  table.Items[LOCALE_SMONTHNAME3] = "";
  TScopedLocaleTable scope(table);
  EXPECT_EQ(Item(table.Id, LOCALE_SMONTHNAME1), std::string(255, 'x'));
  EXPECT_EQ(Item(table.Id, LOCALE_SMONTHNAME2), std::nullopt); // does not fit 256 bytes
  EXPECT_EQ(GetLocaleInfoA(table.Id, LOCALE_SMONTHNAME2, nullptr, 0), 257);
  // An empty text in the table is read successfully as "", unlike an empty name in a glibc locale,
  // which counts as unreadable.
  EXPECT_EQ(Item(table.Id, LOCALE_SMONTHNAME3), "");
}

// ---- Locales made for the test ----

// Locales with time formats and a codeset that the system's own do not
// have, compiled with localedef into a folder of their own and opened
// through LOCPATH. Without localedef the tests skip.
class GeneratedLocales : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // The process id keeps test programs that run at the same time out of each other's folders.
    FDir = std::filesystem::temp_directory_path() / ("uhr-locales-" + std::to_string(::getpid()));
    std::filesystem::create_directories(FDir);
    FLatin = Generate("xx_TEST.ISO-8859-1", "ISO-8859-1", "%H.%M.%S", "%I:%M:%S %p",
                      "\"Sonntag\";\"Montag\";\"Dienstag\";\"Mittwoch\";\"Donnerstag\";"
                      "\"Freitag\";\"Samstag\"");
    FAmPm = Generate("yy_TEST.UTF-8", "UTF-8", "%r", "%I h %M min %S",
                     "\"dimanche\";\"lundi\";\"\";\"mercredi\";\"jeudi\";\"vendredi\";"
                     "\"samedi\"");
    FNoMinutes = Generate("zz_TEST.UTF-8", "UTF-8", "%H%M", "", "\"Su\";\"Mo\";\"Tu\";\"We\";\"Th\";\"Fr\";\"Sa\"");
    // The O and the E stand between the percent sign and the letter of the field; the text between
    // hours and minutes is still "-".
    FDashed = Generate("ww_TEST.UTF-8", "UTF-8", "%OH-%EM %%", "", "\"Su\";\"Mo\";\"Tu\";\"We\";\"Th\";\"Fr\";\"Sa\"");
  }

  static void TearDownTestSuite() {
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the suite.
    std::filesystem::remove_all(FDir, ignored);
  }

  void SetUp() override {
    // One missing locale skips each test of the fixture, including those that would not use it.
    if (FLatin == 0 || FAmPm == 0 || FNoMinutes == 0 || FDashed == 0) {
      GTEST_SKIP() << "localedef could not make the test locales";
    }
  }

  // Compiles a locale whose month names carry an a-umlaut and opens it.
  static LCID Generate(const std::string& name, const char* charmap, const char* timeFormat, const char* amPmFormat,
                       const char* days) {
    const std::filesystem::path source = FDir / (name + ".src");
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // localedef reads the file.
    std::ofstream(source) << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                          << "LC_TIME\n"
                          << "abmon \"J<U00E4>n\";\"Feb\";\"M<U00E4>r\";\"Apr\";\"Mai\";\"Jun\";"
                             "\"Jul\";\"Aug\";\"Sep\";\"Okt\";\"Nov\";\"Dez\"\n"
                          << "mon \"J<U00E4>nner\";\"Februar\";\"M<U00E4>rz\";\"April\";\"Mai\";"
                             "\"Juni\";\"Juli\";\"August\";\"September\";\"Oktober\";"
                             "\"November\";\"Dezember\"\n"
                          << "abday \"So\";\"Mo\";\"Di\";\"Mi\";\"Do\";\"Fr\";\"Sa\"\n"
                          << "day " << days << "\n"
                          << "d_t_fmt \"%a %d %b %Y %T\"\nd_fmt \"%d.%m.%Y\"\n"
                          << "t_fmt \"" << timeFormat << "\"\n"
                          << "am_pm \"AM\";\"PM\"\n"
                          << "t_fmt_ampm \"" << amPmFormat << "\"\n"
                          << "END LC_TIME\n";
    // The option -c has the locale written in spite of warnings, which are to be expected as the
    // source defines only LC_CTYPE and LC_TIME.
    const std::string command =
        "localedef -c -i '" + source.string() + "' -f " + charmap + " '" + (FDir / name).string() + "' >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
    // The exit status can report mere warnings, so the compiled file itself decides. The 0
    // returned here is what SetUp looks for.
    if (!std::filesystem::exists(FDir / name / "LC_TIME")) return 0;

    // LOCPATH replaces the system's locale archive while it is set, so it
    // is set only for the moment of opening.
    const char* old = std::getenv("LOCPATH");
    // Copied before setenv, which may invalidate the pointer from getenv.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("LOCPATH", FDir.c_str(), 1);
    const LCID id = LocaleIdFromName(name);
    if (saved)
      setenv("LOCPATH", saved->c_str(), 1);
    else
      unsetenv("LOCPATH");
    return id;
  }

  // Static, because the locales are compiled once for the suite while each test gets a fixture
  // object of its own. An id stays 0 when its locale could not be made or opened.
  static inline std::filesystem::path FDir;
  static inline LCID FLatin = 0;
  static inline LCID FAmPm = 0;
  static inline LCID FNoMinutes = 0;
  static inline LCID FDashed = 0;
};

TEST_F(GeneratedLocales, NamesComeAsUtf8WhateverTheCodeset) {
  // The a-umlaut is one byte in ISO-8859-1 and two in UTF-8; both locales must give the same two
  // bytes.
  for (LCID locale : {FLatin, FAmPm}) {
    EXPECT_EQ(Item(locale, LOCALE_SABBREVMONTHNAME1), "Jän");
    EXPECT_EQ(Item(locale, LOCALE_SMONTHNAME1), "Jänner");
    EXPECT_EQ(Item(locale, LOCALE_SMONTHNAME3), "März");
  }
  EXPECT_EQ(Item(FLatin, LOCALE_SDAYNAME7), "Sonntag");
}

TEST_F(GeneratedLocales, AnEmptyNameCannotBeRead) {
  EXPECT_EQ(Item(FAmPm, LOCALE_SDAYNAME1), "lundi");
  // Items count from Monday, the locale's list from Sunday: the second item is Tuesday, the third
  // entry, which is empty.
  EXPECT_EQ(Item(FAmPm, LOCALE_SDAYNAME2), std::nullopt);
  EXPECT_EQ(Item(FAmPm, LOCALE_SDAYNAME7), "dimanche");
}

TEST_F(GeneratedLocales, TheSeparatorStandsBetweenHoursAndMinutes) {
  EXPECT_EQ(Item(FLatin, LOCALE_STIME), ".");
  EXPECT_EQ(Item(FAmPm, LOCALE_STIME), " h ");             // %r written out
  EXPECT_EQ(Item(FNoMinutes, LOCALE_STIME), std::nullopt); // nothing between them
  EXPECT_EQ(Item(FDashed, LOCALE_STIME), "-");             // modifiers are skipped
  char two[2];
  // " h " takes 4 bytes with its zero, so a buffer of 2 fails instead of receiving a shortened
  // separator.
  EXPECT_EQ(GetLocaleInfoA(FAmPm, LOCALE_STIME, two, sizeof two), 0);
}

} // namespace
