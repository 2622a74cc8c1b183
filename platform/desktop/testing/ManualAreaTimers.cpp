/*
 * Hands out timers that run on a counter instead of real time: Maker's handles set or clear an
 * entry in FTimers, and Advance runs the entries that fall due.
 */
#include "platform/desktop/testing/ManualAreaTimers.h"

#include <algorithm>
#include <utility>

namespace desktop::test {

TAreaTimerMaker TManualAreaTimers::Maker() {
  return [this](std::function<void()> due) {
    auto timer = std::make_shared<TTimer>();
    timer->Due = std::move(due);
    FTimers.push_back(timer);
    TAreaTimer handle;
    handle.Start = [this, timer](unsigned ms) {
      timer->Set = true;
      timer->At = FNow + ms;
      return true;
    };
    handle.Stop = [timer] { timer->Set = false; };
    return handle;
  };
}

void TManualAreaTimers::Advance(unsigned ms) {
  const unsigned long long end = FNow + ms;
  for (;;) {
    // The first to fall due by the end; of two at once, the one made first.
    std::shared_ptr<TTimer> next;
    for (const std::shared_ptr<TTimer>& timer : FTimers) {
      if (timer->Set && timer->At <= end && (!next || timer->At < next->At)) {
        next = timer;
      }
    }
    if (!next) {
      break;
    }
    // The clock stands at the due time during the callback, and the timer is already cleared, so
    // Due may start it again. A 100 ms timer that does so runs at 100 and 200 in Advance(250).
    FNow = next->At;
    next->Set = false;
    next->Due();
  }
  FNow = end;
}

int TManualAreaTimers::Active() const {
  return static_cast<int>(std::count_if(FTimers.begin(), FTimers.end(), [](const auto& timer) { return timer->Set; }));
}

} // namespace desktop::test
