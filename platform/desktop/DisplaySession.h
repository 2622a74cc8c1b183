#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What kind of session the program runs in and how Qt talks to its display:
// the one place that answers it, for the checks before Qt starts as for the
// trays, the menus and the windows afterwards.
namespace desktop {

// Reads one variable of the environment: its value, or nothing where it is
// unset. The checks take one, so that the tests can hand in an environment.
using TVariableReader = std::function<std::optional<std::string>(const char* name)>;
// The process's own environment.
std::optional<std::string> EnvironmentVariable(const char* name);

// The session is a Wayland one: XDG_SESSION_TYPE says "wayland" (in any
// case), or WAYLAND_DISPLAY names a compositor. The program may talk X11
// there all the same, as a client of XWayland.
bool WaylandSession(const TVariableReader& variable = EnvironmentVariable);

// The display platforms that Qt tries, in order, lower-case and without their
// arguments: those of QT_QPA_PLATFORM (a list split by ";", each name with
// its arguments after ":"), else xcb, and wayland before it where
// XDG_SESSION_TYPE is "wayland" (Qt goes by that variable alone).
std::vector<std::string> QtPlatformsToTry(const TVariableReader& variable = EnvironmentVariable);
// Whether wayland is among them.
bool QtMayTryWayland(const TVariableReader& variable = EnvironmentVariable);

// The platform that Qt is to be told where the choice is the platform's:
// xcb in a Wayland session with an X server at hand (DISPLAY set: XWayland),
// because a Wayland client cannot place its own windows and the window layer
// places them. Nothing in any other session, and nothing where the user chose
// a platform (QT_QPA_PLATFORM set and not empty).
std::optional<std::string> PreferredQtPlatform(const TVariableReader& variable = EnvironmentVariable);

// Where a Wayland client finds the compositor: WAYLAND_DISPLAY, a name in
// XDG_RUNTIME_DIR or a path, wayland-0 where it is unset or empty. Path is
// empty where a name needs the runtime folder and XDG_RUNTIME_DIR is unset or
// empty.
struct TWaylandSocket {
  std::string Name;
  std::string Path;
};
TWaylandSocket WaylandSocket(const TVariableReader& variable = EnvironmentVariable);

// A stream connection to a local (AF_UNIX) socket, non-blocking and closed
// on exec, as ConnectLocalSocket starts it. The descriptor is the caller's
// to close.
struct TLocalConnection {
  enum class TState {
    Connected,  // at once
    InProgress, // wait for the descriptor to become writable
    Refused,    // nobody listens there, or the path does not fit an address
    NoSocket,   // no descriptor to be had
  };
  TState State;
  int Fd = -1; // -1 unless Connected or InProgress
};
TLocalConnection ConnectLocalSocket(const std::string& path);

// How Qt talks to the display now, once its application object exists: by
// Wayland (natively), by X11 (also to XWayland), or neither (offscreen).
bool QtTalksWayland();
bool QtTalksX11();

} // namespace desktop
