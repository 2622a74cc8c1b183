#pragma once

#include "platform/win32/kernel/Types.h"

#include <cstdint>
#include <functional>

// Time is a seam. Wall-clock readings (GetLocalTime), the count of elapsed
// time (GetTickCount64) and timer expiry come from the installed time
// source. Production uses the system clocks; tests install a manual source
// (the testing library's TManualTimeSource) and advance it, and every timer
// that falls due on the way fires in order, with no sleeping.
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

// A source that moves only when told (IsManual) calls the hook installed
// here as it moves on, with itself, the steady count it moves to and stepTo,
// which moves its clocks to a steady count (not backwards) and fires nothing.
// The platform's timers install the hook: it steps the source to each due
// time on the way and fires the timer due there, in order. The source ends
// at the target whatever the hook did. An empty hook is none.
using TAdvanceHook = std::function<void(TTimeSource& source, std::int64_t targetTick,
                                        const std::function<void(std::int64_t tick)>& stepTo)>;
void SetAdvanceHook(TAdvanceHook hook);
// The hook installed (empty: none), as a copy, so that a hook that replaces
// itself while it runs stays alive.
TAdvanceHook AdvanceHook();

} // namespace win32
