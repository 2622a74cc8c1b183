// The application object: the exception report, title and icon, its own
// window, form creation, the loop, terminating.

#include "VclFixture.h"

#include "platform/vcl/layout/LayoutReader.h"
#include "platform/vcl/runtime/Application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QWidget>

#include <stdexcept>
#include <string>

namespace vcl::test {
namespace {

using ApplicationTest = VclTest;

struct TTextCase {
  const char* Message;
  const char* Shown;
};

// Each TTextCase becomes a test of its own, so one wrong ending does not hide the results of the
// others.
class ExceptionTextTest : public ::testing::TestWithParam<TTextCase> {};

// The rule looks at the last byte alone and compares it with '.', 0x2E. A greater byte gets the
// full stop, while an equal or smaller one leaves the text as it is, so a message that already
// ends in '.' is not given a second one.
TEST_P(ExceptionTextTest, AppendsAFullStopWhenTheLastCharacterSortsAfterIt) {
  EXPECT_EQ(TApplication::ExceptionText(GetParam().Message), GetParam().Shown);
}

// Traced by last byte: '!' is 0x21 and ')' 0x29, both below 0x2E, so nothing is added; '5' is 0x35
// and '?' 0x3F, both above, so "Frage?" becomes "Frage?.". The final "ü" ends in the UTF-8 byte
// 0xBC, which must count as above '.'; compared as a signed char it would be negative and lose its
// full stop. The empty text has no last character and stays empty.
INSTANTIATE_TEST_SUITE_P(Cases, ExceptionTextTest,
                         ::testing::Values(TTextCase{"Nicht genügend Timer verfügbar",
                                                     "Nicht genügend Timer verfügbar."},
                                           TTextCase{"No PopupMenu available!", "No PopupMenu available!"},
                                           TTextCase{"Schon zu Ende.", "Schon zu Ende."}, TTextCase{"", ""},
                                           TTextCase{"Strich-", "Strich-"}, // '-' sorts before '.'
                                           TTextCase{"Pfad/", "Pfad/."},    // '/' sorts after it
                                           TTextCase{"Zahl 5", "Zahl 5."}, TTextCase{"Klammer)", "Klammer)"},
                                           TTextCase{"Frage?", "Frage?."}, TTextCase{"Größe ü", "Größe ü."}));

// HandleException is not handed the exception: it has to find the one being handled, which is why
// each call stands inside a catch block.
TEST_F(ApplicationTest, ReportsTheHandledExceptionCaptionedWithTheTitle) {
  App->SetTitle("Uhr");
  try {
    throw rtl::EOutOfResources("Nicht genügend Timer verfügbar");
  } catch (...) {
    App->HandleException(nullptr);
  }
  try {
    throw std::runtime_error("kaputt");
  } catch (...) {
    App->HandleException(nullptr);
  }
  // An int carries no message, so the report falls back to a fixed text, which gets its full stop
  // like the others.
  try {
    throw 42;
  } catch (...) {
    App->HandleException(nullptr);
  }
  // Outside a catch block there is nothing to report.
  App->HandleException(nullptr);
  // Four calls, three reports: the one made outside a catch block added none.
  ASSERT_EQ(Reports.size(), 3u);
  EXPECT_EQ(Reports[0].Caption, "Uhr");
  EXPECT_EQ(Reports[0].Text, "Nicht genügend Timer verfügbar.");
  EXPECT_EQ(Reports[1].Text, "kaputt.");
  EXPECT_EQ(Reports[2].Text, "Unbekannte Ausnahme.");
}

TEST_F(ApplicationTest, AReportWhileAnotherIsShownIsDropped) {
  // This reporter fails again each time it is called. If the nested report were not dropped, it
  // would call itself without end.
  App->SetExceptionReporter([this](const std::string& caption, const std::string& text) {
    Reports.push_back({caption, text});
    // As a tick failing again while the first box is open.
    try {
      throw rtl::Exception("zweiter Fehler");
    } catch (...) {
      App->HandleException(nullptr);
    }
  });
  try {
    throw rtl::Exception("erster Fehler");
  } catch (...) {
    App->HandleException(nullptr);
  }
  // The push comes before the nested failure, so the single entry is the outer error.
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Text, "erster Fehler.");
  // Once the report is closed, the next one is shown.
  App->SetExceptionReporter(
      [this](const std::string& caption, const std::string& text) { Reports.push_back({caption, text}); });
  try {
    throw rtl::Exception("dritter Fehler");
  } catch (...) {
    App->HandleException(nullptr);
  }
  // The first and the third error; the second was dropped for good, not kept for later.
  EXPECT_EQ(Reports.size(), 2u);
}

TEST_F(ApplicationTest, TheTitleIsTheTextOfTheApplicationsOwnWindow) {
  App->SetTitle("Uhr");
  EXPECT_EQ(App->Title(), "Uhr");
  EXPECT_EQ(win32::GetWindowText(App->Handle()), "Uhr");
  // The application's window has a handle and a text but no Qt widget behind it, so code that maps
  // handles to widgets must expect null here.
  EXPECT_EQ(win32::WindowWidget(App->Handle()), nullptr);
}

TEST_F(ApplicationTest, TheIconIsTheMainIconResourceAndEveryWindowsIcon) {
  ASSERT_FALSE(App->Icon()->Empty());
  EXPECT_EQ(App->Icon()->Width(), 32);
  EXPECT_EQ(App->Icon()->Height(), 32);
  EXPECT_NE(App->Icon()->Handle(), 0u);
  EXPECT_FALSE(QApplication::windowIcon().isNull());
}

TEST_F(ApplicationTest, ASettingsChangeReachingTheApplicationWindowCallsTheProgramsHandler) {
  int calls = 0;
  App->SetSettingsChangeHandler([&calls] { ++calls; });
  win32::SendMessageA(App->Handle(), win32::WM_WININICHANGE, 0, 0);
  win32::PostMessageA(App->Handle(), win32::WM_WININICHANGE, 0, 0);
  // The sent message has run the handler before SendMessageA returned; the posted one waits in the
  // queue until ProcessMessages.
  EXPECT_EQ(calls, 1);
  App->ProcessMessages();
  EXPECT_EQ(calls, 2);
  // Other messages do not reach it.
  win32::SendMessageA(App->Handle(), win32::WM_TIMER, 1, 0);
  EXPECT_EQ(calls, 2);
}

TEST_F(ApplicationTest, TerminatePostsTheQuitMessageAndProcessMessagesOnlyMarksTheEnd) {
  App->Terminate();
  EXPECT_FALSE(App->Terminated());
  App->ProcessMessages();
  EXPECT_TRUE(App->Terminated());
}

TEST_F(ApplicationTest, CreateFormReadsTheResourceAndMakesTheFirstFormTheMainForm) {
  TfrmProbe* first = nullptr;
  TfrmProbe* second = nullptr;
  App->CreateForm(first);
  App->CreateForm(second);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(App->MainForm(), first);
  EXPECT_EQ(first->Owner(), App.get());
  EXPECT_EQ(second->Owner(), App.get());
  EXPECT_EQ(first->Name(), "frmProbe");
  EXPECT_EQ(first->Caption(), "Uhr");
  // OnCreate runs once, after the whole layout: every field is filled.
  EXPECT_EQ(first->Events, (std::vector<std::string>{"FormCreate"}));
  EXPECT_EQ(first->FieldsFilledAtCreate, 21);
  // Created hidden.
  EXPECT_FALSE(first->Visible());
  delete first;
  // The second form is still alive but does not move up to be the main form.
  EXPECT_EQ(App->MainForm(), nullptr);
}

class TfrmMissing : public TForm {
public:
  using TForm::TForm;
};

TEST_F(ApplicationTest, CreateFormWithoutLayoutDestroysTheFormAndRaises) {
  TfrmMissing unrelated(nullptr);
  // Starts out non-null so that the null checked below can only have been written by CreateForm.
  TfrmMissing* form = &unrelated;
  EXPECT_THROW(App->CreateForm(form), rtl::Exception);
  EXPECT_EQ(form, nullptr);
  // The half-made form has left its owner's list too; "unrelated" has no owner and does not count
  // here.
  EXPECT_EQ(App->ComponentCount(), 0);
  EXPECT_EQ(App->MainForm(), nullptr);
}

class TfrmFailing : public TfrmProbe {
public:
  // Set in the constructor because OnCreate already runs while Load reads the layout.
  explicit TfrmFailing(TComponent* owner) : TfrmProbe(owner) { ThrowInCreate = true; }
  // The layout of the probe, under this class's name.
  void Load() {
    std::string layout = TLayoutReader::ResourceText("TfrmProbe");
    // The 2 skips ": " and the 9 is the length of "TfrmProbe", so ": TfrmProbe" becomes ":
    // TfrmFailing" and the rest of the layout stays as it was.
    CreateFromLayout(layout.replace(layout.find(": TfrmProbe") + 2, 9, "TfrmFailing"));
  }
};

TEST_F(ApplicationTest, AFailingOnCreateIsReportedAndTheFormIsStillCreated) {
  App->SetTitle("Uhr");
  auto* form = new TfrmFailing(App.get());
  form->Load();
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Text, "Aufbau gescheitert.");
  EXPECT_NE(form->ButtonHide, nullptr);
  form->Show();
  EXPECT_TRUE(form->Visible());
}

