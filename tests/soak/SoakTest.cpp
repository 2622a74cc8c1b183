// Two days in the life of the main window, on the manual clock: 48 hours of
// the steady count, ticked as the timer ticks (every 250 ms while shown,
// every second while hidden in the notification area), through midnights, a
// summer-time and a winter-time step, the clock set back and forward, a
// change of the regional settings, hide and show cycles, stopwatches started
// and stopped, and a clock that reads the year 10000 for a while.
//
// After every tick each text the window shows is compared with a rendering
// of its own, made here from the clock's date and time with std::chrono and
// a formatter of this file: both canvas lines (as pixels, against the line
// drawn alone on a clean background), both stopwatch labels and the tip.
// The heap in use may not grow from the end of the first day to the end.

#include "app/Program.h"
#include "app/UnMain.h"
#include "components/OrbexShellTrayIcon.h"
#include "platform/vcl/controls/Graphics.h"
#include "platform/vcl/controls/Label.h"
#include "platform/vcl/controls/Timer.h"
#include "platform/vcl/runtime/Application.h"
#include "platform/win32/kernel/Kernel.h"
#include "platform/win32/kernel/TimeSource.h"
#include "platform/win32/kernel/testing/KernelTesting.h"
#include "platform/win32/user/User.h"
#include "platform/win32/user/testing/Win32Testing.h"
#include "timekeeping/ClockTexts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <malloc.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UHR_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define UHR_SOAK_ASAN 1
#endif
#ifdef UHR_SOAK_ASAN
// The sanitizer's allocator keeps the heap; glibc's counts would say nothing.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using namespace std::chrono;

constexpr std::int64_t Second = 1000;
constexpr std::int64_t Minute = 60 * Second;
constexpr std::int64_t Hour = 60 * Minute;
constexpr std::int64_t Day = 24 * Hour;

constexpr int LineX = 10;
constexpr int DateY = 32;
constexpr int TimeY = 56;

// ---- The independent rendering ----

// The names a locale gives, indexed from 1 as the calendar counts
// (weekdays from Sunday).
struct TNames {
  std::array<std::string, 8> Day;
  std::array<std::string, 13> MonthLong;
  std::array<std::string, 13> MonthShort;
  char Separator;
};

const TNames German{{"", "Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
                    {"", "Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober",
                     "November", "Dezember"},
                    {"", "Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
                    ':'};

const TNames Finnish{
    {"", "sunnuntai", "maanantai", "tiistai", "keskiviikko", "torstai", "perjantai", "lauantai"},
    {"", "tammikuu", "helmikuu", "maaliskuu", "huhtikuu", "toukokuu", "kesäkuu", "heinäkuu", "elokuu", "syyskuu",
     "lokakuu", "marraskuu", "joulukuu"},
    {"", "tammi", "helmi", "maalis", "huhti", "touko", "kesä", "heinä", "elo", "syys", "loka", "marras", "joulu"},
    '.'};

// A locale table that gives every name of names and its separator.
win32::TLocaleTable TableOf(const TNames& names) {
  win32::TLocaleTable table;
  for (int i = 1; i <= 12; ++i) {
    table.Items[win32::LOCALE_SMONTHNAME1 + i - 1] = names.MonthLong[i];
    table.Items[win32::LOCALE_SABBREVMONTHNAME1 + i - 1] = names.MonthShort[i];
  }
  // LOCALE_SDAYNAME1 is Monday, LOCALE_SDAYNAME7 Sunday.
  for (int i = 1; i <= 7; ++i) table.Items[win32::LOCALE_SDAYNAME1 + (i + 5) % 7] = names.Day[i];
  table.Items[win32::LOCALE_STIME] = std::string(1, names.Separator);
  return table;
}

std::string TwoDigits(unsigned n) { return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)}; }

struct TExpected {
  std::string DateLine;
  std::string TimeLine;
  std::string Tip;
};

