#include "platform/win32/kernel/TimeSource.h"

#include "platform/win32/kernel/Kernel.h"
#include "platform/win32/kernel/testing/KernelSeams.h"

#include <atomic>
#include <ctime>
#include <utility>

namespace win32 {

namespace {

class TSystemTimeSource final : public TTimeSource {
public:
  SYSTEMTIME LocalTime() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    LocalTimeInZone(now.tv_sec, &local);
    SYSTEMTIME result{};
    result.wYear = static_cast<WORD>(local.tm_year + 1900);
    result.wMonth = static_cast<WORD>(local.tm_mon + 1);
    result.wDayOfWeek = static_cast<WORD>(local.tm_wday);
    result.wDay = static_cast<WORD>(local.tm_mday);
    result.wHour = static_cast<WORD>(local.tm_hour);
    result.wMinute = static_cast<WORD>(local.tm_min);
    // A leap second (60) is shown as the last second of its minute.
    result.wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
    result.wMilliseconds = static_cast<WORD>(now.tv_nsec / 1'000'000);
    return result;
  }

  std::int64_t TickMs() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
  }

  // CLOCK_BOOTTIME is CLOCK_MONOTONIC with the time of suspend added: it
  // never goes back and no setting of the wall clock moves it.
  std::int64_t SinceBootMs() override {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
  }

  // The steady clock minus the wall clock, taken between two steady readings
  // that lie close together (a thread preempted between the readings would
  // give a phase off by the time it lost), and reduced to a second. Both
  // clocks run at the same rate, NTP's slewing included, so the phase moves
  // only when the wall clock is set. Local time differs from UTC by whole
  // seconds, so UTC's seconds begin where local ones do.
  //
  // It is put a millisecond after the second begins: a timer aimed there
  // still reads the new second when its wake-up comes a hair early or the
  // phase was read a few microseconds off.
  std::int64_t SecondPhaseNs() override {
    constexpr std::int64_t NsPerSecond = 1'000'000'000;
    constexpr std::int64_t CloseNs = 20'000;
    constexpr std::int64_t AimAfterNs = 1'000'000;
    std::int64_t best = 0;
    std::int64_t bestSpread = -1;
    for (int attempt = 0; attempt < 4; ++attempt) {
      timespec before{};
      timespec wall{};
      timespec after{};
      clock_gettime(CLOCK_MONOTONIC, &before);
      clock_gettime(CLOCK_REALTIME, &wall);
      clock_gettime(CLOCK_MONOTONIC, &after);
      const std::int64_t spread = (after.tv_sec - before.tv_sec) * NsPerSecond + (after.tv_nsec - before.tv_nsec);
      // Whole seconds drop out of a phase, so only the nanoseconds count.
      const std::int64_t phase = before.tv_nsec + spread / 2 - wall.tv_nsec + AimAfterNs;
      if (bestSpread < 0 || spread < bestSpread) {
        best = phase;
        bestSpread = spread;
      }
      if (spread <= CloseNs) {
        break;
      }
    }
    return ((best % NsPerSecond) + NsPerSecond) % NsPerSecond;
  }
};

TSystemTimeSource& SystemTimeSource() {
  static TSystemTimeSource source;
  return source;
}

std::atomic<TTimeSource*> GInstalled{nullptr};

TAdvanceHook& StoredAdvanceHook() {
  static TAdvanceHook hook;
  return hook;
}

} // namespace

TTimeSource* InstallTimeSource(TTimeSource* source) { return GInstalled.exchange(source, std::memory_order_acq_rel); }

TTimeSource& CurrentTimeSource() {
  TTimeSource* installed = GInstalled.load(std::memory_order_acquire);
  return installed ? *installed : SystemTimeSource();
}

void SetAdvanceHook(TAdvanceHook hook) { StoredAdvanceHook() = std::move(hook); }

TAdvanceHook AdvanceHook() { return StoredAdvanceHook(); }

} // namespace win32