TEST_F(ApplicationTest, RunShowsTheMainFormAndLoopsUntilTheQuitMessage) {
  TfrmProbe* form = nullptr;
  App->CreateForm(form);
  // Posted before the loop runs, the message waits in the queue; the handler set below is in place
  // by the time Run delivers it.
  win32::PostMessageA(App->Handle(), win32::WM_WININICHANGE, 0, 0);
  bool changed = false;
  App->SetSettingsChangeHandler([&] {
    changed = true;
    EXPECT_TRUE(form->Visible());
    // Without this Run would not return, and the test would hang.
    App->Terminate();
  });
  App->Run();
  EXPECT_TRUE(changed);
  EXPECT_TRUE(App->Terminated());
  EXPECT_TRUE(form->Widget()->isVisible());
}

TEST_F(ApplicationTest, ClosingTheMainFormTerminatesTheApplicationWithoutHidingIt) {
  TfrmProbe* main = nullptr;
  TfrmProbe* other = nullptr;
  App->CreateForm(main);
  App->CreateForm(other);
  main->Show();
  other->Show();
  other->Close();
  EXPECT_FALSE(other->Visible());
  App->ProcessMessages();
  EXPECT_FALSE(App->Terminated());
  // Unlike the other form's Close, this one leaves the form visible and only asks for the end,
  // which ProcessMessages then marks.
  main->Close();
  EXPECT_TRUE(main->Visible());
  App->ProcessMessages();
  EXPECT_TRUE(App->Terminated());
}

TEST_F(ApplicationTest, DestroyingTheApplicationDestroysItsFormsTheLastCreatedFirst) {
  std::vector<std::string> destroyed;
  TfrmProbe* first = nullptr;
  TfrmProbe* second = nullptr;
  App->CreateForm(first);
  App->CreateForm(second);
  // A component of each form tells when its form goes.
  struct TWatch : TComponent {
    TWatch(TComponent* owner, std::vector<std::string>& log, std::string name)
        : TComponent(owner), Log(log), Label(std::move(name)) {}
    ~TWatch() override { Log.push_back(Label); }
    std::vector<std::string>& Log;
    std::string Label;
  };
  // Owned by the form, the watch is deleted along with it and needs no delete here.
  new TWatch(first, destroyed, "first");
  new TWatch(second, destroyed, "second");
  // Must happen while "destroyed" still exists, since the watches write to it from their
  // destructors; App belongs to the fixture and would otherwise outlive this local vector.
  App.reset();
  EXPECT_EQ(destroyed, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(Application, nullptr);
}

} // namespace
} // namespace vcl::test
