#include "platform/desktop/DesktopSetup.h"
#include "platform/desktop/DisplaySession.h"
#include "platform/desktop/ProcessAlarm.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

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
  if (body.size() < 8) {
    return std::nullopt;
  }
  const std::uint32_t length = Word(body, 4); // with its closing NUL
  const std::size_t padded = (static_cast<std::size_t>(length) + 3) / 4 * 4;
  if (length == 0 || 8 + padded + 4 > body.size()) {
    return std::nullopt;
  }
  const char* text = reinterpret_cast<const char*>(body.data() + 8);
  if (text[length - 1] != '\0') {
    return std::nullopt;
  }
  return std::string(text, length - 1);
}

} // namespace

std::vector<std::uint8_t> GlobalsRequest() {
  std::vector<std::uint8_t> bytes;
  // Room for the six words at once, so the vector grows once.
  bytes.reserve(6 * sizeof(std::uint32_t));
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
    if (bytes.size() - at < size) {
      break; // the rest comes with the next read
    }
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
  const TLocalConnection connection = ConnectLocalSocket(socketPath);
  if (connection.Fd < 0) {
    return {};
  }
  const int fd = connection.Fd;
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
  bool connected = connection.State == TLocalConnection::TState::Connected || ready(POLLOUT);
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
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
      continue;
    }
    if (count <= 0) {
      break;
    }
    received.insert(received.end(), chunk, chunk + count);
    TGlobalsAnswer answer = ReadGlobalsAnswer(received);
    interfaces.insert(interfaces.end(), answer.Interfaces.begin(), answer.Interfaces.end());
    if (answer.Broken) {
      break;
    }
    done = answer.Done;
    received.erase(received.begin(), received.end() - static_cast<std::ptrdiff_t>(answer.Pending));
  }
  close(fd);
  if (!done) {
    return {};
  }
  return interfaces;
}

void PrepareDesktop() {
  if (std::getenv("QT_WAYLAND_DISABLE_WINDOWDECORATION") != nullptr) {
    return;
  }
  // Only where Qt is to talk to Wayland: asked for, or its own choice.
  if (!QtMayTryWayland()) {
    return;
  }
  const std::vector<std::string> globals = WaylandGlobals(WaylandSocket().Path, WaylandAnswerLimitMs);
  if (std::find(globals.begin(), globals.end(), "zxdg_decoration_manager_v1") != globals.end()) {
    setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 0);
  }
}

void BoundDesktopFarewell(unsigned seconds, int exitCode, const std::string& line) {
  ArmProcessAlarm(seconds, line, exitCode);
}

} // namespace desktop
