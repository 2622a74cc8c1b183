// The six stopwatch buttons: each changes its record, Start and Stopp move
// the focus to the other button of their stopwatch, and nothing is drawn
// until the next tick.

#include "UhrFixture.h"

#include "platform/vcl/controls/Button.h"
#include "platform/vcl/controls/Label.h"
#include "timekeeping/ClockTime.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <string>

namespace uhr::test {
namespace {

// The clock moves only through Clock.Advance, so a test can press a button, look at the record,
// and then let ticks update the labels as a separate step.
class StopWatchButtonTest : public UhrTest {
protected:
  // A hidden window gives no button the keyboard focus, so the focus checks need the window on
  // screen first.
  StopWatchButtonTest() { ShowWindow(); }

  // The cast is unchecked: the name must be that of a button of the form.
  vcl::TButton* Button(const std::string& name) { return static_cast<vcl::TButton*>(Form->FindComponent(name)); }
  const TStopWatch& StopWatch(int number) { return number == 1 ? Form->StopWatch1() : Form->StopWatch2(); }

  void ClickWithMouse(vcl::TButton* button) {
    QTest::mouseClick(button->Widget(), Qt::LeftButton);
    ProcessEvents();
  }
  // The key goes to whatever holds the focus, not to a named button, so a second press also proves
  // where the first one moved the focus. A failed assertion leaves this helper alone; the calling
  // test goes on.
  void PressSpace() {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, Qt::Key_Space);
    ProcessEvents();
  }
  // The stopwatches' clock now, without counting the reading.
  TClockTime Now() { return static_cast<double>(Clock.Manual.SinceBootMs()) / 86'400'000; }
};

enum TOperation { opStart, opStop, opReset };

struct TButtonCase {
  const char* Button;
  int StopWatch;
  TOperation Operation;
  bool RunningBefore;
  const char* FocusAfter; // the button itself for Reset
};

class StopWatchButtonCases : public StopWatchButtonTest, public ::testing::WithParamInterface<TButtonCase> {};

TEST_P(StopWatchButtonCases, ChangesItsRecordAndMovesTheFocus) {
  const TButtonCase& c = GetParam();
  // Maps 1 to 2 and 2 to 1.
  const int other = 3 - c.StopWatch;
  // Started a second before the tested click, so the old start time differs from the click's time.
  if (c.RunningBefore) Button(c.StopWatch == 1 ? "BtnStartTimer1" : "BtnStartTimer2")->Click();
  Clock.Advance(1000);
  // Copies, since StopWatch returns a reference to the form's own record, which the click changes.
  const TStopWatch before = StopWatch(c.StopWatch);
  const TStopWatch otherBefore = StopWatch(other);
  // The clock stands still from here until after the click, so the click's reading must give this
  // very value and an exact comparison of doubles holds.
  const TClockTime now = Now();
  const std::string labelBefore = (c.StopWatch == 1 ? Form->lbStopTime1 : Form->lbStopTime2)->Caption();

  ClickWithMouse(Button(c.Button));

  const TStopWatch& after = StopWatch(c.StopWatch);
  switch (c.Operation) {
  case opStart:
    EXPECT_TRUE(after.Running);
    EXPECT_EQ(after.StartTime, now);
    EXPECT_EQ(after.StopTime, now);
    break;
  // Stopp moves the stop time alone; the elapsed time is the difference from the untouched start
  // time.
  case opStop:
    EXPECT_FALSE(after.Running);
    EXPECT_EQ(after.StartTime, before.StartTime);
    EXPECT_EQ(after.StopTime, now);
    break;
  case opReset:
    // Reset keeps a running stopwatch running and a stopped one stopped.
    EXPECT_EQ(after.Running, c.RunningBefore);
    EXPECT_EQ(after.StartTime, now);
    EXPECT_EQ(after.StopTime, now);
    break;
  }
  const TStopWatch& otherAfter = StopWatch(other);
  EXPECT_EQ(otherAfter.Running, otherBefore.Running);
  EXPECT_EQ(otherAfter.StartTime, otherBefore.StartTime);
  EXPECT_EQ(otherAfter.StopTime, otherBefore.StopTime);
  EXPECT_TRUE(Button(c.FocusAfter)->Focused());
  // The label shows the change only at the next tick.
  EXPECT_EQ((c.StopWatch == 1 ? Form->lbStopTime1 : Form->lbStopTime2)->Caption(), labelBefore);
}

// The second stopwatch takes the opposite state to the first in each operation: Start while
// running, Stopp and Reset while stopped.
INSTANTIATE_TEST_SUITE_P(AllSix, StopWatchButtonCases,
                         ::testing::Values(TButtonCase{"BtnStartTimer1", 1, opStart, false, "BtnStopTimer1"},
                                           TButtonCase{"BtnStopTimer1", 1, opStop, true, "BtnStartTimer1"},
                                           TButtonCase{"btnResetTimer1", 1, opReset, true, "btnResetTimer1"},
                                           TButtonCase{"BtnStartTimer2", 2, opStart, true, "BtnStopTimer2"},
                                           TButtonCase{"BtnStopTimer2", 2, opStop, false, "BtnStartTimer2"},
                                           TButtonCase{"btnResetTimer2", 2, opReset, false, "btnResetTimer2"}),
                         [](const ::testing::TestParamInfo<TButtonCase>& info) {
                           // Test names allow no blanks or punctuation and must differ; the
                           // component names meet both.
                           return std::string(info.param.Button);
                         });

TEST_F(StopWatchButtonTest, SpaceBarStartsOnStartAndStopsOnStopp) {
  Form->BtnStartTimer1->SetFocus();
  PressSpace();
  EXPECT_TRUE(Form->StopWatch1().Running);
  EXPECT_TRUE(Form->BtnStopTimer1->Focused());

  // Five ticks of 250 ms, the last one exactly at 1250 ms.
  Clock.Advance(1250);
  EXPECT_EQ(Form->lbStopTime1->Caption(), "00:00:01.250");
  PressSpace();
  EXPECT_FALSE(Form->StopWatch1().Running);
  EXPECT_TRUE(Form->BtnStartTimer1->Focused());

  // Stopped, the label keeps the frozen time.
  Clock.Advance(1000);
  EXPECT_EQ(Form->lbStopTime1->Caption(), "00:00:01.250");
  EXPECT_FALSE(Form->StopWatch2().Running);
}

// Started at 0 ms and reset at 2000 ms, the stopwatch shows 2250 - 2000 = 250 ms at the next tick.
TEST_F(StopWatchButtonTest, ResetWhileRunningCountsFromZeroAgain) {
  Form->BtnStartTimer2->Click();
  Clock.Advance(2000);
  EXPECT_EQ(Form->lbStopTime2->Caption(), "00:00:02.000");
  Form->btnResetTimer2->SetFocus();
  PressSpace();
  EXPECT_TRUE(Form->StopWatch2().Running);
  EXPECT_TRUE(Form->btnResetTimer2->Focused());
  Clock.Advance(250);
  EXPECT_EQ(Form->lbStopTime2->Caption(), "00:00:00.250");
}

// Stopp sets the stop time at 3000 ms against the start time held since start-up; the tick at 3250
// ms then writes the frozen 3.000.
TEST_F(StopWatchButtonTest, StoppBeforeAnyStartShowsTheTimeSinceStartUp) {
  Clock.Advance(3000);
  Form->BtnStopTimer1->Click();
  Clock.Advance(250);
  EXPECT_EQ(Form->lbStopTime1->Caption(), "00:00:03.000");
}

} // namespace
} // namespace uhr::test
