// The Debian package as a user meets it: what it holds and declares, and
// the program it installs, started from its installed place on a desktop
// (the test runs in a display of its own) and ended by the user's Alt+F4.
//
// The package is installed with dpkg into a scratch root with a database of
// its own, so the machine's own packages are never touched; the libraries
// the program needs are the machine's, which the scratch root does not list
// (hence --force-depends).

#include <gtest/gtest.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto WaitLimit = 20s;

// Quotes text for the shell.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a command line to its end; its standard output, and its exit code.
std::string Shell(const std::string& commandLine, int* exitCode = nullptr) {
  std::string output;
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  const int status = pclose(pipe);
  if (exitCode != nullptr) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

// Polls condition until it holds or the limit has passed.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = WaitLimit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

fs::path PackageFile() {
  for (const auto& entry : fs::directory_iterator(UHR_PACKAGE_DIR)) {
    if (entry.path().extension() == ".deb") return entry.path();
  }
  return {};
}

std::string Field(const fs::path& deb, const std::string& name) {
  std::string value = Shell("dpkg-deb -f " + Quoted(deb.string()) + " " + name);
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
  return value;
}

// A scratch root with an empty package database; removed with everything in it.
class TScratchRoot {
public:
  TScratchRoot() {
    char pattern[] = "/tmp/uhr-root.XXXXXX";
    FPath = mkdtemp(pattern);
    fs::create_directories(FPath / "var/lib/dpkg/info");
    fs::create_directories(FPath / "var/lib/dpkg/updates");
    std::ofstream(FPath / "var/lib/dpkg/status");
  }
  ~TScratchRoot() { fs::remove_all(FPath); }
  const fs::path& Path() const { return FPath; }
  // dpkg with this root; its exit code.
  int Dpkg(const std::string& arguments) const {
    int code = -1;
    Shell("dpkg --root=" + Quoted(FPath.string()) + " --force-not-root " + arguments + " >/dev/null 2>&1", &code);
    return code;
  }

private:
  fs::path FPath;
};

class PackageTest : public ::testing::Test {
protected:
  void SetUp() override {
    Deb = PackageFile();
    ASSERT_FALSE(Deb.empty()) << "no package in " << UHR_PACKAGE_DIR;
  }
  fs::path Deb;
};

TEST_F(PackageTest, DeclaresItselfAndDependsOnTheLibrariesTheProgramLinks) {
  EXPECT_EQ(Field(Deb, "Package"), "uhr");
  EXPECT_EQ(Field(Deb, "Version"), UHR_PACKAGE_VERSION);
  EXPECT_EQ(Field(Deb, "Architecture") + "\n", Shell("dpkg --print-architecture"));
  const std::string depends = Field(Deb, "Depends");
  EXPECT_NE(depends.find("libqt6widgets6"), std::string::npos) << depends;
  EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
  EXPECT_FALSE(Field(Deb, "Maintainer").empty());
  EXPECT_FALSE(Field(Deb, "Description").empty());
}

TEST_F(PackageTest, InstallsTheProgramTheDesktopEntryAndTheIconAndRemovesThemAgain) {
  TScratchRoot root;
  ASSERT_EQ(root.Dpkg("--force-depends -i " + Quoted(Deb.string())), 0);
  const fs::path program = root.Path() / "usr/bin/uhr";
  const fs::path entry = root.Path() / "usr/share/applications/uhr.desktop";
  const fs::path icon = root.Path() / "usr/share/icons/hicolor/32x32/apps/uhr.png";
  ASSERT_TRUE(fs::is_regular_file(program));
  EXPECT_NE(fs::status(program).permissions() & fs::perms::others_exec, fs::perms::none);
  ASSERT_TRUE(fs::is_regular_file(entry));
  ASSERT_TRUE(fs::is_regular_file(icon));

  // The entry is valid, starts the installed program by its name and names
  // the installed icon.
  int valid = -1;
  const std::string complaints = Shell("desktop-file-validate " + Quoted(entry.string()) + " 2>&1", &valid);
  EXPECT_EQ(valid, 0) << complaints;
  std::ifstream in(entry);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\nExec=uhr\n"), std::string::npos);
  EXPECT_NE(text.str().find("\nIcon=uhr\n"), std::string::npos);
  EXPECT_EQ(Shell("file -b --mime-type " + Quoted(icon.string())), "image/png\n");

  ASSERT_EQ(root.Dpkg("-r uhr"), 0);
  EXPECT_FALSE(fs::exists(program));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(fs::exists(icon));
}

TEST_F(PackageTest, InstalledProgramShowsItsWindowAndEndsWithAltF4) {
  TScratchRoot root;
  ASSERT_EQ(root.Dpkg("--force-depends -i " + Quoted(Deb.string())), 0);
  const std::string program = (root.Path() / "usr/bin/uhr").string();

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::optional<int> exitCode;
  auto reap = [&](bool wait) {
    int status = 0;
    if (!exitCode && waitpid(pid, &status, wait ? 0 : WNOHANG) == pid)
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitCode.has_value();
  };

  std::string window;
  const bool shown = WaitFor([&] {
    if (reap(false)) return true;
    window = Shell("xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name '^Uhr$' 2>/dev/null");
    return !window.empty();
  });
  EXPECT_TRUE(shown && !exitCode) << "the installed program showed no window";
  if (!window.empty()) {
    window = window.substr(0, window.find('\n'));
    Shell("xdotool windowactivate --sync " + window + " >/dev/null 2>&1");
    Shell("xdotool key --clearmodifiers alt+F4");
    EXPECT_TRUE(WaitFor([&] { return reap(false); })) << "Alt+F4 did not end the program";
  }
  if (!exitCode) {
    kill(pid, SIGKILL);
    reap(true);
  } else {
    EXPECT_EQ(*exitCode, 0);
  }
}

} // namespace
