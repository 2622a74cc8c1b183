/*
 * Copies the current time source's local time out; null is ignored.
 */
#include "platform/win32/Kernel.h"
#include "platform/win32/TimeSource.h"

namespace win32 {

void GetLocalTime(SYSTEMTIME* time) {
  if (time != nullptr) *time = CurrentTimeSource().LocalTime();
}

} // namespace win32
