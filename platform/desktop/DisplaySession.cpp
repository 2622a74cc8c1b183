/*
 * Works out from environment variables which display system Qt will try and where the Wayland
 * socket lies, and opens connections to local sockets. The decisions read variables through the
 * TVariableReader they are given, so they can be made on other values than the process's own. The
 * last two functions ask the running application instead, and answer false while there is none.
 */
#include "platform/desktop/DisplaySession.h"

#include <QGuiApplication>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace desktop {

namespace {

std::string Lower(std::string text) {
  // The character goes in as unsigned because tolower is undefined for negative values other than
  // EOF.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Empty parts are kept: "a;;b" gives "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true) {
    const std::string::size_type end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) {
      return parts;
    }
    start = end + 1;
  }
}

bool IsSet(const TVariableReader& variable, const char* name) {
  const std::optional<std::string> value = variable(name);
  return value && !value->empty();
}

} // namespace

std::optional<std::string> EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

bool WaylandSession(const TVariableReader& variable) {
  const std::optional<std::string> session = variable("XDG_SESSION_TYPE");
  return (session && Lower(*session) == "wayland") || IsSet(variable, "WAYLAND_DISPLAY");
}

std::vector<std::string> QtPlatformsToTry(const TVariableReader& variable) {
  std::vector<std::string> names;
  if (const std::optional<std::string> requested = variable("QT_QPA_PLATFORM"); requested && !requested->empty()) {
    for (const std::string& entry : Split(*requested, ';')) {
      // Options after a colon are dropped: "XCB:x=1;;wayland" gives "xcb" and "wayland".
      const std::string name = Lower(entry.substr(0, entry.find(':')));
      if (!name.empty()) {
        names.push_back(name);
      }
    }
    // A value without any name in it, such as ";", counts as not set.
    if (!names.empty()) {
      return names;
    }
  }
  // Only the session type counts here; WAYLAND_DISPLAY alone, enough for WaylandSession, does not
  // add "wayland".
  const std::optional<std::string> session = variable("XDG_SESSION_TYPE");
  if (session && Lower(*session) == "wayland") {
    names.push_back("wayland");
  }
  names.push_back("xcb");
  return names;
}

std::optional<std::string> PreferredQtPlatform(const TVariableReader& variable) {
  if (WaylandSession(variable) && IsSet(variable, "DISPLAY") && !IsSet(variable, "QT_QPA_PLATFORM")) {
    return "xcb";
  }
  return std::nullopt;
}

bool QtMayTryWayland(const TVariableReader& variable) {
  const std::vector<std::string> names = QtPlatformsToTry(variable);
  // The prefix also takes in variants such as "wayland-egl".
  return std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.starts_with("wayland"); });
}

TWaylandSocket WaylandSocket(const TVariableReader& variable) {
  const std::optional<std::string> named = variable("WAYLAND_DISPLAY");
  TWaylandSocket socket;
  socket.Name = named && !named->empty() ? *named : "wayland-0";
  // An absolute name is the path itself. A relative one needs the runtime folder: "/run/user/1000"
  // and "wayland-0" give "/run/user/1000/wayland-0". Without that folder Path stays empty, which
  // ConnectLocalSocket refuses.
  if (socket.Name.front() == '/') {
    socket.Path = socket.Name;
  } else if (const std::optional<std::string> runtime = variable("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
    socket.Path = *runtime + "/" + socket.Name;
  }
  return socket;
}

TLocalConnection ConnectLocalSocket(const std::string& path) {
  using TState = TLocalConnection::TState;
  sockaddr_un address{};
  // A path as long as sun_path is refused too, as the copy below includes the closing NUL.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) {
    return {TState::Refused};
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    return {TState::NoSocket};
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return {TState::Connected, fd};
  }
  // The socket does not block, so a connection may still be under way. The caller then owns fd, as
  // it does when connected, and has to wait for it and close it.
  if (errno == EAGAIN || errno == EINPROGRESS) {
    return {TState::InProgress, fd};
  }
  close(fd);
  return {TState::Refused};
}

bool QtTalksWayland() {
  // Without an application object there is no platform to ask about, hence the check first.
  return qGuiApp != nullptr && QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool QtTalksX11() { return qGuiApp != nullptr && QGuiApplication::platformName() == QLatin1String("xcb"); }

} // namespace desktop
