// A fixed-size form refuses to fill the screen, whoever asks: full screen is
// left at once, maximised once the desktop has granted it, and the fixed
// size holds again afterwards; minimising and a form of free size are
// untouched.

#include "VclFixture.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>

namespace vcl::test {
namespace {

struct TStateCase {
  const char* Name;
  Qt::WindowStates Asked;
  TFormBorderStyle Style;
  Qt::WindowStates Kept;
};

class FixedWindowTest : public VclTest, public ::testing::WithParamInterface<TStateCase> {};

TEST_P(FixedWindowTest, TheFormKeepsOnlyTheStatesItsSizeAllows) {
  TfrmProbe* form = nullptr;
  App->CreateForm(form);
  form->SetBorderStyle(GetParam().Style);
  form->Show();
  ProcessEvents();
  QWindow* window = form->Widget()->windowHandle();
  ASSERT_NE(window, nullptr);
  // As a title-bar button or the compositor asks: on the window, not the form.
  window->setWindowStates(GetParam().Asked);
  ProcessEvents();
  EXPECT_EQ(window->windowStates(), GetParam().Kept);
  const QSize size(form->ClientWidth(), form->ClientHeight());
  EXPECT_EQ(form->Widget()->size(), size);
  // The limits lifted for the maximised size are back (a free size has none).
  if (GetParam().Style != bsSizeable) {
    EXPECT_EQ(window->minimumSize(), size);
    EXPECT_EQ(window->maximumSize(), size);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixedWindowTest,
    ::testing::Values(TStateCase{"MaximisedSingle", Qt::WindowMaximized, bsSingle, Qt::WindowNoState},
                      TStateCase{"FullScreenSingle", Qt::WindowFullScreen, bsSingle, Qt::WindowNoState},
                      TStateCase{"BothDialog", Qt::WindowMaximized | Qt::WindowFullScreen, bsDialog, Qt::WindowNoState},
                      TStateCase{"MinimisedSingle", Qt::WindowMinimized, bsSingle, Qt::WindowMinimized},
                      TStateCase{"MaximisedSizeable", Qt::WindowMaximized, bsSizeable, Qt::WindowMaximized}),
    [](const auto& info) { return info.param.Name; });

} // namespace
} // namespace vcl::test
