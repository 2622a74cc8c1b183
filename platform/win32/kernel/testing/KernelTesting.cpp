/*
 * Lets a test swap in a locale table or a time source for a scope, and supplies a clock that is
 * moved by hand. The clock turns calendar fields into one count of milliseconds on the way in and
 * back into fields on the way out, so moving it is plain addition. An advance hands its target to
 * the installed hook, which may go there in stages, and then covers whatever is left itself.
 * Scopes of one kind must end in reverse order of their start, since each puts back the pointer it
 * found.
 */
#include "platform/win32/kernel/testing/KernelTesting.h"

#include "platform/rtl/Exceptions.h"

#include <chrono>
#include <string>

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
  // The year is tested by itself because chrono accepts year 0 and below, which would give a
  // negative count. ok() rejects dates such as 30 February.
  if (y < 1 || y > 32767 || !date.ok() || h > 23 || mi > 59 || s > 59 || ms > 999) {
    throw rtl::Exception("TManualTimeSource: no such local time " + std::to_string(y) + "-" + std::to_string(mo) + "-" +
                         std::to_string(d) + " " + std::to_string(h) + ":" + std::to_string(mi) + ":" +
                         std::to_string(s) + "." + std::to_string(ms));
  }
  const std::int64_t dayIndex = (sys_days{date} - FirstDay).count(); // 0 .. LastDayIndex
  // 0001-01-02 00:00:01.005 has day index 1 and gives 86'400'000 + 1'000 + 5 = 86'401'005.
  return dayIndex * MsPerDay + static_cast<std::int64_t>((h * 60 + mi) * 60 + s) * 1000 + ms;
}

// The last millisecond of the last day; day indexes start at 0, hence the + 1.
constexpr std::int64_t MaxWallMs = (LastDayIndex + 1) * MsPerDay - 1;

} // namespace

const TLocaleTable* InstallLocaleTableForTesting(const TLocaleTable* table) { return InstallLocaleTable(table); }

TScopedLocaleTable::TScopedLocaleTable(const TLocaleTable& table) : FPrevious(InstallLocaleTable(&table)) {}

TScopedLocaleTable::~TScopedLocaleTable() { InstallLocaleTable(FPrevious); }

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
  // c_encoding counts from 0 for Sunday, as wDayOfWeek does.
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
  // With FTick 0 and a wall clock 250 ms into a second, -250 becomes 750: at tick 750 the next
  // second begins. The added 1000 is needed because % keeps the sign of a negative difference.
  return phaseMs * 1'000'000;
}

void TManualTimeSource::SetLocalTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second,
                                     WORD millisecond) {
  // A refused date throws before the assignment, so the clock keeps its old time.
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
  // The target is absolute, so stages do not add up: from tick 100 an advance of 50 aims at 150,
  // and after a hook's step to 120 the last step moves 30.
  const std::int64_t target = FTick + ms;
  // A copy, so that a hook that replaces itself while it runs stays alive.
  if (const TAdvanceHook hook = AdvanceHook()) {
    hook(*this, target, [this](std::int64_t tick) { StepTo(tick); });
  }
  StepTo(target);
}

void TManualTimeSource::StepTo(std::int64_t tick) {
  if (tick <= FTick) {
    return;
  }
  const std::int64_t delta = tick - FTick;
  // Checked again here, since a hook may have set the wall clock after Advance made its own check.
  if (delta > MaxWallMs - FWallMs) {
    throw rtl::Exception("TManualTimeSource: a step of " + std::to_string(delta) + " ms leaves the years 1 to 32767");
  }
  FTick = tick;
  // Added rather than recomputed, so a wall clock set during the advance keeps its new offset.
  FWallMs += delta;
}

TScopedTimeSource::TScopedTimeSource(TTimeSource& source) : FPrevious(InstallTimeSource(&source)) {}

// A null FPrevious brings the system clocks back.
TScopedTimeSource::~TScopedTimeSource() { InstallTimeSource(FPrevious); }

} // namespace win32
