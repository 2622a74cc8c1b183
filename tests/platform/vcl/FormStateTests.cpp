// A form shown again comes back normal, and a main form whose window is
// destroyed while the program runs ends the program.

#include "VclFixture.h"

#include "platform/vcl/controls/Form.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace vcl::test {
namespace {

class FormStateTest : public VclTest {
protected:
  FormStateTest() { App->CreateForm(Form); }

  TfrmProbe* Form = nullptr;
};

TEST_F(FormStateTest, ShowingAfterAMinimiseShowsTheFormNormal) {
  Form->Show();
  App->Minimize();
  ASSERT_EQ(Form->WindowState(), wsMinimized);
  Form->Hide();
  Form->Show();
  EXPECT_EQ(Form->WindowState(), wsNormal);
  EXPECT_FALSE(Form->Widget()->isMinimized());
  EXPECT_TRUE(Form->Visible());
}

TEST_F(FormStateTest, TheMainFormsWindowDestroyedWhileItRunsEndsTheProgram) {
  Form->Show();
  App->ProcessMessages();
  ASSERT_FALSE(App->Terminated());
  // As when another client destroys it: the window goes, WM_DESTROY comes
  // through the procedure chain.
  win32::DestroyWindow(Form->Handle());
  App->ProcessMessages();
  EXPECT_TRUE(App->Terminated());
}

TEST_F(FormStateTest, AnotherFormsWindowDestroyedEndsNothing) {
  Form->Show();
  auto* other = new TForm(App.get());
  other->Show();
  win32::DestroyWindow(other->Handle());
  App->ProcessMessages();
  EXPECT_FALSE(App->Terminated());
}

} // namespace
} // namespace vcl::test
