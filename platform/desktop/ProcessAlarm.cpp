#include "platform/desktop/ProcessAlarm.h"

#include "platform/rtl/Utf8.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace desktop {

namespace {

// Read by the signal handler only: the line with its line break.
char AlarmLine[AlarmLineBytes + 1];
volatile sig_atomic_t AlarmLineLength = 0;
volatile sig_atomic_t AlarmExitCode = 0;

// SIGALRM's disposition before the bound was first armed.
struct sigaction PreviousAction{};
bool Armed = false;

void AlarmRings(int) {
  // Straight to the descriptor: nothing may be left in a buffer at _exit.
  ssize_t ignored = write(STDERR_FILENO, AlarmLine, static_cast<std::size_t>(AlarmLineLength));
  (void)ignored;
  _exit(AlarmExitCode);
}

} // namespace

void ArmProcessAlarm(unsigned seconds, std::string_view line, int exitCode) {
  alarm(0);
  const std::string_view kept = rtl::Utf8CutBytes(line, AlarmLineBytes);
  std::memcpy(AlarmLine, kept.data(), kept.size());
  AlarmLine[kept.size()] = '\n';
  AlarmLineLength = static_cast<sig_atomic_t>(kept.size() + 1);
  AlarmExitCode = exitCode;
  struct sigaction action{};
  action.sa_handler = AlarmRings;
  sigemptyset(&action.sa_mask);
  // Armed anew, the bound keeps the disposition of before the first arming.
  sigaction(SIGALRM, &action, Armed ? nullptr : &PreviousAction);
  Armed = true;
  alarm(seconds);
}

void DisarmProcessAlarm() {
  alarm(0);
  if (Armed) {
    sigaction(SIGALRM, &PreviousAction, nullptr);
    Armed = false;
  }
}

} // namespace desktop
