// The local clock follows the time zone in force at each reading.
//
// glibc reads the zone once: localtime_r never looks again, and tzset looks
// again only when the TZ variable changed, or, with TZ unset, when
// /etc/localtime is another file than before. A zone file replaced under the
// same TZ value (TZ=:/path, TZ=Europe/Berlin, whose file an update of the
// zone data or the administrator replaces) stays unseen. So every reading
// compares the zone file's identity (device, inode, size, both times) with
// the one it had at the last reading, one stat call, and makes glibc read
// the zone afresh when it changed.

#include "platform/win32/kernel/Kernel.h"
#include "platform/win32/kernel/TimeSource.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

namespace win32 {

namespace {

// What tells a zone file from another one, or from itself rewritten.
struct TZoneFileStamp {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  long long ModifiedNs = 0;
  long long ChangedNs = 0;
  bool operator==(const TZoneFileStamp&) const = default;
};

// The zone file that glibc reads for the TZ value tz (nullptr: unset). An
// empty TZ means UTC and names no file; a value that names no file is a
// rule of its own ("CET-1CEST,M3.5.0,M10.5.0/3"), and its stamp says so.
std::string ZoneFileOf(const char* tz) {
  if (tz == nullptr) {
    return "/etc/localtime";
  }
  const char* name = *tz == ':' ? tz + 1 : tz;
  if (*name == '\0') {
    return {};
  }
  if (*name == '/') {
    return name;
  }
  const char* folder = std::getenv("TZDIR");
  return std::string(folder != nullptr && *folder != '\0' ? folder : "/usr/share/zoneinfo") + "/" + name;
}

TZoneFileStamp StampOf(const std::string& path) {
  struct stat status{};
  if (path.empty() || stat(path.c_str(), &status) != 0) {
    return {};
  }
  return TZoneFileStamp{.Exists = true,
                        .Device = status.st_dev,
                        .Inode = status.st_ino,
                        .Size = status.st_size,
                        .ModifiedNs = status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec,
                        .ChangedNs = status.st_ctim.tv_sec * 1'000'000'000LL + status.st_ctim.tv_nsec};
}

struct TZoneState {
  std::mutex Lock;
  bool Known = false;
  std::optional<std::string> Tz;
  TZoneFileStamp Stamp;
};

TZoneState& Zone() {
  static TZoneState state;
  return state;
}

// Makes glibc read the zone of tz again although TZ has kept its value:
// tzset reads anew only a value that differs from the last one, so TZ is
// set to another one for the moment. The variable exists, so the new value
// takes its place in the environment; nothing is added or removed there.
void ReloadZone(const char* tz) {
  if (tz == nullptr) {
    // Without TZ, glibc compares /etc/localtime with the file it read.
    tzset();
    return;
  }
  const std::string value = tz;
  setenv("TZ", "UTC0", 1);
  tzset();
  setenv("TZ", value.c_str(), 1);
  tzset();
}

} // namespace

bool LocalTimeInZone(std::time_t time, std::tm* local) {
  TZoneState& zone = Zone();
  const std::lock_guard<std::mutex> lock(zone.Lock);
  const char* tz = std::getenv("TZ");
  const std::optional<std::string> tzNow = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
  const TZoneFileStamp stamp = StampOf(ZoneFileOf(tz));
  if (!zone.Known || tzNow != zone.Tz) {
    tzset();
  } else if (stamp != zone.Stamp) {
    ReloadZone(tz);
  }
  zone.Known = true;
  zone.Tz = tzNow;
  zone.Stamp = stamp;
  return localtime_r(&time, local) != nullptr;
}

void GetLocalTime(SYSTEMTIME* time) {
  if (time != nullptr) {
    *time = CurrentTimeSource().LocalTime();
  }
}

std::uint64_t GetTickCount64() {
  const std::int64_t ms = CurrentTimeSource().SinceBootMs();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

} // namespace win32
