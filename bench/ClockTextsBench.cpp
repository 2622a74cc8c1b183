// FormatClockTime against glibc's strftime_l, side by side in one run: each
// of the four patterns, rendered from the same reading with the German
// locale, producing the same text. The glibc side gets its struct tm ready
// made and only formats; both sides end with a std::string. At the end the
// program prints how many times faster FormatClockTime is for each pattern.

#include "platform/win32/kernel/Kernel.h"
#include "timekeeping/ClockTexts.h"

#include <benchmark/benchmark.h>

#include <locale.h>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

struct TCase {
  const char* Name;
  std::string_view Pattern;
  const char* StrftimeFormat;
  bool WithMilliseconds; // strftime has no milliseconds: they are appended by hand
  TClockTime Value;
};

const TClockTime Reading = EncodeClockTime(2020, 3, 5, 14, 7, 9, 45);
const TClockTime Elapsed = 3'723'004.0 / 86'400'000; // 01:02:03.004

const TCase Cases[] = {
    {"DateLine", DateLinePattern, "%A %d. %b. %Y", false, Reading},
    {"TimeLine", TimeLinePattern, "%H:%M:%S", false, Reading},
    {"TipText", TipTextPattern, "%A %d. %B %Y - %H:%M:%S", false, Reading},
    {"Elapsed", ElapsedPattern, "%H:%M:%S", true, Elapsed},
};

locale_t GGerman = nullptr;

// The broken-down time of a value, as FormatClockTime sees it.
std::tm BrokenDown(TClockTime value, int& millisecond) {
  const TDayStamp stamp = SplitClockTime(value);
  const TCalendarDate date = DecodeDayNumber(stamp.DayNumber);
  std::tm tm{};
  tm.tm_year = date.Year - 1900;
  tm.tm_mon = date.Month - 1;
  tm.tm_mday = date.Day;
  tm.tm_wday = WeekdayOf(stamp.DayNumber) - 1;
  tm.tm_hour = stamp.DayMillis / 3'600'000;
  tm.tm_min = stamp.DayMillis / 60'000 % 60;
  tm.tm_sec = stamp.DayMillis % 60'000 / 1000;
  millisecond = stamp.DayMillis % 1000;
  return tm;
}

std::string Strftime(const TCase& c, const std::tm& tm, int millisecond) {
  char buffer[256];
  std::size_t n = strftime_l(buffer, sizeof buffer - 4, c.StrftimeFormat, &tm, GGerman);
  if (c.WithMilliseconds) {
    buffer[n++] = '.';
    buffer[n++] = static_cast<char>('0' + millisecond / 100);
    buffer[n++] = static_cast<char>('0' + millisecond / 10 % 10);
    buffer[n++] = static_cast<char>('0' + millisecond % 10);
  }
  return std::string(buffer, n);
}

void BenchFormatClockTime(benchmark::State& state, const TCase& c) {
  for (auto _ : state) {
    TClockTime value = c.Value;
    benchmark::DoNotOptimize(value);
    std::string text = FormatClockTime(c.Pattern, value);
    benchmark::DoNotOptimize(text);
  }
}

void BenchStrftime(benchmark::State& state, const TCase& c) {
  int millisecond = 0;
  const std::tm tm = BrokenDown(c.Value, millisecond);
  for (auto _ : state) {
    std::string text = Strftime(c, tm, millisecond);
    benchmark::DoNotOptimize(text);
  }
}

// Prints as usual and keeps each benchmark's time per iteration.
class TCollectingReporter : public benchmark::ConsoleReporter {
public:
  // The median of the repetitions where there are any, else the one run.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        FTimes[name] = run.GetAdjustedRealTime();
        FFromMedian[name] = true;
      } else if (run.run_type == Run::RT_Iteration && !FFromMedian[name]) {
        FTimes[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> FTimes;
  std::map<std::string, bool> FFromMedian;
};

} // namespace

int main(int argc, char** argv) {
  GGerman = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "de_DE.UTF-8", nullptr);
  const win32::LCID german = win32::LocaleIdFromName("de_DE.UTF-8");
  if (GGerman == nullptr || german == 0) {
    std::fprintf(stderr, "clock_texts_bench: the de_DE.UTF-8 locale is missing\n");
    return 1;
  }
  win32::SetThreadLocale(german);
  LoadLocaleTexts();

  // Both sides must produce the same text, or the comparison means nothing.
  for (const TCase& c : Cases) {
    int millisecond = 0;
    const std::tm tm = BrokenDown(c.Value, millisecond);
    const std::string ours = FormatClockTime(c.Pattern, c.Value);
    const std::string theirs = Strftime(c, tm, millisecond);
    if (ours != theirs) {
      std::fprintf(stderr, "clock_texts_bench: %s differs: \"%s\" against \"%s\"\n", c.Name, ours.c_str(),
                   theirs.c_str());
      return 1;
    }
  }

  for (const TCase& c : Cases) {
    benchmark::RegisterBenchmark((std::string("FormatClockTime/") + c.Name).c_str(),
                                 [&c](benchmark::State& state) { BenchFormatClockTime(state, c); });
    benchmark::RegisterBenchmark((std::string("strftime_l/") + c.Name).c_str(),
                                 [&c](benchmark::State& state) { BenchStrftime(state, c); });
  }
  // Five repetitions by default, each pattern's median compared, so that a
  // busy machine does not decide the ratios; flags given on the command line
  // come later and win.
  std::vector<char*> arguments{argv[0]};
  char repetitions[] = "--benchmark_repetitions=5";
  char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  arguments.push_back(repetitions);
  arguments.push_back(aggregatesOnly);
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  TCollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf(
      "\nstrftime_l time / FormatClockTime time, medians (above 1: FormatClockTime is "
      "faster)\n");
  for (const TCase& c : Cases) {
    const auto ours = reporter.FTimes.find(std::string("FormatClockTime/") + c.Name);
    const auto theirs = reporter.FTimes.find(std::string("strftime_l/") + c.Name);
    if (ours != reporter.FTimes.end() && theirs != reporter.FTimes.end() && ours->second > 0) {
      std::printf("  %-9s %6.2f\n", c.Name, theirs->second / ours->second);
    }
  }
  benchmark::Shutdown();
  freelocale(GGerman);
  return 0;
}
