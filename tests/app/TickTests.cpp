// The tick: the date and time lines on the canvas, the stopwatch labels and
// the tip, each text from a clock reading of its own.

#include "UhrFixture.h"

#include "app/UnMainLines.h"
#include "components/OrbexShellTrayIcon.h"
#include "platform/vcl/controls/Button.h"
#include "platform/vcl/controls/Label.h"
#include "platform/vcl/controls/Timer.h"

#include <QImage>

#include <string>
#include <vector>

namespace uhr::test {
namespace {

class TickTest : public UhrTest {
protected:
  TickTest() { ShowWindow(); }

  // Whether the canvas rows of the date line (or the time line) show text
  // alone, on a clean background.
  bool DateLineShows(const std::string& text) {
    return SameRows(Grab(), Expected(TextLineLeft, DateLineTop, text), DateLineTop, LineHeight());
  }
  bool TimeLineShows(const std::string& text) {
    return SameRows(Grab(), Expected(TextLineLeft, TimeLineTop, text), TimeLineTop, LineHeight());
  }
};

TEST_F(TickTest, NothingIsShownUntilTheFirstTickAQuarterSecondAfterCreation) {
  EXPECT_EQ(ReadingsDuring([&] { Clock.Advance(249); }), 0);
  EXPECT_EQ(Form->lbStopTime1->Caption(), "");
  EXPECT_EQ(Form->lbStopTime2->Caption(), "");
  EXPECT_TRUE(DateLineShows(""));
  EXPECT_TRUE(TimeLineShows(""));

  // Date line, time line and tip: three readings; the stopwatches are
  // stopped and need none.
  EXPECT_EQ(ReadingsDuring([&] { Clock.Advance(1); }), 3);
  EXPECT_TRUE(DateLineShows("Donnerstag 29. Feb. 2024"));
  EXPECT_TRUE(TimeLineShows("23:59:58"));
  EXPECT_EQ(Form->lbStopTime1->Caption(), "00:00:00.000");
  EXPECT_EQ(Form->lbStopTime2->Caption(), "00:00:00.000");
  EXPECT_EQ(Form->OrbexShellTrayIcon->TipText(), "Donnerstag 29. Februar 2024 - 23:59:58");
  EXPECT_TRUE(Reports.empty());
}

TEST_F(TickTest, EachTextHasAReadingOfItsOwnSoMidnightCanFallBetweenThem) {
  // The first tick comes at 23:59:59.750, and a quarter second passes after
  // the date line's reading: the time line reads midnight.
  Clock.Manual.SetLocalTime(2024, 2, 29, 23, 59, 59, 749);
  int reading = 0;
  Clock.AfterReading = [&] {
    if (++reading == 1) Clock.Manual.ShiftLocalTime(250);
  };
  Clock.Advance(250);
  EXPECT_TRUE(DateLineShows("Donnerstag 29. Feb. 2024"));
  EXPECT_TRUE(TimeLineShows("00:00:00"));
  EXPECT_EQ(Form->OrbexShellTrayIcon->TipText(), "Freitag 01. März 2024 - 00:00:00");

  // The next tick shows the new date. It is narrower than the old one, whose
  // tail must not stay beside it.
  Clock.AfterReading = nullptr;
  Clock.Advance(250);
  EXPECT_TRUE(DateLineShows("Freitag 01. Mär. 2024"));
  EXPECT_TRUE(TimeLineShows("00:00:00"));
}

TEST_F(TickTest, NarrowerLineClearsNoMoreThanTheOldLineCovered) {
  Clock.Advance(250);
  const QImage before = Grab();
  Clock.Manual.SetLocalTime(2024, 3, 1, 12, 0, 0, 0);
  Clock.Advance(250);
  const QImage after = Grab();
  // Right of the old line nothing changed, and the rows below the line
  // are untouched.
  const int oldRight = TextLineLeft + Form->Canvas()->TextWidth("Donnerstag 29. Feb. 2024");
  EXPECT_EQ(before.copy(oldRight, 0, before.width() - oldRight, before.height()),
            after.copy(oldRight, 0, after.width() - oldRight, after.height()));
  EXPECT_TRUE(DateLineShows("Freitag 01. Mär. 2024"));
}

TEST_F(TickTest, InTimerIsSetWhileTheTickRunsAndClearedAfterIt) {
  std::vector<bool> duringReadings;
  Clock.AfterReading = [&] { duringReadings.push_back(Form->InTimer()); };
  Clock.Advance(250);
  EXPECT_EQ(duringReadings, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(Form->InTimer());
}

TEST_F(TickTest, FailingTickClearsInTimerBeforeTheReportAndTheTimerGoesOn) {
  std::vector<bool> inTimerAtReport;
  App->SetExceptionReporter([&](const std::string& caption, const std::string& text) {
    Reports.push_back({caption, text});
    inTimerAtReport.push_back(Form->InTimer());
  });
  Clock.Manual.SetLocalTime(10000, 1, 1);
  Clock.Advance(250);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Caption, "Uhr");
  EXPECT_EQ(Reports[0].Text, "Ungültiges Argument zum Codieren des Datums.");
  EXPECT_EQ(inTimerAtReport, std::vector<bool>{false});
  EXPECT_FALSE(Form->InTimer());
  // The failing step was the first; the rest of the tick was skipped.
  EXPECT_EQ(Form->lbStopTime1->Caption(), "");

  Clock.Manual.SetLocalTime(2024, 3, 1, 8, 30, 0, 0);
  Clock.Advance(250);
  EXPECT_EQ(Reports.size(), 1u);
  EXPECT_TRUE(DateLineShows("Freitag 01. Mär. 2024"));
  EXPECT_EQ(Form->lbStopTime1->Caption(), "00:00:00.000");
}

TEST_F(TickTest, TicksFailingWhileAReportIsShownAddNoFurtherReport) {
  int readingsWhileShown = 0;
  App->SetExceptionReporter([&](const std::string& caption, const std::string& text) {
    Reports.push_back({caption, text});
    // The report's own loop goes on delivering ticks; they fail as well.
    readingsWhileShown = ReadingsDuring([&] { Clock.Advance(1000); });
  });
  Clock.Manual.SetLocalTime(10000, 1, 1);
  Clock.Advance(250);
  EXPECT_EQ(Reports.size(), 1u);
  EXPECT_EQ(readingsWhileShown, 4);
  EXPECT_FALSE(Form->InTimer());

  // Once the report is closed and the clock is sound again, the clock goes on.
  Clock.Manual.SetLocalTime(2024, 3, 1, 8, 30, 0, 0);
  Clock.Advance(250);
  EXPECT_TRUE(TimeLineShows("08:30:00"));
  EXPECT_EQ(Reports.size(), 1u);
}

TEST_F(TickTest, RunningStopWatchLabelChangesAtEveryTickStoppedOneStays) {
  Form->BtnStartTimer1->Click();
  Clock.Advance(250);
  EXPECT_EQ(Form->lbStopTime1->Caption(), "00:00:00.250");
  EXPECT_EQ(Form->lbStopTime2->Caption(), "00:00:00.000");
  Clock.Advance(250);
  EXPECT_EQ(Form->lbStopTime1->Caption(), "00:00:00.500");
  EXPECT_EQ(Form->lbStopTime2->Caption(), "00:00:00.000");
}

TEST_F(TickTest, ShowStopWatchesWritesBothElapsedTimes) {
  Form->BtnStartTimer2->Click();
  Clock.Manual.StepTo(1500);
  Form->ShowStopWatches();
  EXPECT_EQ(Form->lbStopTime1->Caption(), "00:00:00.000");
  EXPECT_EQ(Form->lbStopTime2->Caption(), "00:00:01.500");
}

} // namespace
} // namespace uhr::test