TExpected Render(const win32::SYSTEMTIME& t, const TNames& names) {
  const year_month_day date{year{t.wYear}, month{t.wMonth}, day{t.wDay}};
  const unsigned weekday = std::chrono::weekday{sys_days{date}}.c_encoding() + 1; // 1 = Sunday
  const std::string sep(1, names.Separator);
  const std::string time = TwoDigits(t.wHour) + sep + TwoDigits(t.wMinute) + sep + TwoDigits(t.wSecond);
  const std::string year4 = std::to_string(t.wYear);
  TExpected e;
  e.DateLine = names.Day[weekday] + " " + TwoDigits(t.wDay) + ". " + names.MonthShort[t.wMonth] + ". " + year4;
  e.TimeLine = time;
  e.Tip = names.Day[weekday] + " " + TwoDigits(t.wDay) + ". " + names.MonthLong[t.wMonth] + " " + year4 + " - " + time;
  return e;
}

// An elapsed time: the magnitude, and of a day or more the rest after whole days.
std::string RenderElapsed(std::int64_t ms, char separator) {
  if (ms < 0) ms = -ms;
  ms %= Day;
  const std::string sep(1, separator);
  const std::string milli = std::to_string(1000 + ms % 1000).substr(1);
  return TwoDigits(static_cast<unsigned>(ms / Hour)) + sep + TwoDigits(static_cast<unsigned>(ms / Minute % 60)) + sep +
         TwoDigits(static_cast<unsigned>(ms / Second % 60)) + "." + milli;
}

// A stopwatch as the user sees it: wall-clock readings of Start and Stopp.
struct TWatchModel {
  bool Running = false;
  std::int64_t Start = 0;
  std::int64_t Stop = 0;
  std::int64_t Elapsed(std::int64_t now) const { return (Running ? now : Stop) - Start; }
};

// ---- The clock ----

// The manual clock, seen through a source that counts the readings.
class TCountingClock final : public win32::TTimeSource {
public:
  explicit TCountingClock(win32::TManualTimeSource& manual) : FManual(manual) {}
  win32::SYSTEMTIME LocalTime() override {
    ++Readings;
    return FManual.LocalTime();
  }
  std::int64_t TickMs() override { return FManual.TickMs(); }
  std::int64_t SinceBootMs() override {
    ++Readings;
    return FManual.SinceBootMs();
  }
  std::int64_t SecondPhaseNs() override { return FManual.SecondPhaseNs(); }
  bool IsManual() const override { return true; }
  long long Readings = 0;

private:
  win32::TManualTimeSource& FManual;
};

