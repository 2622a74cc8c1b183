// Popup menus: where they open, which click runs, the loop while they are
// open, and a menu destroyed while it is open.

#include "VclFixture.h"

#include "platform/vcl/Menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace vcl::test {
namespace {

class MenuTest : public VclTest {
protected:
  MenuTest() {
    App->CreateForm(Form);
    Form->Show();
  }

  // Runs step inside the loop of the menu that Popup opens.
  static void WhileOpen(std::function<void(QMenu*)> step) {
    QTimer::singleShot(0, [step] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr) << "no menu is open";
      step(menu);
    });
  }

  static QAction* ActionNamed(QMenu* menu, const char* text) {
    for (QAction* action : menu->actions())
      if (action->text() == text) return action;
    return nullptr;
  }

  TfrmProbe* Form = nullptr;
};

TEST_F(MenuTest, TheLayoutPutsTheItemsIntoTheMenuInOrder) {
  TMenuItem* items = Form->PopupMenuShellTray->Items();
  ASSERT_EQ(items->Count(), 2);
  EXPECT_EQ(items->Items(0), Form->PpMnuShow);
  EXPECT_EQ(items->Items(1), Form->PpMnuTerminate);
  EXPECT_EQ(Form->PpMnuShow->Caption(), "Anzeigen");
  EXPECT_EQ(Form->PpMnuShow->Owner(), Form);
}

TEST_F(MenuTest, TheMenuOpensWithItsLeftEdgeAtThePointAndRunsTheChosenItemsClick) {
  QPoint topLeft;
  WhileOpen([&topLeft](QMenu* menu) {
    topLeft = menu->geometry().topLeft();
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  Form->PopupMenuShellTray->Popup(300, 200);
  EXPECT_EQ(topLeft, QPoint(300, 200));
  EXPECT_FALSE(Form->PopupMenuShellTray->Showing());
  EXPECT_EQ(Form->Events, (std::vector<std::string>{"FormCreate", "Menu PpMnuTerminate"}));
}

TEST_F(MenuTest, TheRightMouseButtonChoosesAnItemToo) {
  WhileOpen([](QMenu* menu) {
    QAction* show = ActionNamed(menu, "Anzeigen");
    ASSERT_NE(show, nullptr);
    QTest::mouseClick(menu, Qt::RightButton, {}, menu->actionGeometry(show).center());
  });
  Form->PopupMenuShellTray->Popup(100, 100);
  EXPECT_EQ(Form->Events.back(), "Menu PpMnuShow");
}

TEST_F(MenuTest, EscapeClosesTheMenuWithoutAClick) {
  WhileOpen([](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); });
  Form->PopupMenuShellTray->Popup(100, 100);
  EXPECT_EQ(Form->Events, (std::vector<std::string>{"FormCreate"}));
}

TEST_F(MenuTest, PostedMessagesAndTimersAreDeliveredWhileTheMenuIsOpen) {
  int changes = 0;
  App->SetSettingsChangeHandler([&changes] { ++changes; });
  Form->Timer->SetOnTimer(nullptr);
  Form->Timer->SetInterval(250);
  Form->Timer->SetOnTimer([this](TObject*) { Form->Events.push_back("Timer"); });
  WhileOpen([this](QMenu*) {
    win32::PostMessageA(App->Handle(), win32::WM_WININICHANGE, 0, 0);
    Clock.Advance(250);
    // The posted message comes in the menu's own loop; close it after that.
    QTimer::singleShot(0, [] {
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
  });
  Form->PopupMenuShellTray->Popup(100, 100);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Form->Events.back(), "Timer");
}

TEST_F(MenuTest, AnExceptionFromTheChosenItemIsReported) {
  Form->PpMnuShow->OnClick = [](TObject*) { throw rtl::Exception("Menü kaputt"); };
  WhileOpen([](QMenu* menu) {
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  Form->PopupMenuShellTray->Popup(100, 100);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Text, "Menü kaputt.");
}

TEST_F(MenuTest, AMenuDestroyedWhileOpenClosesAndRunsNoClick) {
  TPopupMenu* menu = Form->PopupMenuShellTray;
  WhileOpen([menu](QMenu*) { delete menu; });
  menu->Popup(100, 100);
  EXPECT_EQ(Form->PopupMenuShellTray, nullptr);
  EXPECT_EQ(Form->PpMnuShow, nullptr);
  EXPECT_EQ(Form->Events, (std::vector<std::string>{"FormCreate"}));
}

TEST_F(MenuTest, RightAlignmentPutsTheRightEdgeAtThePoint) {
  Form->PopupMenuShellTray->SetAlignment(paRight);
  QRect geometry;
  WhileOpen([&geometry](QMenu* menu) {
    geometry = menu->geometry();
    menu->close();
  });
  Form->PopupMenuShellTray->Popup(500, 200);
  EXPECT_EQ(geometry.left() + geometry.width(), 500);
}

} // namespace
} // namespace vcl::test
