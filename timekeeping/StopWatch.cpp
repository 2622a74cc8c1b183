/*
 * Times an interval by storing clock readings and formatting their difference as a time of day.
 */
#include "timekeeping/StopWatch.h"

#include "timekeeping/ClockTexts.h"

void InitStopWatch(TStopWatch& stopWatch) {
  stopWatch.Running = false;
  stopWatch.StartTime = ReadClock();
  stopWatch.StopTime = ReadClock();
}

void StartStopWatch(TStopWatch& stopWatch) {
  stopWatch.Running = true;
  // Replaces the old start, so starting again discards the time counted before.
  stopWatch.StartTime = ReadClock();
  stopWatch.StopTime = ReadClock();
}

void StopStopWatch(TStopWatch& stopWatch) {
  // Read first, so a throwing ReadClock leaves Running as it was.
  stopWatch.StopTime = ReadClock();
  stopWatch.Running = false;
}

void ResetStopWatch(TStopWatch& stopWatch) {
  stopWatch.StartTime = ReadClock();
  stopWatch.StopTime = ReadClock();
}

std::string StopWatchText(const TStopWatch& stopWatch) {
  // The difference is in days: 0.5 renders as 12:00:00.000.
  const TClockTime elapsed =
      stopWatch.Running ? ReadClock() - stopWatch.StartTime : stopWatch.StopTime - stopWatch.StartTime;
  return FormatClockTime(ElapsedPattern, elapsed);
}
