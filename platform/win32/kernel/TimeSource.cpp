#include "platform/win32/kernel/TimeSource.h"

#include "platform/rtl/Exceptions.h"
#include "platform/win32/kernel/Kernel.h"
#include "platform/win32/kernel/testing/KernelSeams.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <utility>

namespace win32 {

namespace {

using namespace std::chrono;

constexpr std::int64_t MsPerDay = 86'400'000;

// The manual wall clock counts local milliseconds from 0001-01-01 00:00. The
// civil calendar of std::chrono covers the years up to 32767, so the clock
// can be set past the end of the program's own calendar (9999) to reach its
// error path.
constexpr sys_days FirstDay = sys_days{year{1} / January / 1};
constexpr std::int64_t LastDayIndex = (sys_days{year{32767} / December / 31} - FirstDay).count();

std::int64_t WallMsOf(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms) {
  const year_month_day date{year{y}, month{mo}, day{d}};
  if (y < 1 || y > 32767 || !date.ok() || h > 23 || mi > 59 || s > 59 || ms > 999) {
    throw rtl::Exception("TManualTimeSource: no such local time " + std::to_string(y) + "-" + std::to_string(mo) + "-" +
                         std::to_string(d) + " " + std::to_string(h) + ":" + std::to_string(mi) + ":" +
                         std::to_string(s) + "." + std::to_string(ms));
  }
  const std::int64_t dayIndex = (sys_days{date} - FirstDay).count(); // 0 .. LastDayIndex
  return dayIndex * MsPerDay + static_cast<std::int64_t>((h * 60 + mi) * 60 + s) * 1000 + ms;
}

constexpr std::int64_t MaxWallMs = (LastDayIndex + 1) * MsPerDay - 1;

class TSystemTimeSource final : public TTimeSource {
public:
  SYSTEMTIME LocalTime() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    LocalTimeInZone(now.tv_sec, &local);
    SYSTEMTIME result{};
    result.wYear = static_cast<WORD>(local.tm_year + 1900);
    result.wMonth = static_cast<WORD>(local.tm_mon + 1);
    result.wDayOfWeek = static_cast<WORD>(local.tm_wday);
    result.wDay = static_cast<WORD>(local.tm_mday);
    result.wHour = static_cast<WORD>(local.tm_hour);
    result.wMinute = static_cast<WORD>(local.tm_min);
    // A leap second (60) is shown as the last second of its minute.
    result.wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
    result.wMilliseconds = static_cast<WORD>(now.tv_nsec / 1'000'000);
    return result;
  }

  std::int64_t TickMs() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
  }

  // CLOCK_BOOTTIME is CLOCK_MONOTONIC with the time of suspend added: it
  // never goes back and no setting of the wall clock moves it.
  std::int64_t SinceBootMs() override {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
  }

  // The steady clock minus the wall clock, taken between two steady readings
  // that lie close together (a thread preempted between the readings would
  // give a phase off by the time it lost), and reduced to a second. Both
  // clocks run at the same rate, NTP's slewing included, so the phase moves
  // only when the wall clock is set. Local time differs from UTC by whole
  // seconds, so UTC's seconds begin where local ones do.
  //
  // It is put a millisecond after the second begins: a timer aimed there
  // still reads the new second when its wake-up comes a hair early or the
  // phase was read a few microseconds off.
  std::int64_t SecondPhaseNs() override {
    constexpr std::int64_t NsPerSecond = 1'000'000'000;
    constexpr std::int64_t CloseNs = 20'000;
    constexpr std::int64_t AimAfterNs = 1'000'000;
    std::int64_t best = 0;
    std::int64_t bestSpread = -1;
    for (int attempt = 0; attempt < 4; ++attempt) {
      timespec before{};
      timespec wall{};
      timespec after{};
      clock_gettime(CLOCK_MONOTONIC, &before);
      clock_gettime(CLOCK_REALTIME, &wall);
      clock_gettime(CLOCK_MONOTONIC, &after);
      const std::int64_t spread = (after.tv_sec - before.tv_sec) * NsPerSecond + (after.tv_nsec - before.tv_nsec);
      // Whole seconds drop out of a phase, so only the nanoseconds count.
      const std::int64_t phase = before.tv_nsec + spread / 2 - wall.tv_nsec + AimAfterNs;
      if (bestSpread < 0 || spread < bestSpread) {
        best = phase;
        bestSpread = spread;
      }
      if (spread <= CloseNs) {
        break;
      }
    }
    return ((best % NsPerSecond) + NsPerSecond) % NsPerSecond;
  }
};

