// The program's start-up and end around the message loop.

#include "UhrFixture.h"

#include "app/Program.h"
#include "components/OrbexShellTrayIcon.h"
#include "platform/vcl/controls/Button.h"
#include "platform/vcl/controls/Menu.h"
#include "platform/vcl/controls/Timer.h"
#include "platform/win32/kernel/testing/KernelTesting.h"
#include "platform/win32/user/testing/Win32Testing.h"
#include "timekeeping/ClockTexts.h"

#include <QTimer>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace uhr::test {
namespace {

using ProgramTest = UhrTest;

TEST_F(ProgramTest, StartUpMakesTheMainWindowUnderTheTitleUhr) {
  EXPECT_EQ(App->Title(), "Uhr");
  EXPECT_EQ(App->MainForm(), Form);
  EXPECT_EQ(frmMain, Form);
  EXPECT_EQ(Form->Owner(), App.get());
  EXPECT_FALSE(Form->Visible());
}

TEST_F(ProgramTest, SettingsChangeReadsTheUsersLocaleTextsAgain) {
  static const win32::TLocaleTable dotted = win32::TLocaleTable::WithSeparator(".");
  const win32::TScopedLocaleTable users(dotted);
  // The thread reads another locale until the settings change.
  ASSERT_TRUE(win32::SetThreadLocale(win32::LocaleIdFromName("C")));
  LoadLocaleTexts();
  ASSERT_EQ(LocaleTexts().TimeSep, ':');

  win32::SendMessageA(App->Handle(), win32::WM_WININICHANGE, 0, 0);
  EXPECT_EQ(LocaleTexts().TimeSep, '.');
  ShowWindow();
  Clock.Advance(250);
  EXPECT_EQ(Form->OrbexShellTrayIcon->TipText(), "Donnerstag 29. Februar 2024 - 23.59.58");
}

TEST_F(ProgramTest, NoTickAfterTheLoopAndNoneWhileTheWindowIsDestroyed) {
  win32::ForceTrayAvailableForTesting(true);
  // Inside the loop: hide into the notification area, tick once, "Beenden".
  QTimer::singleShot(0, [&] {
    Clock.Advance(250);
    Form->ButtonHide->Click();
    Clock.Advance(1000);
    Form->PpMnuTerminate->Click();
  });
  RunUhr(*App);
  EXPECT_TRUE(App->Terminated());
  ASSERT_EQ(win32::ShellIcons().size(), 1u);

  EXPECT_EQ(ReadingsDuring([&] { Clock.Advance(5000); }), 0);
  // A tick already waiting in the queue is not handled while the tray icon
  // dispatches the waiting messages during the window's destruction.
  win32::PostMessageA(Form->Timer->Handle(), win32::WM_TIMER, 1, 0);
  win32::ResetShellRequestCounts();
  EXPECT_EQ(ReadingsDuring([&] { App.reset(); }), 0);
  EXPECT_TRUE(win32::ShellIcons().empty());
  EXPECT_EQ(win32::ShellRequestCounts().Delete, 1);
  EXPECT_EQ(win32::ShellRequestCounts().Modify, 0);
}

TEST_F(ProgramTest, TheLoopShowsTheWindowFirst) {
  std::optional<bool> visibleInLoop;
  QTimer::singleShot(0, [&] {
    visibleInLoop = Form->Visible();
    App->Terminate();
  });
  RunUhr(*App);
  EXPECT_EQ(visibleInLoop, true);
}

// ---- The display platform ----

class XWaylandTest : public ::testing::Test {
protected:
  static constexpr const char* Names[] = {"XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "DISPLAY", "QT_QPA_PLATFORM"};

  XWaylandTest() {
    for (const char* name : Names) {
      if (const char* value = std::getenv(name)) FSaved[name] = value;
    }
  }
  ~XWaylandTest() override {
    for (const char* name : Names) {
      auto saved = FSaved.find(name);
      if (saved == FSaved.end())
        unsetenv(name);
      else
        setenv(name, saved->second.c_str(), 1);
    }
  }

  // Runs PreferXWayland in the environment given (nullptr: unset) and
  // returns the platform it leaves for Qt.
  static std::optional<std::string> PlatformFor(const char* sessionType, const char* waylandDisplay,
                                                const char* display, const char* platform) {
    const char* values[] = {sessionType, waylandDisplay, display, platform};
    for (int i = 0; i < 4; ++i) {
      if (values[i] == nullptr)
        unsetenv(Names[i]);
      else
        setenv(Names[i], values[i], 1);
    }
    PreferXWayland();
    const char* result = std::getenv("QT_QPA_PLATFORM");
    return result == nullptr ? std::nullopt : std::optional<std::string>(result);
  }

private:
  std::map<std::string, std::string> FSaved;
};

TEST_F(XWaylandTest, WaylandSessionWithAnXServerUsesIt) {
  EXPECT_EQ(PlatformFor("wayland", "wayland-0", ":0", nullptr), "xcb");
  EXPECT_EQ(PlatformFor(nullptr, "wayland-0", ":0", nullptr), "xcb");
  EXPECT_EQ(PlatformFor("wayland", nullptr, ":1", ""), "xcb");
}

TEST_F(XWaylandTest, OtherwiseTheChoiceStaysWithQtAndTheUser) {
  // An X11 session, a Wayland session without XWayland, the user's choice.
  EXPECT_EQ(PlatformFor("x11", nullptr, ":0", nullptr), std::nullopt);
  EXPECT_EQ(PlatformFor("wayland", "wayland-0", nullptr, nullptr), std::nullopt);
  EXPECT_EQ(PlatformFor("wayland", "wayland-0", "", nullptr), std::nullopt);
  EXPECT_EQ(PlatformFor("wayland", "wayland-0", ":0", "wayland"), "wayland");
  EXPECT_EQ(PlatformFor("tty", nullptr, nullptr, nullptr), std::nullopt);
}

} // namespace
} // namespace uhr::test
