// "Ausblenden" and "Anzeigen": the window goes into the notification area
// and comes back, the tick's interval follows, and without a notification
// area the program stays reachable.

#include "UhrFixture.h"

#include "app/UnMainLines.h"
#include "components/OrbexShellTrayIcon.h"
#include "platform/vcl/controls/Button.h"
#include "platform/vcl/controls/Label.h"
#include "platform/vcl/controls/Menu.h"
#include "platform/vcl/controls/Timer.h"
#include "platform/win32/user/testing/Win32Testing.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

namespace uhr::test {
namespace {

// Picks an item of the next popup menu that opens, as a user does with the
// keyboard. The menu runs a loop of its own, so the choice is made from
// inside it once the menu is shown.
class TMenuPicker final : public QObject {
public:
  explicit TMenuPicker(int item) : FItem(item) { QApplication::instance()->installEventFilter(this); }
  ~TMenuPicker() override { QApplication::instance()->removeEventFilter(this); }

  std::vector<std::string> Texts;
  QPoint At; // where the menu opened

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* menu = qobject_cast<QMenu*>(watched);
    if (menu != nullptr && event->type() == QEvent::Show && Texts.empty()) {
      for (QAction* action : menu->actions()) Texts.push_back(action->text().toStdString());
      At = menu->geometry().topLeft();
      QPointer<QMenu> guarded(menu);
      const int item = FItem;
      QTimer::singleShot(0, menu, [guarded, item] {
        if (guarded.isNull() || item >= guarded->actions().size()) return;
        guarded->setActiveAction(guarded->actions().at(item));
        QTest::keyClick(guarded.data(), Qt::Key_Return);
      });
    }
    return false;
  }

private:
  int FItem;
};

class TrayTest : public UhrTest {
protected:
  TrayTest() {
    win32::ForceTrayAvailableForTesting(true);
    ShowWindow();
    Clock.Advance(250); // a first tick sets the tip
  }

  std::vector<win32::TShellIcon> Icons() const { return win32::ShellIcons(); }
  // Whether the canvas rows of the date line and the time line show these
  // texts alone, on a clean background ("" for an empty line).
  bool LinesShow(const std::string& date, const std::string& time) const {
    const QImage shown = Grab();
    const int height = LineHeight();
    return SameRows(shown, Expected(TextLineLeft, DateLineTop, date), DateLineTop, height) &&
           SameRows(shown, Expected(TextLineLeft, TimeLineTop, time), TimeLineTop, height);
  }
};

TEST_F(TrayTest, AusblendenHidesTheWindowAndAddsTheIconWithTheLastTip) {
  win32::ResetShellRequestCounts();
  Form->ButtonHide->Click();
  EXPECT_FALSE(Form->Visible());
  EXPECT_FALSE(Form->Widget()->isVisible());
  const std::vector<win32::TShellIcon> icons = Icons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].hWnd, Form->Handle());
  EXPECT_EQ(icons[0].uID, 1u);
  EXPECT_EQ(icons[0].CallbackMessage, WM_TRAYICON);
  EXPECT_EQ(icons[0].Tip, "Donnerstag 29. Februar 2024 - 23:59:58");
  EXPECT_EQ(win32::ShellRequestCounts().Add, 1);
  EXPECT_EQ(Form->Timer->Interval(), 1000u);
}

TEST_F(TrayTest, FirstTipRefreshComesAsTheNextSecondBegins) {
  // The click, at 23:59:58.350, falls between two quarter-second ticks.
  Clock.Advance(100);
  Form->BtnStartTimer1->Click();
  Form->ButtonHide->Click();
  win32::ResetShellRequestCounts();
  EXPECT_EQ(ReadingsDuring([&] { Clock.Advance(649); }), 0);
  EXPECT_EQ(win32::ShellRequestCounts().Modify, 0);
  Clock.Advance(1);
  EXPECT_EQ(win32::ShellRequestCounts().Modify, 1);
  EXPECT_EQ(Icons().at(0).Tip, "Donnerstag 29. Februar 2024 - 23:59:59");
  // Then once a second; the labels go on while the window is hidden.
  Clock.Advance(1000);
  EXPECT_EQ(win32::ShellRequestCounts().Modify, 2);
  EXPECT_EQ(Icons().at(0).Tip, "Freitag 01. März 2024 - 00:00:00");
  EXPECT_EQ(Form->lbStopTime1->Caption(), "00:00:01.650");
  // A hidden tick reads the clock for the tip and the running stopwatch
  // alone: it draws no lines that nobody sees.
  EXPECT_EQ(ReadingsDuring([&] { Clock.Advance(1000); }), 2);
}

