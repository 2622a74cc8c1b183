// The cost of one tick of the real main window, on the offscreen platform
// with the system clock: each iteration is one tick, timed alone, and the
// median of all of them is set against the 250 ms between two ticks.
//
//   Tick/Stopped     the handler with both stopwatches stopped (the labels
//                    stay; a clock line is drawn only when its text changed,
//                    the time line once a second, so most ticks of this tight
//                    loop draw nothing, as three of four real ticks), and the
//                    repaint Qt does for it afterwards
//   Tick/Running     the same with both stopwatches running, so both labels
//                    change at every tick too
//   Handler/Running  the handler alone, without Qt's repaint
//   Clock/Reading    one reading of the system clock (GetLocalTime), which
//                    looks at the zone file each time; a tick takes three
//   Clock/localtime  the C library's conversion alone, for comparison
//
// At the end the program prints each median as a share of 250 ms.

#include "app/Program.h"
#include "app/UnMain.h"
#include "platform/vcl/controls/Timer.h"
#include "platform/vcl/runtime/Application.h"
#include "platform/vcl/runtime/PlatformRuntime.h"
#include "platform/win32/kernel/Kernel.h"
#include "timekeeping/ClockTexts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double TickIntervalNs = 250e6;

std::map<std::string, double> GMedianNs;

void BenchTick(benchmark::State& state, const std::string& name, bool running, bool repaint) {
  TfrmMain* form = frmMain;
  if (running) {
    form->BtnStartTimer1Click(nullptr);
    form->BtnStartTimer2Click(nullptr);
  } else {
    form->BtnStopTimer1Click(nullptr);
    form->BtnStopTimer2Click(nullptr);
  }
  QCoreApplication::processEvents();
  std::vector<double> samples;
  samples.reserve(1 << 16);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    form->TimerTimer(nullptr);
    if (repaint) QCoreApplication::processEvents();
    const auto end = std::chrono::steady_clock::now();
    samples.push_back(std::chrono::duration<double, std::nano>(end - start).count());
  }
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  const double median = samples[samples.size() / 2];
  GMedianNs[name] = median;
  state.counters["median_us"] = median / 1000;
  state.counters["percent_of_250ms"] = 100 * median / TickIntervalNs;
}

// The mean cost of one call of read, kept under name for the summary.
template <class TRead>
void BenchReading(benchmark::State& state, const std::string& name, TRead read) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) read();
  const auto end = std::chrono::steady_clock::now();
  if (state.iterations() > 0)
    GMedianNs[name] = std::chrono::duration<double, std::nano>(end - start).count() / state.iterations();
}

void BenchClockReading(benchmark::State& state) {
  win32::SYSTEMTIME time{};
  BenchReading(state, "Clock/Reading", [&time] {
    win32::GetLocalTime(&time);
    benchmark::DoNotOptimize(time);
  });
}

void BenchLocaltime(benchmark::State& state) {
  std::tm local{};
  BenchReading(state, "Clock/localtime", [&local] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    localtime_r(&now.tv_sec, &local);
    benchmark::DoNotOptimize(local);
  });
}

} // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  LoadLocaleTexts();
  vcl::TPlatformRuntime runtime(argc, argv, UhrProgramFacts());
  StartUhr(*vcl::Application);
  // The ticks are made here, one per iteration; the window's own timer
  // would add some between them.
  frmMain->Timer->SetEnabled(false);
  frmMain->Show();
  QCoreApplication::processEvents();

  const struct {
    const char* Name;
    bool Running;
    bool Repaint;
  } cases[] = {{"Tick/Stopped", false, true}, {"Tick/Running", true, true}, {"Handler/Running", true, false}};
  for (const auto& c : cases) {
    benchmark::RegisterBenchmark(c.Name,
                                 [c](benchmark::State& state) { BenchTick(state, c.Name, c.Running, c.Repaint); })
        ->MinTime(2.0)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("Clock/Reading", BenchClockReading)->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("Clock/localtime", BenchLocaltime)->Unit(benchmark::kNanosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\ntick median / 250 ms\n");
  for (const auto& c : cases) {
    const auto it = GMedianNs.find(c.Name);
    if (it != GMedianNs.end())
      std::printf("  %-16s %8.1f us %8.4f %%\n", c.Name, it->second / 1000, 100 * it->second / TickIntervalNs);
  }
  std::printf("\nclock reading, mean\n");
  for (const char* name : {"Clock/Reading", "Clock/localtime"}) {
    const auto it = GMedianNs.find(name);
    if (it != GMedianNs.end()) std::printf("  %-16s %8.3f us\n", name, it->second / 1000);
  }
  benchmark::Shutdown();
  return 0;
}
