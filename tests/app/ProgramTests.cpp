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

#include <optional>
#include <string>

namespace uhr::test {
namespace {

using ProgramTest = UhrTest;

// The global frmMain, the application's main form and the fixture's Form must be one object. The
// application owns it, so destroying the application destroys the form too.
TEST_F(ProgramTest, StartUpMakesTheMainWindowUnderTheTitleUhr) {
  EXPECT_EQ(App->Title(), "Uhr");
  EXPECT_EQ(App->MainForm(), Form);
  EXPECT_EQ(frmMain, Form);
  EXPECT_EQ(Form->Owner(), App.get());
  EXPECT_FALSE(Form->Visible());
}

TEST_F(ProgramTest, SettingsChangeReadsTheUsersLocaleTextsAgain) {
  // Static, so the table outlives the scoped object that is built from it.
  static const win32::TLocaleTable dotted = win32::TLocaleTable::WithSeparator(".");
  const win32::TScopedLocaleTable users(dotted);
  // The thread reads another locale until the settings change.
  ASSERT_TRUE(win32::SetThreadLocale(win32::LocaleIdFromName("C")));
  // Loads the texts from the thread's locale and makes sure of the colon, so that the dot seen
  // later can come only from the message.
  LoadLocaleTexts();
  ASSERT_EQ(LocaleTexts().TimeSep, ':');

  // SendMessageA returns after the message has been handled, so the texts can be checked at once,
  // without running the loop.
  win32::SendMessageA(App->Handle(), win32::WM_WININICHANGE, 0, 0);
  EXPECT_EQ(LocaleTexts().TimeSep, '.');
  ShowWindow();
  // The tip takes up the new separator with a tick. A quarter of a second after 23:59:58 the
  // seconds still read 58.
  Clock.Advance(250);
  EXPECT_EQ(Form->OrbexShellTrayIcon->TipText(), "Donnerstag 29. Februar 2024 - 23.59.58");
}

TEST_F(ProgramTest, NoTickAfterTheLoopAndNoneWhileTheWindowIsDestroyed) {
  // Makes the result independent of whether the desktop running the test has a tray.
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
  // The icon outlasts the loop; taking it out is left to the window's destruction, which is
  // checked below.
  ASSERT_EQ(win32::ShellIcons().size(), 1u);

  // Five seconds would be 20 ticks at the timer's 250 milliseconds, so a timer still running could
  // not go unnoticed.
  EXPECT_EQ(ReadingsDuring([&] { Clock.Advance(5000); }), 0);
  // A tick already waiting in the queue is not handled while the tray icon
  // dispatches the waiting messages during the window's destruction.
  win32::PostMessageA(Form->Timer->Handle(), win32::WM_TIMER, 1, 0);
  // Drops the requests made inside the loop, so the counts below cover the destruction alone.
  win32::ResetShellRequestCounts();
  // Destroys the form along with the application; Form must not be used after this line.
  EXPECT_EQ(ReadingsDuring([&] { App.reset(); }), 0);
  EXPECT_TRUE(win32::ShellIcons().empty());
  EXPECT_EQ(win32::ShellRequestCounts().Delete, 1);
  EXPECT_EQ(win32::ShellRequestCounts().Modify, 0);
}

TEST_F(ProgramTest, TheLoopShowsTheWindowFirst) {
  // Stays empty if the callback never runs, and then the comparison with true fails as well.
  std::optional<bool> visibleInLoop;
  QTimer::singleShot(0, [&] {
    visibleInLoop = Form->Visible();
    // Without this the loop would not end and RunUhr would not return.
    App->Terminate();
  });
  RunUhr(*App);
  EXPECT_EQ(visibleInLoop, true);
}

} // namespace
} // namespace uhr::test