TEST_F(TrayTest, AnzeigenShowsTheWindowWithTheLinesOfThatMomentAndTicksAtTheNextQuarterSecond) {
  Form->ButtonHide->Click();
  Clock.Advance(1000);
  const std::string labelWhileHidden = Form->lbStopTime1->Caption();
  Clock.Advance(300);

  // Shown at 23:59:59.550: the date line and the time line are drawn at
  // once, before any tick.
  Form->PpMnuShow->Click();
  ProcessEvents();
  EXPECT_TRUE(Form->Visible());
  EXPECT_TRUE(Form->Widget()->isVisible());
  EXPECT_TRUE(Icons().empty());
  EXPECT_EQ(Form->Timer->Interval(), 250u);
  EXPECT_EQ(Form->lbStopTime1->Caption(), labelWhileHidden);
  EXPECT_TRUE(LinesShow("Donnerstag 29. Feb. 2024", "23:59:59"));
  // The next tick at 23:59:59.750, on the quarter seconds as before.
  EXPECT_EQ(ReadingsDuring([&] { Clock.Advance(199); }), 0);
  EXPECT_EQ(ReadingsDuring([&] { Clock.Advance(1); }), 3);
  Clock.Advance(250);
  EXPECT_TRUE(LinesShow("Freitag 01. Mär. 2024", "00:00:00"));
}

TEST_F(TrayTest, AWindowShownOnAClockBeyondTheCalendarComesBackAndTheTickReportsIt) {
  Form->ButtonHide->Click();
  Clock.Manual.SetLocalTime(10000, 1, 1);
  Form->PpMnuShow->Click();
  ProcessEvents();
  EXPECT_TRUE(Form->Widget()->isVisible());
  EXPECT_TRUE(Reports.empty());
  EXPECT_TRUE(LinesShow("", ""));
  Clock.Advance(250);
  EXPECT_EQ(Reports.size(), 1u);
}

TEST_F(TrayTest, SpaceBarRightAfterStartUpHidesTheWindow) {
  ASSERT_TRUE(Form->ButtonHide->Focused());
  QTest::keyClick(Form->ButtonHide->Widget(), Qt::Key_Space);
  EXPECT_FALSE(Form->Visible());
  EXPECT_EQ(Icons().size(), 1u);
}

TEST_F(TrayTest, RightButtonOnTheIconOpensTheMenuWhoseAnzeigenBringsTheWindowBack) {
  Form->ButtonHide->Click();
  TMenuPicker picker(0);
  win32::SimulateTrayMouseForTesting(Form->Handle(), 1, win32::WM_RBUTTONDOWN);
  ProcessEvents();
  EXPECT_EQ(picker.Texts, (std::vector<std::string>{"Anzeigen", "Beenden"}));
  EXPECT_TRUE(Form->Visible());
  EXPECT_TRUE(Icons().empty());
  EXPECT_EQ(Form->Timer->Interval(), 250u);
}

TEST_F(TrayTest, TheMenuOpensWhereTheTrayWasClicked) {
  Form->ButtonHide->Click();
  win32::SetCursorPosForTesting(win32::POINT{20, 700}); // the pointer went on elsewhere
  TMenuPicker picker(0);
  win32::SimulateTrayClickForTesting(Form->Handle(), 1, win32::WM_RBUTTONDOWN, win32::POINT{300, 200});
  ProcessEvents();
  ASSERT_EQ(picker.Texts.size(), 2u);
  EXPECT_EQ(picker.At, QPoint(300, 200));
}

TEST_F(TrayTest, ATrayThatIsGoneForGoodBringsTheWindowBackAsAnzeigenDoes) {
  Form->ButtonHide->Click();
  Clock.Advance(1000);
  win32::SimulateTrayMouseForTesting(Form->Handle(), 1, win32::NIN_TRAYLOST);
  ProcessEvents();
  EXPECT_TRUE(Form->Visible());
  EXPECT_TRUE(Form->Widget()->isVisible());
  EXPECT_TRUE(Icons().empty());
  EXPECT_EQ(Form->Timer->Interval(), 250u);
  // With the lines of the moment it came back at (23:59:59.250), not empty.
  EXPECT_TRUE(LinesShow("Donnerstag 29. Feb. 2024", "23:59:59"));
  // Hiding again uses the tray that is there then.
  Form->ButtonHide->Click();
  EXPECT_EQ(Icons().size(), 1u);
  EXPECT_FALSE(Form->Visible());
}

TEST_F(TrayTest, WithoutANotificationAreaAusblendenMinimisesToTheTaskBar) {
  win32::ForceTrayAvailableForTesting(false);
  win32::ResetShellRequestCounts();
  Form->ButtonHide->Click();
  ProcessEvents();
  EXPECT_EQ(Form->WindowState(), vcl::wsMinimized);
  EXPECT_TRUE(Icons().empty());
  EXPECT_EQ(win32::ShellRequestCounts().Add, 0);
  EXPECT_EQ(Form->Timer->Interval(), 250u);
  // The tick goes on at its usual pace.
  EXPECT_EQ(ReadingsDuring([&] { Clock.Advance(250); }), 3);
}

} // namespace
} // namespace uhr::test
