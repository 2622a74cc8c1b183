// The one answer to what kind of session the program runs in.

#include "platform/desktop/DisplaySession.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace desktop::test {
namespace {

// Checks what is concluded from environment variables about the session, Qt's platform and the
// compositor's socket, without touching the process's own environment. Each case lists its
// variables in a map, which Environment wraps in a reader that the functions under test are given.
// The reader owns its map, so it may outlive the case it was built from. A name absent from the
// map reads as nullopt and one mapped to "" as an empty string, so unset and empty can be tested
// apart. The last test reads no variables and tries socket paths directly.
TVariableReader Environment(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

// The two answers are checked separately because they can differ either way: type wayland with
// QT_QPA_PLATFORM=xcb gives true and false, a lone "xcb;wayland-egl" gives false and true.
TEST(DisplaySessionTest, AWaylandSessionIsToldByItsTypeOrByItsCompositor) {
  struct TCase {
    const char* Name;
    std::map<std::string, std::string> Variables;
    bool Wayland;
    bool QtMayTryWayland;
  };
  const TCase cases[] = {
      {"nothing set", {}, false, false},
      {"an X11 session", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, false, false},
      {"the session's type", {{"XDG_SESSION_TYPE", "wayland"}}, true, true},
      {"the type in any case", {{"XDG_SESSION_TYPE", "Wayland"}}, true, true},
      // Qt goes by the session's type alone, so a named compositor is a
      // Wayland session that Qt still meets over X11.
      {"a compositor named", {{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":0"}}, true, false},
      {"an empty name names none", {{"WAYLAND_DISPLAY", ""}}, false, false},
      {"a platform chosen", {{"XDG_SESSION_TYPE", "wayland"}, {"QT_QPA_PLATFORM", "xcb"}}, true, false},
      {"wayland anywhere in the list", {{"QT_QPA_PLATFORM", "xcb;wayland-egl"}}, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TVariableReader variables = Environment(c.Variables);
    EXPECT_EQ(WaylandSession(variables), c.Wayland);
    EXPECT_EQ(QtMayTryWayland(variables), c.QtMayTryWayland);
  }
}

// Expecting xcb takes three things at once: a Wayland session, a DISPLAY that is not empty, and no
// platform named in QT_QPA_PLATFORM.
TEST(DisplaySessionTest, QtIsToldXWaylandInAWaylandSessionWithAnXServerUnlessTheUserChose) {
  struct TCase {
    const char* Name;
    std::map<std::string, std::string> Variables;
    // Nullopt means that no platform is preferred, which differs from an empty name.
    std::optional<std::string> Platform;
  };
  const TCase cases[] = {
      {"a Wayland session with XWayland",
       {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
       "xcb"},
      {"a compositor named, with XWayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, "xcb"},
      {"an empty choice is none", {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", ""}}, "xcb"},
      {"an X11 session", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, std::nullopt},
      {"a Wayland session without XWayland",
       {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}},
       std::nullopt},
      {"an empty DISPLAY names no server",
       {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}},
       std::nullopt},
      {"the user's choice stands",
       {{"XDG_SESSION_TYPE", "wayland"},
        {"WAYLAND_DISPLAY", "wayland-0"},
        {"DISPLAY", ":0"},
        {"QT_QPA_PLATFORM", "wayland"}},
       std::nullopt},
      {"a console", {{"XDG_SESSION_TYPE", "tty"}}, std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(PreferredQtPlatform(Environment(c.Variables)), c.Platform);
  }
}

TEST(DisplaySessionTest, TheCompositorsSocketIsFoundByNameInTheRuntimeFolderOrByPath) {
  const TWaylandSocket named = WaylandSocket(Environment({{"WAYLAND_DISPLAY", "w-1"}, {"XDG_RUNTIME_DIR", "/run/u"}}));
  EXPECT_EQ(named.Name, "w-1");
  EXPECT_EQ(named.Path, "/run/u/w-1");
  // With no name set, the socket falls back to wayland-0, Wayland's usual default.
  EXPECT_EQ(WaylandSocket(Environment({{"XDG_RUNTIME_DIR", "/run/u"}})).Path, "/run/u/wayland-0");
  // An absolute path stands as it is and needs no runtime folder.
  EXPECT_EQ(WaylandSocket(Environment({{"WAYLAND_DISPLAY", "/tmp/w"}})).Path, "/tmp/w");
  // A bare name without a runtime folder cannot be placed: the name is kept, the path stays empty.
  const TWaylandSocket homeless = WaylandSocket(Environment({{"WAYLAND_DISPLAY", "w-1"}}));
  EXPECT_EQ(homeless.Name, "w-1");
  EXPECT_TRUE(homeless.Path.empty());
}

TEST(DisplaySessionTest, ALocalSocketThatNobodyListensOnOrThatCannotBeAddressedIsRefused) {
  using TState = TLocalConnection::TState;
  const TLocalConnection missing = ConnectLocalSocket("/nonexistent/wayland-0");
  EXPECT_EQ(missing.State, TState::Refused);
  EXPECT_EQ(missing.Fd, -1);
  // Longer than sun_path holds (108 bytes on Linux), so it must be refused, not cut to a different
  // path.
  EXPECT_EQ(ConnectLocalSocket(std::string(200, 'x')).State, TState::Refused);
  EXPECT_EQ(ConnectLocalSocket("").State, TState::Refused);
}

} // namespace
} // namespace desktop::test