TSystemTimeSource& SystemTimeSource() {
  static TSystemTimeSource source;
  return source;
}

std::atomic<TTimeSource*> GInstalled{nullptr};

TManualTimeSource::TAdvanceHook& AdvanceHook() {
  static TManualTimeSource::TAdvanceHook hook;
  return hook;
}

} // namespace

TTimeSource* InstallTimeSource(TTimeSource* source) { return GInstalled.exchange(source, std::memory_order_acq_rel); }

TTimeSource& CurrentTimeSource() {
  TTimeSource* installed = GInstalled.load(std::memory_order_acquire);
  return installed ? *installed : SystemTimeSource();
}

TManualTimeSource::TManualTimeSource(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second,
                                     WORD millisecond)
    : FWallMs(WallMsOf(year, month, day, hour, minute, second, millisecond)) {}

SYSTEMTIME TManualTimeSource::LocalTime() {
  const std::int64_t dayIndex = FWallMs / MsPerDay; // 0 .. LastDayIndex
  const std::int64_t dayMs = FWallMs % MsPerDay;    // 0 .. MsPerDay - 1
  const sys_days date = FirstDay + days{dayIndex};
  const year_month_day ymd{date};
  SYSTEMTIME result{};
  result.wYear = static_cast<WORD>(static_cast<int>(ymd.year()));
  result.wMonth = static_cast<WORD>(static_cast<unsigned>(ymd.month()));
  result.wDayOfWeek = static_cast<WORD>(weekday{date}.c_encoding());
  result.wDay = static_cast<WORD>(static_cast<unsigned>(ymd.day()));
  result.wHour = static_cast<WORD>(dayMs / 3'600'000);
  result.wMinute = static_cast<WORD>(dayMs / 60'000 % 60);
  result.wSecond = static_cast<WORD>(dayMs / 1000 % 60);
  result.wMilliseconds = static_cast<WORD>(dayMs % 1000);
  return result;
}

std::int64_t TManualTimeSource::SecondPhaseNs() {
  // Both counts are at least 0, so the difference is far from overflowing.
  const std::int64_t phaseMs = ((FTick - FWallMs) % 1000 + 1000) % 1000; // 0 .. 999
  return phaseMs * 1'000'000;
}

void TManualTimeSource::SetLocalTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second,
                                     WORD millisecond) {
  FWallMs = WallMsOf(year, month, day, hour, minute, second, millisecond);
}

void TManualTimeSource::ShiftLocalTime(std::int64_t ms) {
  // Compared without forming FWallMs + ms, which could overflow.
  if (ms < -FWallMs || ms > MaxWallMs - FWallMs) {
    throw rtl::Exception("TManualTimeSource: a shift of " + std::to_string(ms) + " ms leaves the years 1 to 32767");
  }
  FWallMs += ms;
}

void TManualTimeSource::Suspend(std::int64_t ms) {
  if (ms < 0 || ms > MaxWallMs - FWallMs) {
    throw rtl::Exception("TManualTimeSource: cannot suspend for " + std::to_string(ms) + " ms");
  }
  FWallMs += ms;
  FSuspendedMs += ms;
}

void TManualTimeSource::Advance(std::int64_t ms) {
  if (ms < 0) {
    throw rtl::Exception("TManualTimeSource: cannot advance by " + std::to_string(ms) + " ms");
  }
  // Checked before the target is formed, which could overflow otherwise.
  if (ms > MaxWallMs - FWallMs) {
    throw rtl::Exception("TManualTimeSource: an advance of " + std::to_string(ms) + " ms leaves the years 1 to 32767");
  }
  const std::int64_t target = FTick + ms;
  // A copy, so that a hook that replaces itself while it runs stays alive.
  const TAdvanceHook hook = AdvanceHook();
  if (hook) {
    hook(*this, target);
  }
  StepTo(target);
}

void TManualTimeSource::StepTo(std::int64_t tick) {
  if (tick <= FTick) {
    return;
  }
  const std::int64_t delta = tick - FTick;
  if (delta > MaxWallMs - FWallMs) {
    throw rtl::Exception("TManualTimeSource: a step of " + std::to_string(delta) + " ms leaves the years 1 to 32767");
  }
  FTick = tick;
  FWallMs += delta;
}

void TManualTimeSource::SetAdvanceHook(TAdvanceHook hook) { AdvanceHook() = std::move(hook); }

TScopedTimeSource::TScopedTimeSource(TTimeSource& source) : FPrevious(InstallTimeSource(&source)) {}

TScopedTimeSource::~TScopedTimeSource() { InstallTimeSource(FPrevious); }

} // namespace win32
