#include "platform/desktop/InstanceDoor.h"
#include "platform/desktop/DisplaySession.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

namespace desktop {

namespace {

// FNV-1a: a display's name of any length becomes a short part of the
// socket's name (an abstract name has at most 107 bytes).
std::uint64_t Hash(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const unsigned char c : text) {
    hash = (hash ^ c) * 1099511628211ULL;
  }
  return hash;
}

// The part of the name that every door of the program in the session shares.
std::string DoorPrefix(const std::string& programId, const std::string& session) {
  char tail[64];
  std::snprintf(tail, sizeof tail, ".%u.%016llx.", static_cast<unsigned>(getuid()),
                static_cast<unsigned long long>(Hash(session)));
  return programId + tail;
}

// An abstract address: a zero byte, then the name (without a terminator).
bool AbstractAddress(const std::string& name, sockaddr_un& address, socklen_t& length) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  if (name.empty() || name.size() + 1 > sizeof address.sun_path) {
    return false;
  }
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return true;
}

bool SameUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer && peer.uid == getuid();
}

// The names of the abstract sockets that begin with prefix, as the kernel
// lists this network namespace's sockets.
std::set<std::string> AbstractNamesWith(const std::string& prefix) {
  std::set<std::string> names;
  // Read with the C library: a stream would set up the C++ library's
  // locale machinery, whose pages would stay with the process.
  std::FILE* table = std::fopen("/proc/net/unix", "re");
  if (table == nullptr) {
    return names;
  }
  const std::string marker = " @" + prefix;
  char* buffer = nullptr;
  std::size_t capacity = 0;
  ssize_t length = 0;
  while ((length = getline(&buffer, &capacity, table)) > 0) {
    std::string_view line(buffer, static_cast<std::size_t>(length));
    if (line.back() == '\n') {
      line.remove_suffix(1);
    }
    const std::size_t at = line.find(marker);
    if (at != std::string_view::npos) {
      names.emplace(line.substr(at + 2));
    }
  }
  std::free(buffer);
  std::fclose(table);
  return names;
}

} // namespace

std::string InstanceSession() {
  if (QtTalksX11()) {
    const char* display = std::getenv("DISPLAY");
    char* host = nullptr;
    int number = 0;
    if (display == nullptr || xcb_parse_display(display, &host, &number, nullptr) == 0) {
      return {};
    }
    // ":0", ":0.0" and "unix:0" are one server; its screens are one session.
    std::string session = "x11 " + std::string(host != nullptr && std::strcmp(host, "unix") != 0 ? host : "") + ":" +
                          std::to_string(number);
    std::free(host);
    return session;
  }
  if (QtTalksWayland()) {
    const std::string path = WaylandSocket().Path;
    return path.empty() ? std::string() : "wayland " + path;
  }
  return {};
}

bool CallOtherInstances(const std::string& programId, const std::string& session, int limitMs) {
  if (session.empty() || programId.empty()) {
    return false;
  }
  const std::string own = DoorPrefix(programId, session) + std::to_string(getpid());
  std::vector<pollfd> knocks;
  for (const std::string& name : AbstractNamesWith(DoorPrefix(programId, session))) {
    sockaddr_un address{};
    socklen_t length = 0;
    if (name == own || !AbstractAddress(name, address, length)) {
      continue;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      continue;
    }
    // A local connection is made or refused at once; one of another user
    // (who may have taken a name like ours) is not spoken to.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || !SameUser(fd) ||
        send(fd, &KnockRequest, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
      close(fd);
      continue;
    }
    knocks.push_back(pollfd{fd, POLLIN, 0});
  }
  bool came = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  std::size_t open = knocks.size();
  while (open > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || poll(knocks.data(), knocks.size(), static_cast<int>(left)) <= 0) {
      break;
    }
    for (pollfd& knock : knocks) {
      if (knock.fd < 0 || knock.revents == 0) {
        continue;
      }
      char answer = 0;
      if (recv(knock.fd, &answer, 1, MSG_DONTWAIT) == 1 && answer == KnockCame) {
        came = true;
      }
      close(knock.fd);
      knock.fd = -1; // poll passes over it
      --open;
    }
  }
  for (const pollfd& knock : knocks) {
    if (knock.fd >= 0) {
      close(knock.fd);
    }
  }
  return came;
}

