#pragma once

#include <type_traits>
#include <utility>

namespace rtl {

// Runs an action on every way out of a scope, also when an exception leaves
// it. The action must not throw: it runs from a destructor.
//
//   const rtl::TScopeExit clearFlag([this] { FInTimer = false; });
template <typename TAction>
class TScopeExit {
public:
  explicit TScopeExit(TAction action) noexcept(std::is_nothrow_move_constructible_v<TAction>)
      : FAction(std::move(action)) {}
  ~TScopeExit() { FAction(); }

  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

private:
  TAction FAction;
};

} // namespace rtl
