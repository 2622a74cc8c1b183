#pragma once

// The timers of a notification area on a clock of the test's: nothing runs
// until the test advances the clock, and then every timer that falls due runs,
// in the order they fall due, with no sleeping.

#include "platform/desktop/NotificationArea.h"

#include <functional>
#include <memory>
#include <vector>

namespace desktop::test {

class TManualAreaTimers {
public:
  // What the area is made with.
  TAreaTimerMaker Maker();
  // Moves the clock on by ms, running what falls due on the way.
  void Advance(unsigned ms);
  // How many timers are set now.
  int Active() const;

private:
  struct TTimer {
    std::function<void()> Due;
    bool Set = false;
    unsigned long long At = 0; // when it falls due, if set
  };
  std::vector<std::shared_ptr<TTimer>> FTimers;
  unsigned long long FNow = 0;
};

} // namespace desktop::test