// ---- The door ----

class TInstanceDoor::TListener {
public:
  TListener(const std::string& name, std::function<bool()> comeForward) : FComeForward(std::move(comeForward)) {
    sockaddr_un address{};
    socklen_t length = 0;
    if (!AbstractAddress(name, address, length)) {
      return;
    }
    FFd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (FFd < 0) {
      return;
    }
    if (bind(FFd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(FFd, 8) != 0) {
      close(FFd);
      FFd = -1;
      return;
    }
    FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(), [this] { Accept(); });
  }

  ~TListener() {
    for (TVisitor& visitor : FVisitors) {
      visitor.Notifier.reset();
      close(visitor.Fd);
    }
    FNotifier.reset();
    if (FFd >= 0) {
      close(FFd);
    }
  }
  TListener(const TListener&) = delete;
  TListener& operator=(const TListener&) = delete;

  bool Open() const { return FFd >= 0; }

private:
  struct TVisitor {
    int Fd = -1;
    std::unique_ptr<QSocketNotifier> Notifier;
  };
  // More visitors than this who have not yet said their word: the one that
  // waited longest is let go.
  static constexpr std::size_t MaxVisitors = 4;

  void Accept() {
    for (;;) {
      const int fd = accept4(FFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        return; // none waiting any more, or none to be had now
      }
      if (!SameUser(fd)) {
        close(fd);
        continue;
      }
      if (FVisitors.size() >= MaxVisitors) {
        Drop(FVisitors.front().Fd);
      }
      TVisitor visitor{fd, std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)};
      QObject::connect(visitor.Notifier.get(), &QSocketNotifier::activated, visitor.Notifier.get(),
                       [this, fd] { Hear(fd); });
      FVisitors.push_back(std::move(visitor));
    }
  }

  // A knock is one byte, KnockRequest, and nothing after it; anything else,
  // or the peer's end, closes the connection unanswered.
  void Hear(int fd) {
    char said[2];
    const ssize_t got = recv(fd, said, sizeof said, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
      return;
    }
    if (got == 1 && said[0] == KnockRequest) {
      // The program may run the loop while it comes forward: the visitor
      // is heard once.
      for (TVisitor& visitor : FVisitors) {
        if (visitor.Fd == fd) {
          visitor.Notifier->setEnabled(false);
        }
      }
      const char answer = FComeForward && FComeForward() ? KnockCame : KnockStayed;
      (void)send(fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    Drop(fd);
  }

  void Drop(int fd) {
    for (auto it = FVisitors.begin(); it != FVisitors.end(); ++it) {
      if (it->Fd == fd) {
        // Not within the notifier's own signal: it goes from the loop.
        it->Notifier->setEnabled(false);
        it->Notifier.release()->deleteLater();
        close(fd);
        FVisitors.erase(it);
        return;
      }
    }
  }

  std::function<bool()> FComeForward;
  int FFd = -1;
  std::unique_ptr<QSocketNotifier> FNotifier;
  std::vector<TVisitor> FVisitors;
};

TInstanceDoor::TInstanceDoor(const std::string& programId, const std::string& session,
                             std::function<bool()> comeForward) {
  if (session.empty() || programId.empty()) {
    return;
  }
  FListener =
      std::make_unique<TListener>(DoorPrefix(programId, session) + std::to_string(getpid()), std::move(comeForward));
}

TInstanceDoor::~TInstanceDoor() = default;

bool TInstanceDoor::Open() const { return FListener && FListener->Open(); }

} // namespace desktop
