#pragma once

#include <functional>
#include <string>
#include <vector>

namespace desktop {

// What keeps the desktop from serving the program, as the desktop layer
// finds it. The layer says what it found; the program words it for the user
// (TDesktopWording), as only the program knows its name and language.
struct TDesktopProblem {
  enum class TKind {
    NoDisplayVariable,  // DISPLAY is unset or empty
    DisplayUnreachable, // the X display Subject refuses the connection
    DisplaySilent,      // the X display Subject does not answer in time
    UnknownPlatform,    // no plugin for the platform Subject; Available holds those there are
    NoRuntimeFolder,    // a Wayland socket named without XDG_RUNTIME_DIR
    WaylandUnreachable, // the Wayland socket named Subject does not answer
    TooFewFiles,        // RLIMIT_NOFILE: Allowed descriptors, Needed
    TooLittleMemory,    // RLIMIT_AS: Allowed bytes of address space, Needed
    LimitTooSmall,      // another limit of the process: Allowed, Needed
    NoThread,           // Qt cannot start a thread
    NoPlatformStarts,   // Qt found no platform it can start
    QtFatal,            // a fatal message of Qt at start-up; Subject is its first line
    StartupHangs,       // the start-up did not end within its bound
    FarewellHangs,      // Qt's end of the display connection did not end within its bound
  };
  TKind Kind;
  std::string Subject{};
  std::vector<std::string> Available{};
  unsigned long long Allowed = 0;
  unsigned long long Needed = 0;

  bool operator==(const TDesktopProblem&) const = default;
};

// The program's line for a problem, without a line break.
using TDesktopWording = std::function<std::string(const TDesktopProblem&)>;

} // namespace desktop
