#pragma once

#include "timekeeping/ClockTime.h"

#include <string>

// The model of one stopwatch: two stored clock readings and a running flag.
// The elapsed time is never counted; it is worked out afresh from the
// readings, and while running from a new reading, each time it is shown.
// The readings are of the clock of elapsed time (ReadElapsedClock), which
// only moves forward and counts a suspended machine's sleep, as a stopwatch
// on a desk would: setting the wall clock, summer time and the time zone do
// not change what a stopwatch shows. Every reading is a call of its own, in
// the order given, so the two readings of one operation may differ.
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
// time of a day or more shows its remainder after whole days. The stopwatch
// is not changed.
std::string StopWatchText(const TStopWatch& stopWatch);
