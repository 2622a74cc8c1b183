// The process's one alarm: while armed, SIGALRM ends the process with the
// bound's exit code and line; disarmed, SIGALRM does what it did before the
// bound was armed, so that a stray one after the start-up does not end the
// program as a start-up that hung.

#include "platform/desktop/ProcessAlarm.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

namespace desktop::test {
namespace {

struct TEnd {
  int Status = 0;
  std::string Said; // on standard error
};

// Runs steps in a child, then raises SIGALRM there; the child ends with 0
// when it outlives the signal. Gives up on a child that still runs after 20
// seconds.
TEnd RaiseAlarmAfter(const std::function<void()>& steps) {
  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[0]);
    steps();
    raise(SIGALRM);
    _exit(0);
  }
  close(pipeFds[1]);
  TEnd end;
  char buffer[256];
  pollfd readable{pipeFds[0], POLLIN, 0};
  bool ended = false;
  while (!ended && poll(&readable, 1, 20'000) > 0) {
    const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got > 0) end.Said.append(buffer, static_cast<size_t>(got));
    ended = got <= 0;
  }
  close(pipeFds[0]);
  if (!ended) kill(child, SIGKILL);
  waitpid(child, &end.Status, 0);
  return end;
}

constexpr const char* Line = "uhr: Der Start kommt nicht voran und wird abgebrochen.";

TEST(ProcessAlarmTest, ArmedTheAlarmEndsWithItsCodeAndLine) {
  const TEnd end = RaiseAlarmAfter([] { ArmProcessAlarm(60, Line, 1); });
  ASSERT_TRUE(WIFEXITED(end.Status)) << end.Status;
  EXPECT_EQ(WEXITSTATUS(end.Status), 1);
  EXPECT_EQ(end.Said, std::string(Line) + "\n");
}

TEST(ProcessAlarmTest, DisarmedSigalrmDoesWhatItDidBeforeTheAlarmWasArmed) {
  struct TCase {
    const char* Name;
    std::function<void()> Steps;
    bool Survives;
  };
  const TCase cases[] = {
      {"default, armed once",
       [] {
         ArmProcessAlarm(60, Line, 1);
         DisarmProcessAlarm();
       },
       false},
      {"default, armed twice",
       [] {
         ArmProcessAlarm(60, Line, 1);
         ArmProcessAlarm(60, "uhr: zweimal", 3);
         DisarmProcessAlarm();
       },
       false},
      {"ignored by the parent",
       [] {
         std::signal(SIGALRM, SIG_IGN);
         ArmProcessAlarm(60, Line, 1);
         DisarmProcessAlarm();
       },
       true},
      {"disarmed, then armed and disarmed again",
       [] {
         ArmProcessAlarm(60, Line, 1);
         DisarmProcessAlarm();
         ArmProcessAlarm(60, Line, 1);
         DisarmProcessAlarm();
       },
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TEnd end = RaiseAlarmAfter(c.Steps);
    EXPECT_EQ(end.Said, "");
    if (c.Survives) {
      EXPECT_TRUE(WIFEXITED(end.Status) && WEXITSTATUS(end.Status) == 0) << end.Status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(end.Status) && WTERMSIG(end.Status) == SIGALRM) << end.Status;
    }
  }
}

} // namespace
} // namespace desktop::test
