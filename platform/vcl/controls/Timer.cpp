/*
 * Turns the messages of a window timer into OnTimer calls. The constructor ties a utility window
 * to WndProc, and the three setters store their value and then go through UpdateTimer, the one
 * place that starts the platform timer. A WM_TIMER message runs from WndProc through the virtual
 * Timer to the handler. Layout properties take the same setters, so loading a layout starts or
 * stops the timer just as code does.
 */
#include "platform/vcl/controls/Timer.h"

#include "platform/vcl/layout/ClassRegistry.h"
#include "platform/vcl/layout/LayoutReader.h"
#include "platform/vcl/layout/PropertyTable.h"
#include "platform/vcl/runtime/EventExceptions.h"
#include "platform/win32/user/User.h"

namespace vcl {

namespace {
constexpr win32::UINT_PTR TimerId = 1;
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  FObjectInstance = win32::MakeObjectInstance([this](win32::TMessage& message) { WndProc(message); });
  FWindowHandle = win32::CreateWindowRecord("TPUtilWindow", "", FObjectInstance);
}

// The window goes before the object instance, since the instance is the window's procedure and
// must outlive it.
TTimer::~TTimer() {
  FEnabled = false;
  win32::KillTimer(FWindowHandle, TimerId);
  win32::DestroyWindow(FWindowHandle);
  win32::FreeObjectInstance(FObjectInstance);
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == FEnabled) {
    return;
  }
  FEnabled = enabled;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned interval) {
  if (interval == FInterval) {
    return;
  }
  FInterval = interval;
  UpdateTimer();
}

// Unlike the other setters this one has no test for an unchanged value: assigning the same handler
// again restarts the period, and an empty one stops the timer.
void TTimer::SetOnTimer(TNotifyEvent handler) {
  FOnTimer = std::move(handler);
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  // The kill comes first and without a condition, so a zero interval, a false Enabled or an empty
  // handler leaves no timer running.
  win32::KillTimer(FWindowHandle, TimerId);
  if (FInterval != 0 && FEnabled && FOnTimer) {
    if (win32::SetTimer(FWindowHandle, TimerId, FInterval) == 0) {
      throw rtl::EOutOfResources("Nicht genügend Timer verfügbar");
    }
  }
}

void TTimer::WndProc(win32::TMessage& message) {
  if (message.Msg == win32::WM_TIMER) {
    // The exception is caught here so that it does not unwind through the window procedure into
    // the message loop.
    try {
      Timer();
    } catch (...) {
      HandleEventException(this);
    }
    return;
  }
  message.Result = win32::DefWindowProcA(FWindowHandle, message.Msg, message.WParam, message.LParam);
}

void TTimer::Timer() {
  // A form that is being destroyed gets no ticks: its handlers may use parts
  // of it that are gone already.
  if (ComponentState().Contains(csDestroying)) {
    return;
  }
  if (Owner() != nullptr && Owner()->ComponentState().Contains(csDestroying)) {
    return;
  }
  if (FOnTimer) {
    FOnTimer(this);
  }
}

bool TTimer::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
  static const TPropertyRow<TTimer> properties[] = {
      {"Enabled", [](TTimer& timer, const TPropertyInput& input) { timer.SetEnabled(input.Value.AsBoolean()); }},
      {"Interval",
       [](TTimer& timer, const TPropertyInput& input) {
         std::int32_t interval = input.Value.AsInteger();
         // The test must precede the cast: -1 would turn into an interval of 4294967295
         // milliseconds. Zero passes and keeps the timer stopped.
         if (interval < 0) {
           input.Value.Invalid(input.Name);
         }
         timer.SetInterval(static_cast<unsigned>(interval));
       }},
      {"OnTimer",
       [](TTimer& timer, const TPropertyInput& input) {
         timer.SetOnTimer(input.Reader.Handler<TNotifyEvent>(input.Value));
       }},
  };
  return ReadProperties(*this, properties, name, value, reader) || TComponent::ReadProperty(name, value, reader);
}

void RegisterTimerComponents() { RegisterComponentClass<TTimer>("TTimer"); }

} // namespace vcl
