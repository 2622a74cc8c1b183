#pragma once

#include <string_view>

// The process's one alarm (SIGALRM and alarm()), for the bounds of the waits
// on the desktop that nothing else can end: the start-up and Qt's farewell
// to the display. One bound at a time: arming it again replaces the bound
// before, as the process has one alarm.
namespace desktop {

// Seconds from now, unless it is disarmed or armed anew before, the process
// writes line and a line break to standard error and ends with exitCode at
// once (_exit: nothing that may hang runs any more). The line is copied now,
// cut to at most AlarmLineBytes without splitting a UTF-8 sequence, as the
// handler may not allocate.
void ArmProcessAlarm(unsigned seconds, std::string_view line, int exitCode);
// Cancels the bound and gives SIGALRM back the disposition it had before the
// first ArmProcessAlarm (inherited: its default action, which ends the
// process, unless the parent had it ignored): a stray SIGALRM afterwards does
// to the program what it does to any program that uses no alarm.
void DisarmProcessAlarm();

inline constexpr unsigned AlarmLineBytes = 511;

} // namespace desktop
