// "In Ecke setzen" between the top corners of the primary display, the close
// query for every kind of close request, and "Beenden".

#include "UhrFixture.h"

#include "platform/vcl/controls/Button.h"
#include "platform/vcl/controls/Label.h"
#include "platform/vcl/controls/Menu.h"
#include "platform/vcl/controls/Timer.h"
#include "platform/win32/user/testing/Win32Testing.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace uhr::test {
namespace {

// ---- Corner placement ----

// Writes down every position the window takes (its outer frame's top-left
// corner), as the moves happen.
class TMoveRecorder final : public QObject {
public:
  explicit TMoveRecorder(QWidget* widget) : FWidget(widget) { widget->installEventFilter(this); }
  ~TMoveRecorder() override { FWidget->removeEventFilter(this); }

  std::vector<std::pair<int, int>> Moves;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == FWidget && event->type() == QEvent::Move) Moves.emplace_back(FWidget->x(), FWidget->y());
    return false;
  }

private:
  QWidget* FWidget;
};

class CornerTest : public UhrTest {
protected:
  CornerTest() {
    // The primary display is the right one of two, the virtual screen spans
    // both; only the primary one counts.
    win32::SetScreenLayoutForTesting(win32::TScreenLayout{{0, 0, 1024, 768}, {-1280, 0, 1024, 1024}});
    ShowWindow();
  }

  // Places the window, then clicks "In Ecke setzen" and returns the moves.
  std::vector<std::pair<int, int>> ClickFrom(int left, int top) {
    Form->SetBounds(left, top, Form->Width(), Form->Height());
    ProcessEvents();
    TMoveRecorder recorder(Form->Widget());
    Form->BtnSetInTopLeftCorner->Click();
    return recorder.Moves;
  }
};

TEST_F(CornerTest, FromAnywhereGoesLeftFirstThenUpIntoTheTopLeftCorner) {
  EXPECT_EQ(ClickFrom(100, 200), (std::vector<std::pair<int, int>>{{0, 200}, {0, 0}}));
  EXPECT_EQ(Form->Left(), 0);
  EXPECT_EQ(Form->Top(), 0);
}

