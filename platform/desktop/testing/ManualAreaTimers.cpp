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
      timer->At = FNow + ms;
      return true;
    };
    handle.Stop = [timer] { timer->At.reset(); };
    return handle;
  };
}

void TManualAreaTimers::Advance(unsigned ms) {
  const unsigned long long end = FNow + ms;
  for (;;) {
    // The first to fall due by the end; of two at once, the one made first.
    std::shared_ptr<TTimer> next;
    for (const std::shared_ptr<TTimer>& timer : FTimers) {
      if (timer->At && *timer->At <= end && (!next || *timer->At < *next->At)) {
        next = timer;
      }
    }
    if (!next) {
      break;
    }
    FNow = *next->At;
    next->At.reset();
    next->Due();
  }
  FNow = end;
}

int TManualAreaTimers::Active() const {
  return static_cast<int>(std::count_if(FTimers.begin(), FTimers.end(), [](const auto& timer) { return timer->At; }));
}

} // namespace desktop::test
