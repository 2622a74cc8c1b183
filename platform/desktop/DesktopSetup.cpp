#include "platform/desktop/DesktopSetup.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace desktop {

namespace {

// The ids of the objects in the conversation: the display is 1 by the
// protocol, the others are the client's to choose.
constexpr std::uint32_t DisplayId = 1;
constexpr std::uint32_t RegistryId = 2;
constexpr std::uint32_t CallbackId = 3;
// A message begins with the sender's id and a word of its size (high half,
// in bytes, the header included) and opcode (low half).
constexpr std::size_t HeaderBytes = 8;

void PutWord(std::vector<std::uint8_t>& bytes, std::uint32_t word) {
  std::uint8_t raw[4];
  std::memcpy(raw, &word, sizeof raw);
  bytes.insert(bytes.end(), raw, raw + sizeof raw);
}

std::uint32_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t word = 0;
  std::memcpy(&word, bytes.data() + at, sizeof word);
  return word;
}

// The interface of a wl_registry.global event's body (name, interface,
// version); nothing when the body does not hold it.
std::optional<std::string> GlobalInterface(std::span<const std::uint8_t> body) {
  if (body.size() < 8) return std::nullopt;
  const std::uint32_t length = Word(body, 4); // with its closing NUL
  const std::size_t padded = (static_cast<std::size_t>(length) + 3) / 4 * 4;
  if (length == 0 || 8 + padded + 4 > body.size()) return std::nullopt;
  const char* text = reinterpret_cast<const char*>(body.data() + 8);
  if (text[length - 1] != '\0') return std::nullopt;
  return std::string(text, length - 1);
}

// Where Qt will find the compositor: WAYLAND_DISPLAY, a name in
// XDG_RUNTIME_DIR or a path, wayland-0 by default; empty when there is none.
std::string WaylandSocketPath() {
  const char* named = std::getenv("WAYLAND_DISPLAY");
  const std::string name = named != nullptr && *named != '\0' ? named : "wayland-0";
  if (name.front() == '/') return name;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return {};
  return std::string(runtime) + "/" + name;
}

} // namespace

std::vector<std::uint8_t> GlobalsRequest() {
  std::vector<std::uint8_t> bytes;
  // wl_display.get_registry (opcode 1), then wl_display.sync (opcode 0).
  PutWord(bytes, DisplayId);
  PutWord(bytes, (12u << 16) | 1u);
  PutWord(bytes, RegistryId);
  PutWord(bytes, DisplayId);
  PutWord(bytes, (12u << 16) | 0u);
  PutWord(bytes, CallbackId);
  return bytes;
}

TGlobalsAnswer ReadGlobalsAnswer(std::span<const std::uint8_t> bytes) {
  TGlobalsAnswer answer;
  std::size_t at = 0;
  while (!answer.Done && !answer.Broken && bytes.size() - at >= HeaderBytes) {
    const std::uint32_t sender = Word(bytes, at);
    const std::uint32_t sizeAndOpcode = Word(bytes, at + 4);
    const std::size_t size = sizeAndOpcode >> 16;
    const std::uint32_t opcode = sizeAndOpcode & 0xffffu;
    if (size < HeaderBytes || size % 4 != 0) {
      answer.Broken = true;
      break;
    }
    if (bytes.size() - at < size) break; // the rest comes with the next read
    const std::span<const std::uint8_t> body = bytes.subspan(at + HeaderBytes, size - HeaderBytes);
    if (sender == RegistryId && opcode == 0) {
      if (std::optional<std::string> interface = GlobalInterface(body)) {
        answer.Interfaces.push_back(std::move(*interface));
      } else {
        answer.Broken = true;
      }
    } else if (sender == CallbackId && opcode == 0) {
      answer.Done = true;
    } else if (sender == DisplayId && opcode == 0) {
      answer.Broken = true; // wl_display.error
    }
    at += size;
  }
  answer.Pending = answer.Done || answer.Broken ? 0 : bytes.size() - at;
  return answer;
}

std::vector<std::string> WaylandGlobals(const std::string& socketPath, int limitMs) {
  sockaddr_un address{};
  if (socketPath.empty() || socketPath.size() >= sizeof(address.sun_path)) return {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return {};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  const auto remainingMs = [deadline] {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
  };
  // Waits until fd is ready for events, within the limit.
  const auto ready = [fd, &remainingMs](short events) {
    pollfd waiting{fd, events, 0};
    int result;
    do {
      result = poll(&waiting, 1, remainingMs());
    } while (result < 0 && errno == EINTR);
    return result > 0 && (waiting.revents & events) != 0;
  };

  std::vector<std::string> interfaces;
  bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (!connected && (errno == EAGAIN || errno == EINPROGRESS)) connected = ready(POLLOUT);
  const std::vector<std::uint8_t> request = GlobalsRequest();
  std::size_t sent = 0;
  while (connected && sent < request.size()) {
    const ssize_t count = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (count > 0) {
      sent += static_cast<std::size_t>(count);
    } else if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
      connected = ready(POLLOUT);
    } else {
      connected = false;
    }
  }
  std::vector<std::uint8_t> received;
  bool done = false;
  while (connected && !done && ready(POLLIN)) {
    std::uint8_t chunk[4096];
    const ssize_t count = recv(fd, chunk, sizeof chunk, 0);
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (count <= 0) break;
    received.insert(received.end(), chunk, chunk + count);
    TGlobalsAnswer answer = ReadGlobalsAnswer(received);
    interfaces.insert(interfaces.end(), answer.Interfaces.begin(), answer.Interfaces.end());
    if (answer.Broken) break;
    done = answer.Done;
    received.erase(received.begin(), received.end() - static_cast<std::ptrdiff_t>(answer.Pending));
  }
  close(fd);
  if (!done) return {};
  return interfaces;
}

void PrepareDesktop() {
  if (std::getenv("QT_WAYLAND_DISABLE_WINDOWDECORATION") != nullptr) return;
  // Only where Qt is to talk to Wayland: asked for, or its own choice.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != '\0' && !std::string_view(platform).starts_with("wayland")) return;
  const std::vector<std::string> globals = WaylandGlobals(WaylandSocketPath(), WaylandAnswerLimitMs);
  if (std::find(globals.begin(), globals.end(), "zxdg_decoration_manager_v1") != globals.end())
    setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 0);
}

namespace {

// Read by the signal handler only.
volatile sig_atomic_t FarewellExitCode = 0;

void FarewellHangs(int) {
  static const char line[] = "uhr: Die Anzeige gibt Uhr nicht frei; Uhr endet ohne sie.\n";
  // Straight to the descriptor: nothing may be left in a buffer at _exit.
  ssize_t ignored = write(STDERR_FILENO, line, sizeof line - 1);
  (void)ignored;
  _exit(FarewellExitCode);
}

} // namespace

void BoundDesktopFarewell(unsigned seconds, int exitCode) {
  FarewellExitCode = exitCode;
  struct sigaction action {};
  action.sa_handler = FarewellHangs;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  alarm(seconds);
}

} // namespace desktop