TEST_F(CornerTest, FromTheLeftEdgeGoesStraightUp) {
  EXPECT_EQ(ClickFrom(0, 50), (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST_F(CornerTest, FromTopLeftGoesTopRightOfThePrimaryDisplayAndBack) {
  const int right = 1024 - Form->Width();
  EXPECT_EQ(ClickFrom(0, 0), (std::vector<std::pair<int, int>>{{right, 0}}));
  EXPECT_EQ(Form->Left() + Form->Width(), 1024);
  EXPECT_EQ(Form->Top(), 0);
  TMoveRecorder recorder(Form->Widget());
  Form->BtnSetInTopLeftCorner->Click();
  EXPECT_EQ(recorder.Moves, (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST_F(CornerTest, TheWidthIsTakenAtTheMomentOfTheClick) {
  ClickFrom(0, 0);
  win32::SetScreenLayoutForTesting(win32::TScreenLayout{{0, 0, 1600, 900}, {0, 0, 1600, 900}});
  Form->BtnSetInTopLeftCorner->Click(); // back to the left
  Form->BtnSetInTopLeftCorner->Click();
  EXPECT_EQ(Form->Left(), 1600 - Form->Width());
}

// ---- The close query ----

class CloseTest : public UhrTest {
protected:
  CloseTest() {
    ShowWindow();
    vcl::TCloseQueryEvent query = Form->OnCloseQuery;
    Form->OnCloseQuery = [this, query](vcl::TObject* sender, bool& canClose) {
      ++Queries;
      query(sender, canClose);
    };
  }

  // Whether the quit message is waiting: the application has been terminated.
  bool TerminatedNow() {
    App->ProcessMessages();
    return App->Terminated();
  }

  int Queries = 0;
};

struct TCloseRequest {
  const char* Name;
  std::function<void(vcl::TApplication&, TfrmMain&)> Send;
};

class CloseRequests : public CloseTest, public ::testing::WithParamInterface<TCloseRequest> {};

TEST_P(CloseRequests, EndTheProgramWhenNoTickRunsWithTheTimerStoppedFirst) {
  std::optional<bool> enabledAtQuery;
  vcl::TCloseQueryEvent query = Form->OnCloseQuery;
  Form->OnCloseQuery = [&, query](vcl::TObject* sender, bool& canClose) {
    query(sender, canClose);
    enabledAtQuery = Form->Timer->Enabled();
  };
  GetParam().Send(*App, *Form);
  EXPECT_EQ(Queries, 1);
  EXPECT_EQ(enabledAtQuery, false);
  EXPECT_FALSE(Form->Timer->Enabled());
  EXPECT_EQ(win32::ActiveTimerCount(), 0);
  // The main window is not hidden first; the application ends.
  EXPECT_TRUE(Form->Visible());
  EXPECT_TRUE(TerminatedNow());
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayToClose, CloseRequests,
    ::testing::Values(TCloseRequest{"CloseButton", [](vcl::TApplication&, TfrmMain& form) { form.Widget()->close(); }},
                      TCloseRequest{"CloseMessage",
                                    [](vcl::TApplication&, TfrmMain& form) {
                                      win32::SendMessageA(form.Handle(), win32::WM_CLOSE, 0, 0);
                                    }},
                      TCloseRequest{"SystemMenuOrAltF4",
                                    [](vcl::TApplication&, TfrmMain& form) {
                                      win32::SendMessageA(form.Handle(), win32::WM_SYSCOMMAND, win32::SC_CLOSE, 0);
                                    }},
                      TCloseRequest{"TaskBarMenu",
                                    [](vcl::TApplication& app, TfrmMain&) {
                                      win32::SendMessageA(app.Handle(), win32::WM_SYSCOMMAND, win32::SC_CLOSE, 0);
                                    }},
                      TCloseRequest{"EndOfSession",
                                    [](vcl::TApplication&, TfrmMain& form) {
                                      ASSERT_NE(win32::SendMessageA(form.Handle(), win32::WM_QUERYENDSESSION, 0, 0), 0);
                                      win32::SendMessageA(form.Handle(), win32::WM_ENDSESSION, 1, 0);
                                    }}),
    [](const ::testing::TestParamInfo<TCloseRequest>& info) { return std::string(info.param.Name); });

TEST_F(CloseTest, CloseDuringATickIsRefusedAndTheClockGoesOn) {
  int reading = 0;
  Clock.AfterReading = [&] {
    // Another process asks while the tick waits in a platform call.
    if (++reading == 1) win32::SendMessageA(Form->Handle(), win32::WM_CLOSE, 0, 0);
  };
  Clock.Advance(250);
  Clock.AfterReading = nullptr;
  EXPECT_EQ(Queries, 1);
  EXPECT_TRUE(Form->Visible());
  EXPECT_FALSE(TerminatedNow());
  EXPECT_TRUE(Form->Timer->Enabled());
  EXPECT_EQ(Form->lbStopTime1->Caption(), "00:00:00.000");

  // The ticks go on at their pace, and a later close goes ahead.
  Form->BtnStartTimer1->Click();
  EXPECT_EQ(ReadingsDuring([&] { Clock.Advance(250); }), 4);
  EXPECT_EQ(Form->lbStopTime1->Caption(), "00:00:00.250");
  Form->Close();
  EXPECT_TRUE(TerminatedNow());
}

TEST_F(CloseTest, EndOfSessionQueryDuringATickIsRefusedAndTheClockGoesOn) {
  std::optional<win32::LRESULT> answer;
  int reading = 0;
  Clock.AfterReading = [&] {
    if (++reading == 2) answer = win32::SendMessageA(Form->Handle(), win32::WM_QUERYENDSESSION, 0, 0);
  };
  Clock.Advance(250);
  Clock.AfterReading = nullptr;
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(Form->Timer->Enabled());
  EXPECT_EQ(ReadingsDuring([&] { Clock.Advance(250); }), 3);
  EXPECT_FALSE(TerminatedNow());
}

TEST_F(CloseTest, EndOfSessionThatDoesNotGoAheadLetsTheClockRunAgain) {
  // The close query allows the end and stops the timer; then the session
  // goes on after all, as the platform tells the windows that agreed.
  ASSERT_NE(win32::SendMessageA(Form->Handle(), win32::WM_QUERYENDSESSION, 0, 0), 0);
  EXPECT_FALSE(Form->Timer->Enabled());
  win32::SendMessageA(Form->Handle(), win32::WM_ENDSESSION, win32::FALSE, 0);
  EXPECT_TRUE(Form->Timer->Enabled());
  EXPECT_EQ(ReadingsDuring([&] { Clock.Advance(250); }), 3);
  EXPECT_FALSE(TerminatedNow());
}

TEST_F(CloseTest, BeendenTerminatesWithoutAskingTheCloseQuery) {
  Form->PpMnuTerminate->Click();
  EXPECT_EQ(Queries, 0);
  EXPECT_TRUE(Form->Timer->Enabled());
  EXPECT_TRUE(TerminatedNow());
}

} // namespace
} // namespace uhr::test
