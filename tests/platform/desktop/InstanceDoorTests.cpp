// The door of a run: a knock of one byte is answered with what the run
// says, once; a peer that says something else, too much or nothing is
// closed unanswered, and a crowd of silent peers keeps no knock out.

#include "platform/desktop/InstanceDoor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace desktop::test {
namespace {

const std::string ProgramId = "org.example.doortest" + std::to_string(getpid());

// The door's name, as the kernel lists the abstract sockets.
std::string DoorName() {
  std::ifstream table("/proc/net/unix");
  std::string line;
  while (std::getline(table, line)) {
    const std::size_t at = line.find(" @" + ProgramId + ".");
    if (at != std::string::npos) return line.substr(at + 2);
  }
  return {};
}

// A peer's connection to the door, not blocking; -1 when none is made.
int Visit(const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Runs the loop until the door has answered or closed the connection (10
// seconds at most): the byte it answered, or nothing for a close.
std::optional<char> AnswerOf(int fd) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 10'000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    char answer = 0;
    const ssize_t got = recv(fd, &answer, 1, MSG_DONTWAIT);
    if (got == 1) return answer;
    if (got == 0) return std::nullopt;
  }
  ADD_FAILURE() << "the door neither answered nor closed";
  return std::nullopt;
}

TEST(InstanceDoorTest, AKnockIsAnsweredOnceAndEverythingElseIsClosedUnanswered) {
  int calls = 0;
  bool comes = true;
  const TInstanceDoor door(ProgramId, "test session", [&] {
    ++calls;
    return comes;
  });
  ASSERT_TRUE(door.Open());
  const std::string name = DoorName();
  ASSERT_FALSE(name.empty());

  struct TCase {
    const char* Name;
    std::string Said;
    bool Comes;
    std::optional<char> Answer;
    int Calls;
  };
  const TCase cases[] = {
      {"a knock, the run comes", std::string(1, KnockRequest), true, KnockCame, 1},
      {"a knock, the run stays", std::string(1, KnockRequest), false, KnockStayed, 1},
      {"another byte", "X", true, std::nullopt, 0},
      {"a knock and more", std::string(2, KnockRequest), true, std::nullopt, 0},
      {"a long message", std::string(4096, 'x'), true, std::nullopt, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    calls = 0;
    comes = c.Comes;
    const int fd = Visit(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, c.Said.data(), c.Said.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.Said.size()));
    EXPECT_EQ(AnswerOf(fd), c.Answer);
    EXPECT_EQ(calls, c.Calls);
    close(fd);
  }
}

TEST(InstanceDoorTest, SilentAndVanishingPeersKeepNoKnockOut) {
  int calls = 0;
  const TInstanceDoor door(ProgramId, "test session", [&] {
    ++calls;
    return true;
  });
  const std::string name = DoorName();
  ASSERT_FALSE(name.empty());
  // Peers that connect and say nothing, each taken in by the loop, more
  // than the door keeps waiting, and one that leaves at once.
  std::vector<int> silent;
  for (int i = 0; i < 12; ++i) {
    silent.push_back(Visit(name));
    ASSERT_GE(silent.back(), 0) << i;
    QCoreApplication::processEvents();
  }
  close(Visit(name));
  const int fd = Visit(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(send(fd, &KnockRequest, 1, MSG_NOSIGNAL), 1);
  EXPECT_EQ(AnswerOf(fd), KnockCame);
  EXPECT_EQ(calls, 1);
  close(fd);
  for (const int each : silent) close(each);
}

TEST(InstanceDoorTest, WithoutASessionThereIsNoDoorAndNoOneToCall) {
  const TInstanceDoor door(ProgramId, "", [] { return true; });
  EXPECT_FALSE(door.Open());
  EXPECT_TRUE(DoorName().empty());
  EXPECT_FALSE(CallOtherInstances(ProgramId, "", 1000));
}

} // namespace
} // namespace desktop::test
