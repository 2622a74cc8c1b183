#pragma once

#include <cstdint>

namespace win32::detail {

// Hands out 32-bit handle ids from a counter that only moves on, so that an
// id is not given again for about four billion allocations and a stale id
// reaches nothing. It skips 0 and any id that isTaken reports as live.
class THandleCounter {
public:
  explicit THandleCounter(std::uint32_t first) : FLast(first - 1) {}

  template <class TIsTaken>
  std::uint32_t Next(TIsTaken isTaken) {
    do {
      ++FLast;
    } while (FLast == 0 || isTaken(FLast));
    return FLast;
  }

private:
  std::uint32_t FLast;
};

} // namespace win32::detail