// The heap in use, in bytes.
std::size_t HeapInUse() {
#ifdef UHR_SOAK_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

struct TPlatformReset {
  TPlatformReset() { win32::ResetUserStateForTesting(); }
  ~TPlatformReset() { win32::ResetUserStateForTesting(); }
};

class SoakTest : public ::testing::Test {
protected:
  SoakTest() : FGermanTable(TableOf(German)), FFinnishTable(TableOf(Finnish)) {
    FLocale = std::make_unique<win32::TScopedLocaleTable>(FGermanTable);
    LoadLocaleTexts();
    // The icon goes into a notification area, as on a desktop that has one.
    win32::ForceTrayAvailableForTesting(true);
    App = std::make_unique<vcl::TApplication>();
    App->SetExceptionReporter([this](const std::string& caption, const std::string& text) {
      Reports.push_back(caption + ": " + text);
      if (WhileReporting) WhileReporting();
    });
    StartUhr(*App);
    Form = frmMain;
    Form->Show();
    ProcessEvents();
  }
  ~SoakTest() override {
    App.reset();
    frmMain = nullptr;
  }

  static void ProcessEvents() {
    for (int i = 0; i < 2; ++i) QCoreApplication::processEvents();
  }

  win32::SYSTEMTIME Now() { return Manual.LocalTime(); }
  // The clock of elapsed time that the stopwatches read.
  std::int64_t ElapsedMs() { return Manual.SinceBootMs(); }

  // The rows of one canvas line as the window shows them.
  QImage LineOnScreen(int y) const {
    return Form->Widget()
        ->grab(QRect(0, y, Form->ClientWidth(), LineHeight()))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  // The same rows with text drawn alone at x 10 in the tick's font and brush
  // on a freshly painted window (an empty text: the bare background).
  QImage LineAlone(const std::string& text) const {
    QImage image(Form->ClientWidth(), LineHeight(), QImage::Format_RGB32);
    image.fill(vcl::ToQColor(Form->Color()));
    vcl::TCanvas canvas(&image);
    canvas.Font()->Assign(Form->Canvas()->Font());
    canvas.Brush()->Assign(Form->Canvas()->Brush());
    if (!text.empty()) canvas.TextOut(LineX, 0, text);
    return image;
  }
  int LineHeight() const { return Form->Canvas()->TextHeight("0"); }

  // Whether the line at y shows text alone; the rendering of the last text
  // asked for at each y is kept, since a line is drawn again and again.
  bool LineShows(int y, const std::string& text) {
    auto& cached = FLineCache[y];
    if (cached.first != text || cached.second.isNull()) cached = {text, LineAlone(text)};
    return LineOnScreen(y) == cached.second;
  }

  // Checks every text of the window against the rendering of the clock's
  // reading. Returns false (after reporting) at the first difference, so a
  // fault shows once and not at every tick after it.
  bool ShowsTheClock(const char* where) {
    const win32::SYSTEMTIME now = Now();
    const std::int64_t nowMs = ElapsedMs();
    const TExpected e = Render(now, *Names);
    const std::string watch1 = RenderElapsed(Watch1.Elapsed(nowMs), Names->Separator);
    const std::string watch2 = RenderElapsed(Watch2.Elapsed(nowMs), Names->Separator);
    bool same = Form->lbStopTime1->Caption() == watch1 && Form->lbStopTime2->Caption() == watch2 &&
                Form->OrbexShellTrayIcon->TipText() == e.Tip && !Form->InTimer();
    if (same && Shown) same = LineShows(DateY, e.DateLine) && LineShows(TimeY, e.TimeLine);
    EXPECT_TRUE(same) << where << " at " << e.Tip << " (steady " << Manual.TickMs() << " ms): labels '"
                      << Form->lbStopTime1->Caption() << "' '" << Form->lbStopTime2->Caption() << "', expected '"
                      << watch1 << "' '" << watch2 << "'; tip '" << Form->OrbexShellTrayIcon->TipText() << "'; lines "
                      << (Shown ? (LineShows(DateY, e.DateLine) ? "date ok" : "date differs") : "")
                      << (Shown ? (LineShows(TimeY, e.TimeLine) ? ", time ok" : ", time differs") : "");
    return same;
  }

  // The timer ticks as the wall clock reaches a whole multiple of its
  // interval; the time until the next one.
  std::int64_t UntilTick() {
    const std::int64_t interval = Shown ? 250 : 1000;
    return interval - Now().wMilliseconds % interval;
  }

  // One tick: the clock moves on to the timer's next point on the wall
  // clock, exactly one tick fires (its readings: the two lines while shown,
  // the tip, and one per running stopwatch), and the window shows the clock.
  bool Tick() {
    const long long before = Clock.Readings;
    Manual.Advance(UntilTick());
    const long long expected = (Shown ? 3 : 1) + Watch1.Running + Watch2.Running;
    EXPECT_EQ(Clock.Readings - before, expected) << "at steady " << Manual.TickMs();
    ++Ticks;
    return Clock.Readings - before == expected && ShowsTheClock("tick");
  }

  // Ticks until the steady count reaches hour h.
  bool TickUntil(double h) {
    const auto target = static_cast<std::int64_t>(h * Hour);
    while (Manual.TickMs() + UntilTick() <= target) {
      if (!Tick()) return false;
    }
    return true;
  }

  void Hide() {
    Form->ButtonHideClick(nullptr);
    Shown = false;
    ProcessEvents();
  }
  void ShowAgain() {
    Form->PpMnuShowClick(nullptr);
    Shown = true;
    ProcessEvents();
  }
  void SwitchLocale(const win32::TLocaleTable& table, const TNames& names) {
    FLocale.reset();
    FLocale = std::make_unique<win32::TScopedLocaleTable>(table);
    win32::SendMessageA(App->Handle(), win32::WM_WININICHANGE, 0, 0);
    Names = &names;
  }
  void Start(int n) {
    TWatchModel& w = n == 1 ? Watch1 : Watch2;
    n == 1 ? Form->BtnStartTimer1Click(nullptr) : Form->BtnStartTimer2Click(nullptr);
    w = {true, ElapsedMs(), ElapsedMs()};
  }
  void Stop(int n) {
    TWatchModel& w = n == 1 ? Watch1 : Watch2;
    n == 1 ? Form->BtnStopTimer1Click(nullptr) : Form->BtnStopTimer2Click(nullptr);
    w.Stop = ElapsedMs();
    w.Running = false;
  }
  void Reset(int n) {
    TWatchModel& w = n == 1 ? Watch1 : Watch2;
    n == 1 ? Form->btnResetTimer1Click(nullptr) : Form->btnResetTimer2Click(nullptr);
    w.Start = w.Stop = ElapsedMs();
  }

  // Saturday 30 March 2024, 21:00, the evening before summer time begins.
  win32::TManualTimeSource Manual{2024, 3, 30, 21, 0, 0, 0};
  TCountingClock Clock{Manual};
  TPlatformReset FReset;
  win32::TScopedTimeSource FClockInForce{Clock};
  win32::TLocaleTable FGermanTable;
  win32::TLocaleTable FFinnishTable;
  std::unique_ptr<win32::TScopedLocaleTable> FLocale;
  std::unique_ptr<vcl::TApplication> App;
  TfrmMain* Form = nullptr;

  const TNames* Names = &German;
  TWatchModel Watch1;
  TWatchModel Watch2;
  bool Shown = true;
  long long Ticks = 0;
  std::vector<std::string> Reports;
  std::function<void()> WhileReporting;
  std::map<int, std::pair<std::string, QImage>> FLineCache;
};

TEST_F(SoakTest, TwoDaysOfTicksShowTheClockAndTheHeapStaysFlat) {
  const auto started = steady_clock::now();
  // The stopwatches were started at creation, stopped, at 21:00:00.000.
  Watch1 = Watch2 = {false, ElapsedMs(), ElapsedMs()};

  // Evening: stopwatch 1 runs through midnight and the summer-time step.
  ASSERT_TRUE(TickUntil(1.0 / 60));
  Start(1);
  ASSERT_TRUE(TickUntil(3.0 - 1.0 / 3600)); // 23:59:59.000 on Saturday
  ASSERT_TRUE(TickUntil(3.0 + 1.0 / 3600)); // past midnight: Sunday 31 March
  // 02:00 becomes 03:00: after the tick at 01:59:59.750 the clock moves on
  // by an hour, and the next tick reads 03:00:00.000.
  ASSERT_TRUE(TickUntil(5.0 - 0.25 / 3600));
  ASSERT_EQ(Now().wHour, 1);
  Manual.ShiftLocalTime(Hour);
  ASSERT_TRUE(Tick());
  ASSERT_EQ(Now().wHour, 3);
  ASSERT_EQ(Now().wMinute, 0);
  ASSERT_TRUE(TickUntil(6.0));

  // Into the notification area for five hours, ticking once a second.
  Hide();
  ASSERT_TRUE(TickUntil(11.0));
  ShowAgain();
  // Shown again, the lines show the moment of the showing before any tick.
  const TExpected shownAt = Render(Now(), *Names);
  EXPECT_TRUE(LineShows(DateY, shownAt.DateLine) && LineShows(TimeY, shownAt.TimeLine));
  Start(2);
  Stop(1);
  ASSERT_TRUE(TickUntil(12.0));
  // The clock set back by half an hour, then by two more: stopwatch 2 counts
  // on as if nothing happened.
  Manual.ShiftLocalTime(-30 * Minute);
  ASSERT_TRUE(TickUntil(12.5));
  Manual.ShiftLocalTime(-2 * Hour);
  ASSERT_TRUE(TickUntil(13.5));
  // And forward by 26 hours, which stopwatch 2 does not count either.
  Manual.ShiftLocalTime(26 * Hour);
  ASSERT_TRUE(TickUntil(14.0));
  // The user changes the regional settings: other names, "." as separator.
  SwitchLocale(FFinnishTable, Finnish);
  ASSERT_TRUE(TickUntil(14.5));
  Hide();
  ASSERT_TRUE(TickUntil(28.0));
  ShowAgain();
  Reset(2);
  Start(1);
  const std::size_t heapAfterADay = HeapInUse();

  // Autumn: the clock set forward to the night winter time begins; past
  // midnight, after the tick at 02:59:59.750, back from 03:00 to 02:00.
  Manual.SetLocalTime(2024, 10, 26, 23, 59, 59, 750);
  ASSERT_TRUE(Tick());
  ASSERT_TRUE(TickUntil(31.0));
  ASSERT_EQ(Now().wHour, 2);
  ASSERT_EQ(Now().wMinute, 59);
  Manual.ShiftLocalTime(-Hour);
  ASSERT_TRUE(Tick());
  ASSERT_EQ(Now().wHour, 2);
  ASSERT_EQ(Now().wMinute, 0);
  ASSERT_TRUE(TickUntil(31.5));
  SwitchLocale(FGermanTable, German);
  Stop(1);
  Start(2);
  ASSERT_TRUE(TickUntil(32.0));
  Hide();
  ASSERT_TRUE(TickUntil(45.0));
  ShowAgain();
  ASSERT_TRUE(TickUntil(46.0));

  // The clock reads the year 10000 for a minute. The first failing tick is
  // reported; while its message box is open (a loop of its own), ticks go on
  // failing and their reports are dropped, and then the clock is set right.
  Manual.SetLocalTime(9999, 12, 31, 23, 59, 58, 0);
  ASSERT_TRUE(Tick()); // 23:59:58.250
  ASSERT_TRUE(TickUntil(46.0 + 1.75 / 3600));
  ASSERT_EQ(Now().wSecond, 59);
  const long long readingsBefore = Clock.Readings;
  long long readingsInBox = 0;
  WhileReporting = [&] {
    // Inside the box: a minute of failing ticks, one reading each.
    const long long before = Clock.Readings;
    Manual.Advance(Minute);
    EXPECT_EQ(Clock.Readings - before, 4 * 60);
    Manual.SetLocalTime(2025, 1, 1, 0, 0, 0, 0);
    readingsInBox = Clock.Readings - before;
  };
  Manual.Advance(250); // 10000-01-01 00:00:00.000
  WhileReporting = nullptr;
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0], "Uhr: Ungültiges Argument zum Codieren des Datums.");
  // The failing tick read once; the box's ticks once each.
  EXPECT_EQ(Clock.Readings - readingsBefore, 1 + readingsInBox);
  EXPECT_FALSE(Form->InTimer());
  // Once the year is valid again the clock carries on at the next tick.
  ASSERT_TRUE(Tick());
  ASSERT_EQ(Now().wYear, 2025);
  ASSERT_TRUE(TickUntil(47.0));
  Hide();
  ASSERT_TRUE(TickUntil(47.5));
  ShowAgain();
  ASSERT_TRUE(TickUntil(48.0));
  EXPECT_EQ(Reports.size(), 1u);

  const std::size_t heapAtTheEnd = HeapInUse();
  const double seconds = duration<double>(steady_clock::now() - started).count();
  std::printf("soak: %lld ticks in %.1f s; heap in use %zu bytes after a day, %zu at the end\n", Ticks, seconds,
              heapAfterADay, heapAtTheEnd);
  // A leak of even a few bytes a tick would add up to far more over a day.
  EXPECT_LT(static_cast<long long>(heapAtTheEnd) - static_cast<long long>(heapAfterADay), 256 * 1024);
}

} // namespace
