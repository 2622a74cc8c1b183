#pragma once

#include "platform/win32/kernel/Types.h"

#include <cstdint>
#include <functional>

// Time is a seam. Wall-clock readings (GetLocalTime), the count of elapsed
// time (GetTickCount64) and timer expiry come from the installed time
// source. Production uses the system clocks; tests install a
// TManualTimeSource and advance it, and every timer that falls due on the
// way fires in order, with no sleeping.
namespace win32 {

class TTimeSource {
public:
  virtual ~TTimeSource() = default;
  // The local wall-clock time. It jumps when the clock is set.
  virtual SYSTEMTIME LocalTime() = 0;
  // A steady count of milliseconds for timers; it never goes back.
  virtual std::int64_t TickMs() = 0;
  // The milliseconds since the system started, counting the time it was
  // suspended: the clock of elapsed time. It never goes back, and setting
  // the wall clock or changing the time zone does not move it.
  virtual std::int64_t SinceBootMs() = 0;
  // Where the wall clock's seconds begin on the steady count: the
  // nanoseconds (0 to 999'999'999) past each whole steady second at which a
  // reading of the wall clock shows a new second. It changes when the wall
  // clock is set or steps (a resume from suspend), never as time passes.
  // Timers whose period divides a second tick on this grid.
  virtual std::int64_t SecondPhaseNs() = 0;
  // True for a source that only moves when told to.
  virtual bool IsManual() const { return false; }
};

// The source in force: the installed one, or the system clocks.
TTimeSource& CurrentTimeSource();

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
  // installed their advance hook, every timer that falls due on the way fires
  // in the order of its due time, with the clocks standing at that due time.
  void Advance(std::int64_t ms);

  // Moves the clocks to the steady count tick (not backwards) and fires nothing.
  void StepTo(std::int64_t tick);

  // The hook that Advance calls with the target steady count; the timer
  // module installs it. Without a hook Advance is StepTo.
  using TAdvanceHook = std::function<void(TManualTimeSource& source, std::int64_t targetTick)>;
  static void SetAdvanceHook(TAdvanceHook hook);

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
