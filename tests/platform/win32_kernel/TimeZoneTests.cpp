// The system clock follows the zone in force at each reading: a zone file
// replaced or rewritten under the same TZ value, and a changed TZ value.

#include "platform/win32/kernel/Kernel.h"
#include "platform/win32/kernel/TimeSource.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace win32;

// Two zones without summer time, so that their offsets hold all year.
constexpr int TokyoMinutes = 9 * 60;
constexpr int KolkataMinutes = 5 * 60 + 30;
const fs::path ZoneInfo = "/usr/share/zoneinfo";

// A folder of its own with copies of two zone files; TZ names a third file
// in it, which the tests replace. TZ is put back afterwards.
class TimeZoneTest : public testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(ZoneInfo / "Asia/Tokyo") || !fs::exists(ZoneInfo / "Asia/Kolkata"))
      GTEST_SKIP() << "the zone data is missing (package tzdata)";
    char pattern[] = "/tmp/uhr-zone.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Folder = pattern;
    fs::copy_file(ZoneInfo / "Asia/Tokyo", Folder / "tokyo");
    fs::copy_file(ZoneInfo / "Asia/Kolkata", Folder / "kolkata");
    fs::copy_file(Folder / "tokyo", Folder / "zone");
    if (const char* tz = std::getenv("TZ")) SavedTz = tz;
    setenv("TZ", (":" + (Folder / "zone").string()).c_str(), 1);
  }

  void TearDown() override {
    if (SavedTz)
      setenv("TZ", SavedTz->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    if (!Folder.empty()) fs::remove_all(Folder);
  }

  // The offset from UTC, in minutes, of a reading of the system clock: the
  // reading against the UTC time taken just before it. The reading comes a
  // moment later, far less than half a minute, so the difference rounds to
  // the offset whatever second or minute turns between the two.
  static int ReadOffsetMinutes() {
    const std::time_t before = std::time(nullptr);
    const SYSTEMTIME local = CurrentTimeSource().LocalTime();
    std::tm utc{};
    gmtime_r(&before, &utc);
    const int localSeconds = (local.wHour * 60 + local.wMinute) * 60 + local.wSecond;
    const int utcSeconds = (utc.tm_hour * 60 + utc.tm_min) * 60 + utc.tm_sec;
    const int difference = ((localSeconds - utcSeconds) % 86400 + 86400) % 86400;
    return (difference + 30) / 60 % 1440;
  }

  fs::path Folder;
  std::optional<std::string> SavedTz;
};

TEST_F(TimeZoneTest, AZoneFileRenamedOverTheNamedOneCountsAtTheNextReading) {
  EXPECT_EQ(ReadOffsetMinutes(), TokyoMinutes);
  fs::rename(Folder / "kolkata", Folder / "zone");
  EXPECT_EQ(ReadOffsetMinutes(), KolkataMinutes);
  // And back: the new file of the same name is another file again.
  fs::copy_file(Folder / "tokyo", Folder / "next");
  fs::rename(Folder / "next", Folder / "zone");
  EXPECT_EQ(ReadOffsetMinutes(), TokyoMinutes);
}

TEST_F(TimeZoneTest, AZoneFileRewrittenInItsPlaceCountsToo) {
  EXPECT_EQ(ReadOffsetMinutes(), TokyoMinutes);
  struct stat before{};
  ASSERT_EQ(stat((Folder / "zone").c_str(), &before), 0);
  fs::copy_file(Folder / "kolkata", Folder / "zone", fs::copy_options::overwrite_existing);
  struct stat after{};
  ASSERT_EQ(stat((Folder / "zone").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadOffsetMinutes(), KolkataMinutes);
}

TEST_F(TimeZoneTest, ANewTzValueAndAZoneFileThatGoesAwayAreFollowed) {
  EXPECT_EQ(ReadOffsetMinutes(), TokyoMinutes);
  setenv("TZ", (Folder / "kolkata").c_str(), 1); // without the colon, the same
  EXPECT_EQ(ReadOffsetMinutes(), KolkataMinutes);
  setenv("TZ", "UTC0", 1);
  EXPECT_EQ(ReadOffsetMinutes(), 0);
  // A named file that is removed leaves glibc's fallback, UTC.
  setenv("TZ", (":" + (Folder / "zone").string()).c_str(), 1);
  EXPECT_EQ(ReadOffsetMinutes(), TokyoMinutes);
  fs::remove(Folder / "zone");
  EXPECT_EQ(ReadOffsetMinutes(), 0);
  fs::copy_file(Folder / "kolkata", Folder / "zone");
  EXPECT_EQ(ReadOffsetMinutes(), KolkataMinutes);
}

} // namespace
