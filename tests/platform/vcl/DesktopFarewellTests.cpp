// The end of the toolkit is bounded: a process whose farewell to the desktop
// hangs ends all the same, with the exit code it was given and its line.

#include "platform/vcl/DesktopSetup.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace vcl::test {
namespace {

TEST(DesktopFarewellTest, AHangingFarewellEndsWithTheGivenCodeAndSaysWhy) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[0]);
    BoundDesktopFarewell(1, 3);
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
} // namespace vcl::test
