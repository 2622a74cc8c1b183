// What the platform learns of the desktop and how it takes its leave: the
// compositor's globals are read from its answer, whole or in pieces, and a
// broken or missing answer gives none; a process whose farewell to the
// desktop hangs ends all the same, with the exit code it was given and its
// line.

#include "platform/desktop/DesktopSetup.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <csignal>
#include <string>

namespace desktop::test {
namespace {

// ---- The compositor's answer, as bytes ----

void Put(std::vector<std::uint8_t>& bytes, std::uint32_t word) {
  std::uint8_t raw[4];
  std::memcpy(raw, &word, sizeof raw);
  bytes.insert(bytes.end(), raw, raw + 4);
}

// A message of sender with opcode and the words of its body.
std::vector<std::uint8_t> Message(std::uint32_t sender, std::uint32_t opcode, const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> bytes;
  Put(bytes, sender);
  Put(bytes, static_cast<std::uint32_t>((8 + body.size()) << 16) | opcode);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// wl_registry.global: name, interface (a string: its length with the NUL,
// then its bytes padded to a word), version.
std::vector<std::uint8_t> Global(std::uint32_t name, const std::string& interface) {
  std::vector<std::uint8_t> body;
  Put(body, name);
  Put(body, static_cast<std::uint32_t>(interface.size() + 1));
  body.insert(body.end(), interface.begin(), interface.end());
  body.push_back(0);
  while (body.size() % 4 != 0) body.push_back(0);
  Put(body, 1);
  return Message(2, 0, body);
}

std::vector<std::uint8_t> Done() {
  std::vector<std::uint8_t> body;
  Put(body, 7);
  return Message(3, 0, body);
}

std::vector<std::uint8_t> Joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> bytes;
  for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

TEST(WaylandGlobalsTest, TheRequestAsksForTheRegistryAndASync) {
  std::vector<std::uint8_t> expected;
  for (std::uint32_t word : {1u, (12u << 16) | 1u, 2u, 1u, (12u << 16) | 0u, 3u}) Put(expected, word);
  EXPECT_EQ(GlobalsRequest(), expected);
}

struct TAnswerCase {
  const char* Name;
  std::vector<std::uint8_t> Bytes;
  std::vector<std::string> Interfaces;
  bool Done;
  bool Broken;
  std::size_t Pending;
};

class GlobalsAnswerTest : public ::testing::TestWithParam<TAnswerCase> {};

TEST_P(GlobalsAnswerTest, ReadsTheInterfacesOfWholeMessagesUpToTheSync) {
  const TGlobalsAnswer answer = ReadGlobalsAnswer(GetParam().Bytes);
  EXPECT_EQ(answer.Interfaces, GetParam().Interfaces);
  EXPECT_EQ(answer.Done, GetParam().Done);
  EXPECT_EQ(answer.Broken, GetParam().Broken);
  EXPECT_EQ(answer.Pending, GetParam().Pending);
}

const std::vector<std::uint8_t> TwoGlobalsAndDone =
    Joined({Global(1, "wl_compositor"), Global(9, "zxdg_decoration_manager_v1"), Done()});
const std::vector<std::uint8_t> FirstGlobalAndTen(TwoGlobalsAndDone.begin(),
                                                  TwoGlobalsAndDone.begin() + Global(1, "wl_compositor").size() + 10);

INSTANTIATE_TEST_SUITE_P(
    Cases, GlobalsAnswerTest,
    ::testing::Values(
        TAnswerCase{"Whole", TwoGlobalsAndDone, {"wl_compositor", "zxdg_decoration_manager_v1"}, true, false, 0},
        // A string of a length that fills its words: no padding.
        TAnswerCase{"NoPadding", Joined({Global(1, "abc"), Done()}), {"abc"}, true, false, 0},
        // Cut inside the second global: that one comes with the next read.
        TAnswerCase{"Cut", FirstGlobalAndTen, {"wl_compositor"}, false, false, 10},
        TAnswerCase{"CutInAHeader",
                    std::vector<std::uint8_t>(TwoGlobalsAndDone.begin(), TwoGlobalsAndDone.begin() + 5),
                    {},
                    false,
                    false,
                    5},
        // Whatever follows the sync is not read.
        TAnswerCase{"AfterTheSync", Joined({Done(), Global(1, "late")}), {}, true, false, 0},
        // Events of other objects (wl_display.delete_id) are passed over.
        TAnswerCase{"DeleteId", Joined({Message(1, 1, {3, 0, 0, 0}), Global(1, "a"), Done()}), {"a"}, true, false, 0},
        TAnswerCase{"Error",
                    Joined({Global(1, "a"), Message(1, 0, {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})}),
                    {"a"},
                    false,
                    true,
                    0},
        // A size below the header's own.
        TAnswerCase{"Tiny", {2, 0, 0, 0, 0, 0, 4, 0}, {}, false, true, 0},
        // A string longer than its message.
        TAnswerCase{
            "LongString", Message(2, 0, {1, 0, 0, 0, 200, 0, 0, 0, 'a', 0, 0, 0, 1, 0, 0, 0}), {}, false, true, 0},
        // A string without its closing NUL.
        TAnswerCase{
            "NoNul", Message(2, 0, {1, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 'd', 1, 0, 0, 0}), {}, false, true, 0}),
    [](const auto& info) { return info.param.Name; });

// A compositor of the test's own on a socket: answers the request with the
// given bytes, in two pieces, once it has read the whole request.
class TFakeCompositor {
public:
  explicit TFakeCompositor(std::vector<std::uint8_t> answer) {
    char folder[] = "/tmp/uhr-wayland-test.XXXXXX";
    FFolder = mkdtemp(folder);
    FPath = FFolder + "/socket";
    FListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, FPath.c_str());
    bind(FListener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    listen(FListener, 1);
    FThread = std::thread([this, answer = std::move(answer)] {
      const int client = accept(FListener, nullptr, nullptr);
      if (client < 0) return;
      std::vector<std::uint8_t> request(GlobalsRequest().size());
      std::size_t got = 0;
      for (ssize_t count;
           got < request.size() && (count = read(client, request.data() + got, request.size() - got)) > 0;)
        got += static_cast<std::size_t>(count);
      if (request == GlobalsRequest()) {
        const std::size_t half = answer.size() / 2;
        (void)!write(client, answer.data(), half);
        (void)!write(client, answer.data() + half, answer.size() - half);
      }
      close(client);
    });
  }
  ~TFakeCompositor() {
    FThread.join();
    close(FListener);
    unlink(FPath.c_str());
    rmdir(FFolder.c_str());
  }
  const std::string& Path() const { return FPath; }

private:
  std::string FFolder;
  std::string FPath;
  int FListener = -1;
  std::thread FThread;
};

TEST(WaylandGlobalsTest, ACompositorsWholeAnswerGivesItsGlobals) {
  TFakeCompositor compositor(TwoGlobalsAndDone);
  EXPECT_EQ(WaylandGlobals(compositor.Path(), 20'000),
            (std::vector<std::string>{"wl_compositor", "zxdg_decoration_manager_v1"}));
}

TEST(WaylandGlobalsTest, AnAnswerThatEndsBeforeTheSyncGivesNone) {
  TFakeCompositor compositor(std::vector<std::uint8_t>(TwoGlobalsAndDone.begin(), TwoGlobalsAndDone.end() - 4));
  EXPECT_TRUE(WaylandGlobals(compositor.Path(), 20'000).empty());
}

TEST(WaylandGlobalsTest, NoCompositorGivesNone) {
  EXPECT_TRUE(WaylandGlobals("/nonexistent/uhr-wayland-0", 20'000).empty());
  EXPECT_TRUE(WaylandGlobals("", 20'000).empty());
}

// ---- The farewell ----

TEST(DesktopFarewellTest, AHangingFarewellEndsWithTheGivenCodeAndSaysWhy) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[0]);
    BoundDesktopFarewell(1, 3, "uhr: Die Anzeige gibt Uhr nicht frei; Uhr endet ohne sie.");
    // A farewell that never ends.
    for (;;) pause();
  }
  close(pipeFds[1]);
  // What the child says, until it ends; should the bound not work, the test
  // gives up on it after 20 seconds instead of hanging too.
  std::string said;
  char buffer[256];
  pollfd readable{pipeFds[0], POLLIN, 0};
  bool ended = false;
  while (!ended && poll(&readable, 1, 20'000) > 0) {
    const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got > 0) said.append(buffer, static_cast<size_t>(got));
    ended = got <= 0;
  }
  close(pipeFds[0]);
  if (!ended) kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(ended) << "the child still ran after 20 seconds";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(said, "uhr: Die Anzeige gibt Uhr nicht frei; Uhr endet ohne sie.\n");
}

} // namespace
} // namespace desktop::test
