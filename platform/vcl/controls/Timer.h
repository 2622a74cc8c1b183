#pragma once

#include "platform/vcl/Component.h"
#include "platform/win32/kernel/Types.h"

namespace vcl {

// The timer component. It owns a hidden utility window and one platform
// timer, id 1, on that window; ticks arrive as WM_TIMER through the window's
// procedure whenever a message loop runs (the main loop, a menu's, a
// message box's).
//
// Whenever Interval or Enabled is set to a value different from its current
// one, and whenever OnTimer is assigned, the timer is killed and then, when
// Interval is not 0, Enabled is true and OnTimer is assigned, started anew
// with the current interval: a change restarts the period. Setting a
// property to the value it has does nothing.
//
// An exception escaping OnTimer goes to the application's handler; the timer
// runs on. A tick whose owner is being destroyed is dropped, so no handler
// runs on a half-destroyed form.
class TTimer : public TComponent {
public:
  explicit TTimer(TComponent* owner);
  // Kills the timer and destroys the utility window.
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  // Milliseconds; 1000 at first.
  unsigned Interval() const { return FInterval; }
  void SetInterval(unsigned interval);
  const TNotifyEvent& OnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent handler);

  // When SetTimer fails, each of the three setters raises
  // rtl::EOutOfResources "Nicht genügend Timer verfügbar" after storing the
  // new value; the old timer is killed already and no tick comes until the
  // next successful start.

  // The utility window that carries the timer.
  win32::HWND Handle() const { return FWindowHandle; }

  // Enabled, Interval, OnTimer.
  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override;

protected:
  // Runs OnTimer.
  virtual void Timer();

private:
  void UpdateTimer();
  void WndProc(win32::TMessage& message);

  bool FEnabled = true;
  unsigned FInterval = 1000;
  TNotifyEvent FOnTimer;
  win32::HWND FWindowHandle = 0;
  win32::WNDPROC FObjectInstance = 0;
};

// Makes TTimer known to the layout reader (RegisterStandardClasses calls it).
void RegisterTimerComponents();

} // namespace vcl
