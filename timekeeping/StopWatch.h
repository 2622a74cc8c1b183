#pragma once

#include "timekeeping/ClockTime.h"

#include <string>

// The model of one stopwatch: two stored clock readings and a running flag.
// The elapsed time is never counted; it is worked out afresh from the
// readings, and while running from a new reading, each time it is shown.
// Every reading is a call of ReadClock of its own, in the order given, so
// the two readings of one operation may differ. A failing reading
// (rtl::EConvertError) leaves the fields set before it with their new values.
struct TStopWatch {
  TClockTime StartTime; // the reading of the last Start or Reset, or of creation
  TClockTime StopTime;  // the reading of the last Stopp, Start or Reset, or of creation
  bool Running;         // true while the stopwatch counts
};

// Running := false; StartTime := a reading; StopTime := a second reading.
void InitStopWatch(TStopWatch& stopWatch);

// Running := true; StartTime := a reading; StopTime := a second reading.
void StartStopWatch(TStopWatch& stopWatch);

// StopTime := a reading; Running := false. StartTime stays.
void StopStopWatch(TStopWatch& stopWatch);

// StartTime := a reading; StopTime := a second reading. Running stays.
void ResetStopWatch(TStopWatch& stopWatch);

// The elapsed time through ElapsedPattern ("hh:nn:ss.zzz"): a new reading
// minus StartTime while running, StopTime minus StartTime while stopped. A
// negative time shows its magnitude, a time of a day or more its remainder
// after whole days. The stopwatch is not changed.
std::string StopWatchText(const TStopWatch& stopWatch);
