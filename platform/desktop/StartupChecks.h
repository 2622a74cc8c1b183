#pragma once

#include "platform/desktop/DesktopProblem.h"
#include "platform/desktop/DisplaySession.h"
#include "platform/rtl/Exceptions.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the platform's run time checks before Qt starts: that the process may
// open enough files and map enough memory, and that the display it is to use
// is there. Qt itself would end the process with an abort (and a core dump)
// where no display can be opened, hang where a thread cannot be started, and
// abort later where a file descriptor is missing; these checks find instead
// what is missing, and the program says it in one line of its own.
namespace desktop {

// A start-up that cannot succeed: the problem found, and its message as the
// program words it.
class EStartupError : public rtl::Exception {
public:
  EStartupError(TDesktopProblem problem, std::string message)
      : rtl::Exception(std::move(message)), FProblem(std::move(problem)) {}
  const TDesktopProblem& Problem() const noexcept { return FProblem; }

private:
  TDesktopProblem FProblem;
};

// What an X display answered to a connection attempt.
enum class TDisplayAnswer { Answers, Refused, Silent };

// What the display check looks at. The defaults (StartupProbes()) read the
// environment, ask Qt's plugin folders for the platforms they hold, and
// connect to the display, each attempt bounded in time.
struct TStartupProbes {
  TVariableReader Variable;
  // The keys of the platform plugins found ("xcb", "wayland", "offscreen", ...).
  std::function<std::vector<std::string>()> PlatformPlugins;
  // Whether the plugin file named after a key (libq<key>.so, as Qt names its
  // own) declares that key: a look at one file instead of every plugin's.
  // False sends the question on to PlatformPlugins; may be empty.
  std::function<bool(const std::string& key)> HasPlatformPlugin;
  // Connects to the X display named (DISPLAY's value) and disconnects.
  std::function<TDisplayAnswer(const std::string& display)> ProbeX11;
  // Connects to the Wayland socket at path and disconnects.
  std::function<bool(const std::string& path)> ProbeWayland;
};
TStartupProbes StartupProbes();

// Why no display can be used, or nothing when one of the platforms Qt will
// try (QtPlatformsToTry) can start. A platform other than xcb and wayland
// needs only its plugin. Where the plugins cannot be listed (custom plugin
// folders hold a name the list does not know), the name is left to Qt. The
// first problem found is the one told. The plugins are listed only when the
// plugin named after a platform does not answer for it.
std::optional<TDesktopProblem> DisplayProblem(const TStartupProbes& probes);

// Why the process's limit of resource (RLIMIT_NOFILE, RLIMIT_AS) is too small
// for needed, or nothing. A soft limit below needed is
// raised to needed where the hard limit allows it; only when that is not
// possible is there a problem.
std::optional<TDesktopProblem> LimitProblem(int resource, unsigned long long needed);

// The descriptors and the address space that a run of the program needs:
// what a run through every window uses (README, "Running"), with room for
// the menu, the message boxes and the notification area.
inline constexpr unsigned long long NeededFileDescriptors = 64;
inline constexpr unsigned long long NeededAddressSpace = 160ull * 1024 * 1024;

// Every check above on the process itself; raises EStartupError with the
// first problem found, worded by wording.
void CheckStartup(const TDesktopWording& wording);

// From now on until EndStartup, a fatal message of Qt, or a thread that Qt
// cannot start (after which it would wait forever), ends the process with
// exit code 1 and one line on standard error, the problem as wording words
// it, instead of an abort. Messages of other kinds go on to the handler
// installed before.
void BeginStartup(TDesktopWording wording);
void EndStartup();

// Bounds the whole start-up: when EndStartup has not come seconds from now,
// the process ends with exit code 1 and line on standard error. For the
// waits that no check can foresee (a display that stops answering after it
// was asked, a lock that is never released).
void ArmStartupWatchdog(unsigned seconds, const std::string& line);

// The problem that a fatal message of Qt at start-up tells.
TDesktopProblem StartupFailure(const std::string& qtMessage);

} // namespace desktop
