/*
 * Gives a test a throwaway X display and runs the program under chosen limits. The constructor
 * works in a fixed order: folder, Xvfb, environment, monitors, then the window manager. Each step
 * needs the ones before it, and a failed step leaves its reason in FProblem instead of throwing,
 * so the destructor still cleans up. The environment is set in the test process itself, so
 * children started later inherit it. RunUhrToEnd stands apart: it changes environment and limits
 * only in its forked child.
 */
#include "PrivateDisplay.h"

#include "UhrDesktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace uhr::e2e {

namespace {

// Starts program with arguments; standard output and error go to logPath.
pid_t Start(const std::vector<std::string>& arguments, const std::string& logPath, int keepFd = -1) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    // The pipe is close-on-exec, so clearing the flag here, in the child, lets this one program
    // inherit the descriptor.
    if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
    execvp(argv[0], argv.data());
    // Reached only when exec failed; _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  return child;
}

// The guard matters because kill with -1 would signal every process it may reach. Resetting pid to
// -1 makes a repeated call harmless. SIGTERM gets about 100 x 20 ms = 2 s before SIGKILL.
void End(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // A bounded wait, then the hard way.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

bool TrayShown() { return RunCommand("xwininfo -root -tree").find("\"SystemTray\"") != std::string::npos; }

} // namespace

TPrivateDisplay::TPrivateDisplay(const TDisplaySetup& setup) {
  char pattern[] = "/tmp/uhr-display.XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    FProblem = "no temporary folder";
    return;
  }
  FFolder = pattern;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    FProblem = "no pipe";
    return;
  }
  // -noreset: the monitors stay when the last client leaves.
  FServer = Start(
      {"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", setup.Screen, "-nolisten", "tcp", "-noreset"},
      FFolder + "/xvfb.log", pipeFds[1]);
  // With the parent's write end closed, a server that dies early gives end of file below instead
  // of a 30 s wait.
  close(pipeFds[1]);
  std::string number;
  pollfd ready{pipeFds[0], POLLIN, 0};
  while (poll(&ready, 1, 30000) > 0) {
    char c;
    // Xvfb writes its display number and a newline: "99\n" leaves "99", which becomes DISPLAY
    // ":99".
    if (read(pipeFds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(pipeFds[0]);
  if (number.empty()) {
    FProblem = "Xvfb did not start";
    return;
  }
  std::filesystem::create_directories(FFolder + "/home/.icewm");
  std::filesystem::create_directories(FFolder + "/runtime");
  std::filesystem::permissions(FFolder + "/runtime", std::filesystem::perms::owner_all);
  setenv("DISPLAY", (":" + number).c_str(), 1);
  setenv("HOME", (FFolder + "/home").c_str(), 1);
  setenv("ICEWM_PRIVCFG", (FFolder + "/home/.icewm").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (FFolder + "/home/.config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (FFolder + "/runtime").c_str(), 1);
  // Nothing here creates this socket, so programs cannot reach the session bus of the surrounding
  // desktop.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + FFolder + "/no-session-bus").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  for (const std::string& monitor : setup.Monitors) {
    int exitCode = 0;
    RunCommand("xrandr --setmonitor " + monitor, &exitCode);
    if (exitCode != 0) {
      FProblem = "xrandr --setmonitor " + monitor + " failed";
      return;
    }
  }
  if (setup.WindowManager && !StartWindowManager()) FProblem = "IceWM's tray did not appear";
}

TPrivateDisplay::~TPrivateDisplay() {
  // The window manager is a client of the server, so it goes first; the folder holds both logs and
  // goes last.
  StopWindowManager();
  End(FServer);
  if (!FFolder.empty()) std::filesystem::remove_all(FFolder);
}

bool TPrivateDisplay::StartWindowManager() {
  if (FWindowManager > 0) return true;
  // The temporary stream closes at the end of this statement, so the preferences are on disk
  // before IceWM starts.
  std::ofstream(FFolder + "/home/.icewm/preferences")
      << "ShowTaskBar=1\nTaskBarAutoHide=0\nTaskBarEnableSystemTray=1\n";
  FWindowManager = Start({"icewm"}, FFolder + "/icewm.log");
  return WaitFor([] { return TrayShown(); }, std::chrono::seconds(30));
}

void TPrivateDisplay::StopWindowManager() { End(FWindowManager); }

TRunResult RunUhrToEnd(const TRunSetup& setup, std::chrono::milliseconds limit) {
  TRunResult result;
  char errorsPath[] = "/tmp/uhr-errors.XXXXXX";
  // A file takes any amount of output, whereas an unread pipe could fill up and block the program.
  const int errors = mkstemp(errorsPath);
  const pid_t child = fork();
  if (child == 0) {
    dup2(errors, STDERR_FILENO);
    for (const auto& [name, value] : setup.Environment) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    if (setup.FileDescriptors) {
      const rlimit files{*setup.FileDescriptors, *setup.FileDescriptors};
      setrlimit(RLIMIT_NOFILE, &files);
    }
    if (setup.AddressSpaceKiB) {
      // The limit is in bytes: 1024 KiB become 1048576.
      const rlimit space{*setup.AddressSpaceKiB * 1024, *setup.AddressSpaceKiB * 1024};
      setrlimit(RLIMIT_AS, &space);
    }
    // No core file, whatever happens.
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    char* const argv[] = {const_cast<char*>(UHR_EXECUTABLE), nullptr};
    execve(UHR_EXECUTABLE, argv, environ);
    _exit(127);
  }
  int status = 0;
  // waitpid gives 0 while the child runs and its pid once it has ended, which also reaps it and
  // fills status.
  const bool ended = WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, limit);
  if (!ended) {
    result.EndedAtLimit = true;
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  } else if (WIFEXITED(status)) {
    result.ExitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.Signal = WTERMSIG(status);
  }
  // The child shares this descriptor's file offset, which its output has moved to the end.
  lseek(errors, 0, SEEK_SET);
  char buffer[4096];
  ssize_t count;
  while ((count = read(errors, buffer, sizeof buffer)) > 0) result.Errors.append(buffer, static_cast<size_t>(count));
  close(errors);
  unlink(errorsPath);
  return result;
}

} // namespace uhr::e2e
