// Screen coordinates start at the primary display's top-left corner, which
// need not be the desktop's: form positions, the first centring and the
// popup menu's place are mapped to the desktop as the display layout stands.

#include "VclFixture.h"

#include "platform/vcl/controls/Form.h"
#include "platform/vcl/controls/Menu.h"
#include "platform/vcl/controls/Screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWidget>

namespace vcl::test {
namespace {

// Two displays of 1024 x 768 side by side; the primary one is on the right.
const win32::TScreenLayout PrimaryOnTheRight{{1024, 0, 2048, 768}, {0, 0, 2048, 768}};
// The same displays with the left one made primary.
const win32::TScreenLayout PrimaryOnTheLeft{{0, 0, 1024, 768}, {0, 0, 2048, 768}};

class ScreenCoordinateTest : public VclTest {
protected:
  ScreenCoordinateTest() {
    win32::SetScreenLayoutForTesting(PrimaryOnTheRight);
    App->CreateForm(Form);
  }

  QPoint FrameOnDesktop() const { return Form->Widget()->frameGeometry().topLeft(); }

  TfrmProbe* Form = nullptr;
};

TEST_F(ScreenCoordinateTest, LeftAndTopCountFromThePrimaryDisplaysCorner) {
  Form->Show();
  struct TCase {
    int Left;
    int Top;
    QPoint Desktop;
  };
  const TCase cases[] = {
      {0, 0, {1024, 0}},                                    // the primary display's top-left corner
      {1024 - Form->Width(), 0, {2048 - Form->Width(), 0}}, // its top-right corner
      {-1024, 100, {0, 100}},                               // on the display left of it
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Left);
    Form->SetBounds(c.Left, c.Top, Form->Width(), Form->Height());
    EXPECT_EQ(FrameOnDesktop(), c.Desktop);
    EXPECT_EQ(Form->Left(), c.Left);
    EXPECT_EQ(Form->Top(), c.Top);
  }
  EXPECT_EQ(Screen->Width(), 1024);
  EXPECT_EQ(Screen->DesktopWidth(), 2048);
}

TEST_F(ScreenCoordinateTest, TheFirstCentringIsOnTheWholeDesktopWhereverThePrimaryIs) {
  Form->Show();
  EXPECT_EQ(FrameOnDesktop(), QPoint((2048 - Form->Width()) / 2, (768 - Form->Height()) / 2));
  // Left of the primary display's corner: negative.
  EXPECT_EQ(Form->Left(), (2048 - Form->Width()) / 2 - 1024);
}

TEST_F(ScreenCoordinateTest, AChangedLayoutCountsAtTheNextUseAndAHiddenFormStaysOnItsPlace) {
  Form->Show();
  Form->SetBounds(0, 0, Form->Width(), Form->Height());
  Form->Hide();
  win32::SetScreenLayoutForTesting(PrimaryOnTheLeft);
  // The window stands where it was on the desktop, now right of the primary.
  EXPECT_EQ(Form->Left(), 1024);
  EXPECT_EQ(Screen->Width(), 1024);
  Form->Show();
  EXPECT_EQ(FrameOnDesktop(), QPoint(1024, 0));
  Form->SetLeft(0);
  EXPECT_EQ(FrameOnDesktop(), QPoint(0, 0));
}

TEST_F(ScreenCoordinateTest, ThePopupMenuOpensAtTheScreenPointOnTheDesktop) {
  // Qt keeps a menu on the screen it has (800 x 800 offscreen), so the
  // primary display stands within that here.
  win32::SetScreenLayoutForTesting(win32::TScreenLayout{{400, 0, 800, 800}, {0, 0, 800, 800}});
  Form->Show();
  QPoint topLeft;
  QTimer::singleShot(0, [&topLeft] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no menu is open";
    topLeft = menu->geometry().topLeft();
    menu->close();
  });
  Form->PopupMenuShellTray->Popup(100, 200);
  EXPECT_EQ(topLeft, QPoint(500, 200));
}

} // namespace
} // namespace vcl::test
