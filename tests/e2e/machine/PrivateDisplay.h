#pragma once

// Displays that a test sets up itself, unlike the desktop of tools/with-xvfb:
// an X server of a given size with RandR monitors of its own, with or
// without a window manager, which the test may also start later. Running
// the real program with its own environment and process limits, to its end.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace uhr::e2e {

struct TDisplaySetup {
  std::string Screen = "1024x768x24";
  // Arguments of xrandr --setmonitor, each "NAME GEOMETRY OUTPUTS"; a name
  // that starts with "*" makes the monitor the primary one.
  std::vector<std::string> Monitors;
  bool WindowManager = true;
};

// An Xvfb of its own (it picks a free display number) with, as set up,
// monitors and IceWM with its notification area, in a temporary folder of
// its own. DISPLAY and the rest of the environment of the test process are
// set to it, so that the helpers of UhrDesktop.h and TUhrProcess use it. The
// destructor ends exactly the processes it started and removes the folder.
class TPrivateDisplay {
public:
  explicit TPrivateDisplay(const TDisplaySetup& setup);
  ~TPrivateDisplay();
  TPrivateDisplay(const TPrivateDisplay&) = delete;
  TPrivateDisplay& operator=(const TPrivateDisplay&) = delete;

  // Whether the server (and the window manager, as set up) runs; otherwise
  // Problem says what went wrong.
  bool Ready() const { return FProblem.empty(); }
  const std::string& Problem() const { return FProblem; }
  const std::string& Folder() const { return FFolder; }

  // Starts IceWM with its notification area and waits for the tray, or
  // stops the one that runs.
  bool StartWindowManager();
  void StopWindowManager();

private:
  std::string FFolder;
  std::string FProblem;
  pid_t FServer = -1;
  pid_t FWindowManager = -1;
};

// How a run of the program ended.
struct TRunResult {
  std::optional<int> ExitCode; // nothing when it ended by a signal or was ended at the limit
  int Signal = 0;              // the signal that ended it, 0 for none
  bool EndedAtLimit = false;   // still running at the limit, so ended by the test
  std::string Errors;          // what it wrote to standard error
};

struct TRunSetup {
  std::map<std::string, std::optional<std::string>> Environment; // nothing: unset
  std::optional<unsigned long long> FileDescriptors;             // ulimit -n, soft and hard
  std::optional<unsigned long long> AddressSpaceKiB;             // ulimit -v
};

// Runs build/uhr as set up until it ends, limit at most (then it is killed).
TRunResult RunUhrToEnd(const TRunSetup& setup, std::chrono::milliseconds limit);

} // namespace uhr::e2e
