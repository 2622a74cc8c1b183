// The checks before Qt starts: which display the platforms need, what is
// found missing, and the limits of the process.

#include "platform/desktop/StartupChecks.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace desktop::test {
namespace {

using TKind = TDesktopProblem::TKind;

// A machine as the checks see it: its environment, its plugins, and which
// displays answer.
struct TMachine {
  // A name missing here reads as unset, while a name mapped to "" reads as set and empty. The
  // cases use both, and both have to end in NoDisplayVariable.
  std::map<std::string, std::string> Environment;
  // An empty list stands for a machine whose plugins could not be listed. It must not be taken as
  // "no platform is known", as the case with the platform "custom" shows.
  std::vector<std::string> Plugins{"offscreen", "wayland", "xcb"};
  std::map<std::string, TDisplayAnswer> X11; // by DISPLAY; missing ones refuse
  // Full paths, matched whole. With XDG_RUNTIME_DIR "/run/user/1" and WAYLAND_DISPLAY "wayland-1"
  // the probe has to be asked for "/run/user/1/wayland-1".
  std::vector<std::string> WaylandSockets;

  // The probes hold a pointer to this machine, not a copy of it, so the machine must stay alive
  // and in place for as long as they are called. HasPlatformPlugin is not set here; the test that
  // counts the listings sets it itself.
  TStartupProbes Probes() const {
    TStartupProbes probes;
    probes.Variable = [this](const char* name) -> std::optional<std::string> {
      auto found = Environment.find(name);
      if (found == Environment.end()) return std::nullopt;
      return found->second;
    };
    probes.PlatformPlugins = [this] { return Plugins; };
    probes.ProbeX11 = [this](const std::string& display) {
      auto found = X11.find(display);
      return found == X11.end() ? TDisplayAnswer::Refused : found->second;
    };
    probes.ProbeWayland = [this](const std::string& path) {
      return std::find(WaylandSockets.begin(), WaylandSockets.end(), path) != WaylandSockets.end();
    };
    return probes;
  }
};

// The fields are filled by position, so the parameters have to keep the order of TMachine's
// members. The default plugins repeat that struct's own list, since a value given here replaces
// it.
TMachine Machine(std::map<std::string, std::string> environment,
                 std::vector<std::string> plugins = {"offscreen", "wayland", "xcb"},
                 std::map<std::string, TDisplayAnswer> x11 = {}, std::vector<std::string> waylandSockets = {}) {
  return TMachine{std::move(environment), std::move(plugins), std::move(x11), std::move(waylandSockets)};
}

TEST(StartupCheckTest, EachMissingDisplayIsNamedInOneLine) {
  struct TCase {
    const char* Name;
    TMachine Machine;
    // No value means that the start may go on.
    std::optional<TDesktopProblem> Problem;
  };
  // Only ":0" answers. Any other display missing from the map counts as refused by ProbeX11, which
  // is how ":97" becomes DisplayUnreachable without an entry of its own.
  const std::map<std::string, TDisplayAnswer> answering{{":0", TDisplayAnswer::Answers}};
  // Platforms of a list are tried in turn, and one that can start is enough. With "wayland;xcb",
  // no WAYLAND_DISPLAY and no DISPLAY, both fail: the socket name falls back to "wayland-0", and
  // the problem told is Wayland's, not the missing DISPLAY of xcb.
  const TCase cases[] = {
      {"an X display that answers", Machine({{"DISPLAY", ":0"}}, {"xcb"}, answering), std::nullopt},
      {"DISPLAY unset", Machine({}), TDesktopProblem{TKind::NoDisplayVariable}},
      {"DISPLAY empty", Machine({{"DISPLAY", ""}}), TDesktopProblem{TKind::NoDisplayVariable}},
      {"DISPLAY leads nowhere", Machine({{"DISPLAY", ":97"}}), TDesktopProblem{TKind::DisplayUnreachable, ":97"}},
      {"a display that never answers", Machine({{"DISPLAY", "far:0"}}, {"xcb"}, {{"far:0", TDisplayAnswer::Silent}}),
       TDesktopProblem{TKind::DisplaySilent, "far:0"}},
      {"an unknown platform", Machine({{"QT_QPA_PLATFORM", "foo"}, {"DISPLAY", ":0"}}, {"xcb", "offscreen"}, answering),
       TDesktopProblem{TKind::UnknownPlatform, "foo", {"offscreen", "xcb"}}},
      {"the name counts without its arguments and case",
       Machine({{"QT_QPA_PLATFORM", "XCB:nomitshm"}, {"DISPLAY", ":0"}}, {"xcb"}, answering), std::nullopt},
      {"a platform without a display needs only its plugin", Machine({{"QT_QPA_PLATFORM", "offscreen"}}), std::nullopt},
      {"the second platform of a list can start",
       Machine({{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", "/run/user/1"}},
               {"wayland", "xcb"}, answering),
       std::nullopt},
      {"no platform of a list can start: the first one is named",
       Machine({{"QT_QPA_PLATFORM", "wayland;xcb"}, {"XDG_RUNTIME_DIR", "/run/user/1"}}),
       TDesktopProblem{TKind::WaylandUnreachable, "wayland-0"}},
      {"a Wayland socket that answers",
       Machine({{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", "/run/user/1"}},
               {"wayland"}, {}, {"/run/user/1/wayland-1"}),
       std::nullopt},
      {"a Wayland socket given by its path",
       Machine({{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "/tmp/w"}}, {"wayland"}, {}, {"/tmp/w"}),
       std::nullopt},
      {"Wayland without a runtime folder", Machine({{"QT_QPA_PLATFORM", "wayland"}}),
       TDesktopProblem{TKind::NoRuntimeFolder}},
      {"a Wayland session falls back to its X server",
       Machine({{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}, {"wayland", "xcb"}, answering), std::nullopt},
      {"plugins that cannot be listed leave the name to Qt", Machine({{"QT_QPA_PLATFORM", "custom"}}, {}),
       std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // c stays in the array during the call, so the machine behind the temporary probes is still
    // there when they are asked.
    EXPECT_EQ(DisplayProblem(c.Machine.Probes()), c.Problem);
  }
}

TEST(StartupCheckTest, ThePluginsAreListedOnlyWhenThePluginNamedAfterThePlatformDoesNotAnswer) {
  struct TCase {
    const char* Name;
    std::map<std::string, std::string> Environment;
    std::vector<std::string> Answering; // the keys whose own plugin file declares them
    // An exact count, so a listing too many fails as well as one too few. For "foo;bar;offscreen"
    // no plugin file answers, yet the expected count is 1: the first listing has to serve all
    // three names.
    int Listings;
    std::optional<TDesktopProblem> Problem;
  };
  const TCase cases[] = {
      {"its own file declares the platform", {{"QT_QPA_PLATFORM", "offscreen"}}, {"offscreen"}, 0, std::nullopt},
      {"a plugin of another file name",
       {{"QT_QPA_PLATFORM", "wayland-egl"}, {"WAYLAND_DISPLAY", "/tmp/w"}},
       {},
       1,
       TDesktopProblem{TKind::UnknownPlatform, "wayland-egl", {"offscreen", "xcb"}}},
      {"listed once for a list of platforms", {{"QT_QPA_PLATFORM", "foo;bar;offscreen"}}, {}, 1, std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A named local, because both the probes and the counting lambda below refer to it until
    // DisplayProblem returns.
    TMachine machine = Machine(c.Environment, {"offscreen", "xcb"});
    TStartupProbes probes = machine.Probes();
    int listings = 0;
    // Replaces the probe made by Probes() with one that gives the same list but counts how often
    // it is asked.
    probes.PlatformPlugins = [&] {
      ++listings;
      return machine.Plugins;
    };
    probes.HasPlatformPlugin = [&](const std::string& key) {
      return std::find(c.Answering.begin(), c.Answering.end(), key) != c.Answering.end();
    };
    EXPECT_EQ(DisplayProblem(probes), c.Problem);
    EXPECT_EQ(listings, c.Listings);
  }
}

TEST(StartupCheckTest, AFatalMessageOfQtIsToldByItsFirstLine) {
  // The line's closing "!" is dropped along with the second line, so the text kept is "Could not
  // find DRM device".
  EXPECT_EQ(StartupFailure("Could not find DRM device!\nsecond line"),
            (TDesktopProblem{TKind::QtFatal, "Could not find DRM device"}));
  // Qt's long message about its plugins is recognised as a kind of its own and carries no text
  // along.
  EXPECT_EQ(StartupFailure("This application failed to start because no Qt platform plugin could be "
                           "initialized. Reinstalling the application may fix this problem.\n\nAvailable "
                           "platform plugins are: xcb."),
            TDesktopProblem{TKind::NoPlatformStarts});
}

// Runs check in a child process, so that the limits it lowers stay there;
// returns the child's exit code.
int InChild(const std::function<int()>& check) {
  // A hard limit once lowered cannot be raised again without privilege, so lowering it in the test
  // process would reach the tests that follow.
  const pid_t child = fork();
  // _exit skips the exit handlers and the buffered output inherited from the test process, which
  // would otherwise run and be written twice. A failed expectation in the child would not reach
  // the parent's results, so check reports by number, which must fit in 0 to 255.
  if (child == 0) _exit(check());
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal gives -1, which no exit code can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StartupCheckTest, ASoftLimitIsRaisedWhereTheHardOneAllows) {
  EXPECT_EQ(InChild([] {
              rlimit limit{};
              getrlimit(RLIMIT_NOFILE, &limit);
              // Here the machine itself leaves too little room to raise the limit. The test still
              // fails, but with 10, apart from the 1 and 2 that point at LimitProblem.
              if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 100) return 10;
              // Only the soft limit goes down; rlim_max keeps what getrlimit read, so an ordinary
              // process may raise the soft one again.
              limit.rlim_cur = 16;
              setrlimit(RLIMIT_NOFILE, &limit);
              if (LimitProblem(RLIMIT_NOFILE, 64)) return 1;
              getrlimit(RLIMIT_NOFILE, &limit);
              // Raised to the need exactly, 64, and not up to the hard limit.
              return limit.rlim_cur == 64 ? 0 : 2;
            }),
            0);
}

TEST(StartupCheckTest, AHardLimitBelowTheNeedIsNamedWithBothFigures) {
  EXPECT_EQ(InChild([] {
              // Soft and hard limit are both 16, so a need of 64 cannot be met by raising the soft
              // one. The problem then carries what there is, 16, before what is needed, 64.
              const rlimit files{16, 16};
              setrlimit(RLIMIT_NOFILE, &files);
              if (LimitProblem(RLIMIT_NOFILE, 64) != TDesktopProblem{TKind::TooFewFiles, {}, {}, 16, 64}) return 1;
              // The limit set is 2^40 bytes and the need asked for is 2^41. The figures are this
              // large so that the child can go on working under its own limit.
              const rlimit space{1ull << 40, 1ull << 40};
              setrlimit(RLIMIT_AS, &space);
              if (LimitProblem(RLIMIT_AS, 1ull << 41) !=
                  TDesktopProblem{TKind::TooLittleMemory, {}, {}, 1ull << 40, 1ull << 41})
                return 2;
              // Enough is enough.
              return LimitProblem(RLIMIT_NOFILE, 16) ? 3 : 0;
            }),
            0);
}

} // namespace
} // namespace desktop::test
