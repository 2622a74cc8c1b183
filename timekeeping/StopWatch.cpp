/*
 * Starting overwrites both stored readings, so the text later derived from them counts from zero
 * again instead of resuming after a stop.
 */
#include "timekeeping/StopWatch.h"

#include "timekeeping/ClockTexts.h"

void InitStopWatch(TStopWatch& stopWatch) {
  stopWatch.Running = false;
  stopWatch.StartTime = ReadElapsedClock();
  stopWatch.StopTime = ReadElapsedClock();
}

void StartStopWatch(TStopWatch& stopWatch) {
  stopWatch.Running = true;
  stopWatch.StartTime = ReadElapsedClock();
  stopWatch.StopTime = ReadElapsedClock();
}

// Running is not checked, so a second stop moves StopTime on and lengthens the shown time.
void StopStopWatch(TStopWatch& stopWatch) {
  stopWatch.StopTime = ReadElapsedClock();
  stopWatch.Running = false;
}

void ResetStopWatch(TStopWatch& stopWatch) {
  stopWatch.StartTime = ReadElapsedClock();
  stopWatch.StopTime = ReadElapsedClock();
}

std::string StopWatchText(const TStopWatch& stopWatch) {
  // While running, StopTime is stale, so a fresh reading stands in for it.
  const TClockTime elapsed =
      stopWatch.Running ? ReadElapsedClock() - stopWatch.StartTime : stopWatch.StopTime - stopWatch.StartTime;
  return FormatClockTime(ElapsedPattern, elapsed);
}
