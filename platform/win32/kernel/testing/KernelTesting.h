#pragma once

// What the tests of the kernel part use to set up the locale texts and the
// clock. It is built into the library win32_kernel_testing, which the tests
// link and the program does not.

#include "platform/win32/kernel/Kernel.h"
#include "platform/win32/kernel/TimeSource.h"
#include "platform/win32/kernel/testing/KernelSeams.h"

#include <cstdint>

namespace win32 {

// Installs table (not owned; it must outlive its installation) as the user's
// default locale and makes it the calling thread's locale; nullptr puts the
// system's locales back. Returns the table installed before.
const TLocaleTable* InstallLocaleTableForTesting(const TLocaleTable* table);

// Installs a locale table for the life of a scope, then puts back the one
// that was in force.
class TScopedLocaleTable {
public:
  explicit TScopedLocaleTable(const TLocaleTable& table);
  ~TScopedLocaleTable();
  TScopedLocaleTable(const TScopedLocaleTable&) = delete;
  TScopedLocaleTable& operator=(const TScopedLocaleTable&) = delete;

private:
  const TLocaleTable* FPrevious;
};

// A clock for tests. Its wall clock starts at the given local time, its
// steady count and its count since boot at 0. Advance moves all three on
// together; SetLocalTime sets the wall clock alone, as a user or a
// summer-time change does; Suspend moves the wall clock and the count since
// boot, not the steady count, as a suspended machine's sleep does.
class TManualTimeSource final : public TTimeSource {
public:
  TManualTimeSource(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0,
                    WORD millisecond = 0);

  SYSTEMTIME LocalTime() override;
  std::int64_t TickMs() override { return FTick; }
  std::int64_t SinceBootMs() override { return FTick + FSuspendedMs; }
  // Exact: at that phase the wall clock stands on a whole second.
  std::int64_t SecondPhaseNs() override;
  bool IsManual() const override { return true; }

  // Sets the wall clock; the steady count stays. Any year from 1 to 32767.
  void SetLocalTime(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0,
                    WORD millisecond = 0);
  // Moves the wall clock by ms (negative: back); the steady count stays.
  void ShiftLocalTime(std::int64_t ms);

  // Moves the wall clock and the count since boot on by ms >= 0; no timer
  // fires and the steady count stays.
  void Suspend(std::int64_t ms);

  // Moves the clocks on by ms >= 0. When the platform's timers have
  // installed their advance hook (SetAdvanceHook), every timer that falls due
  // on the way fires in the order of its due time, with the clocks standing
  // at that due time. Without a hook it is StepTo.
  void Advance(std::int64_t ms);

  // Moves the clocks to the steady count tick (not backwards) and fires nothing.
  void StepTo(std::int64_t tick);

private:
  std::int64_t FWallMs; // local wall-clock milliseconds since 0001-01-01 00:00
  std::int64_t FTick = 0;
  std::int64_t FSuspendedMs = 0; // the count since boot is ahead of the steady count by this
};

// Installs a time source for the life of a scope, then puts back the one
// that was in force.
class TScopedTimeSource {
public:
  explicit TScopedTimeSource(TTimeSource& source);
  ~TScopedTimeSource();
  TScopedTimeSource(const TScopedTimeSource&) = delete;
  TScopedTimeSource& operator=(const TScopedTimeSource&) = delete;

private:
  TTimeSource* FPrevious;
};

} // namespace win32
