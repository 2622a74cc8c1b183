// Popup menus: where they open, which click runs, the loop while they are
// open, and a menu destroyed while it is open.

#include "VclFixture.h"

#include "platform/vcl/controls/Menu.h"
#include "platform/win32/user/Shell.h"
#include "platform/win32/user/WindowProcedures.h"
#include "platform/win32/user/Windows.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace vcl::test {
namespace {

// Menus are opened on a shown probe form, and what was chosen is read from the form's Events list
// afterwards. Popup runs its own event loop and returns only once the menu is closed, so a test
// first queues its step with WhileOpen and then calls Popup. The step looks at the open menu,
// sends keys or clicks and must lead to its closing. The tray test goes another way and reaches
// Popup through a window message that carries a request.
class MenuTest : public VclTest {
protected:
  MenuTest() {
    App->CreateForm(Form);
    Form->Show();
  }

  // Runs step inside the loop of the menu that Popup opens.
  static void WhileOpen(std::function<void(QMenu*)> step) {
    // A zero timer waits for the next event loop, which is the one Popup starts. The step is
    // copied into the timer, but variables it captures by reference must live until Popup returns.
    // A failed ASSERT within it leaves only the lambda, not the test.
    QTimer::singleShot(0, [step] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr) << "no menu is open";
      step(menu);
    });
  }

  // Returns the first action whose text is exactly the given one, or null, so callers assert
  // before asking for its geometry.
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
  // The items lie in the menu but belong to the form, which is how the form's fields can name
  // them.
  EXPECT_EQ(Form->PpMnuShow->Owner(), Form);
}

TEST_F(MenuTest, TheMenuOpensWithItsLeftEdgeAtThePointAndRunsTheChosenItemsClick) {
  QPoint topLeft;
  WhileOpen([&topLeft](QMenu* menu) {
    topLeft = menu->geometry().topLeft();
    // Nothing is selected at first: one Down selects Anzeigen, the second PpMnuTerminate, and
    // Return runs it.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  Form->PopupMenuShellTray->Popup(300, 200);
  EXPECT_EQ(topLeft, QPoint(300, 200));
  EXPECT_FALSE(Form->PopupMenuShellTray->Showing());
  // The click has already run when Popup returns, so no events need processing before the check.
  EXPECT_EQ(Form->Events, (std::vector<std::string>{"FormCreate", "Menu PpMnuTerminate"}));
}

// As a user chooses: the pointer stands where the menu opens (the click on
// the tray's icon) and moves onto the item before the click. Qt takes a
// click that comes before any move for the end of the click that opened the
// menu, and closes it without choosing.
TEST_F(MenuTest, TheRightMouseButtonChoosesAnItemToo) {
  QCursor::setPos(100, 100);
  QCoreApplication::processEvents();
  WhileOpen([](QMenu* menu) {
    QAction* show = ActionNamed(menu, "Anzeigen");
    ASSERT_NE(show, nullptr);
    const QPoint item = menu->actionGeometry(show).center();
    QTest::mouseMove(menu, item);
    QTest::mouseClick(menu, Qt::RightButton, {}, item);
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
  // The form's own handler is taken off first, and the recording one goes on only after the
  // interval is set. Advancing the clock by the same 250 then makes a tick due without waiting.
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

// A tray that shows the menu itself takes the items from the menu's
// provider and has the chosen one run; no menu opens for either.
TEST_F(MenuTest, ForATrayThatShowsItTheMenuDescribesItsItemsOrRunsTheChosenOne) {
  TPopupMenu* menu = Form->PopupMenuShellTray;
  auto* hidden = new TMenuItem(Form);
  hidden->SetCaption("Versteckt");
  hidden->SetVisible(false);
  menu->Items()->Add(hidden);
  auto* more = new TMenuItem(Form);
  more->SetCaption("Mehr");
  menu->Items()->Add(more);
  auto* one = new TMenuItem(Form);
  one->SetCaption("Eins");
  one->SetChecked(true);
  one->OnClick = [this](TObject*) { Form->Events.push_back("Eins"); };
  more->Add(one);
  Form->PpMnuTerminate->SetEnabled(false);
  int popups = 0;
  menu->OnPopup = [&popups](TObject*) { ++popups; };
  bool opened = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      opened = true;
      popup->close();
    }
  });
  watch.start(0);
  const desktop::TTrayMenuProvider provider = menu->TrayMenuProvider();

  const std::vector<desktop::TTrayMenuItem> items = provider.Items();
  ASSERT_EQ(items.size(), 3u); // the hidden one left out
  EXPECT_EQ(items[0].Caption, "Anzeigen");
  EXPECT_EQ(items[0].Index, 0);
  EXPECT_FALSE(items[1].Enabled);
  EXPECT_EQ(items[2].Index, 3);
  ASSERT_EQ(items[2].Items.size(), 1u);
  EXPECT_TRUE(items[2].Items[0].Checked);
  EXPECT_EQ(popups, 1); // as before the menu shows

  const struct {
    std::vector<int> Chosen;
    const char* Runs; // nullptr: nothing
  } cases[] = {
      {{0}, "Menu PpMnuShow"}, {{3, 0}, "Eins"}, {{1}, nullptr}, // disabled
      {{2}, nullptr},                                            // hidden
      {{3}, nullptr},                                            // a submenu
      {{7}, nullptr},          {{-1}, nullptr},  {{}, nullptr},
  };
  for (const auto& c : cases) {
    Form->Events.clear();
    provider.Choose(c.Chosen);
    if (c.Runs) {
      EXPECT_EQ(Form->Events, std::vector<std::string>{c.Runs});
    } else {
      EXPECT_TRUE(Form->Events.empty()) << c.Chosen.size();
    }
  }
  QCoreApplication::processEvents();
  EXPECT_FALSE(opened) << "a menu opened";
  EXPECT_EQ(popups, 1);
}

// The tray's menu and the program's own are the same menu: while the popup is
// open the tray still gets every item, and its choice closes the popup and
// runs the item once the popup has closed, as a click in it would.
TEST_F(MenuTest, WhileThePopupIsOpenTheTrayGetsTheItemsAndItsChoiceClosesThePopupAndRuns) {
  TPopupMenu* menu = Form->PopupMenuShellTray;
  const desktop::TTrayMenuProvider provider = menu->TrayMenuProvider();
  std::vector<desktop::TTrayMenuItem> itemsWhileOpen;
  bool showingAtChoice = false;
  Form->PpMnuShow->OnClick = [&](TObject*) {
    showingAtChoice = menu->Showing();
    Form->Events.push_back("Anzeigen");
  };
  WhileOpen([&](QMenu*) {
    itemsWhileOpen = provider.Items();
    provider.Choose({0});
    EXPECT_TRUE(Form->Events.empty() || Form->Events.back() != "Anzeigen") << "ran inside the open menu";
  });
  Form->Events.clear();
  menu->Popup(100, 100);
  ASSERT_EQ(itemsWhileOpen.size(), 2u);
  EXPECT_EQ(itemsWhileOpen[1].Caption, "Beenden");
  EXPECT_EQ(Form->Events, std::vector<std::string>{"Anzeigen"});
  EXPECT_FALSE(showingAtChoice);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

  // Once the menu is gone its provider answers nothing and runs nothing.
  delete menu;
  EXPECT_TRUE(provider.Items().empty());
  provider.Choose({0});
  EXPECT_EQ(Form->Events.size(), 1u);
}

TEST_F(MenuTest, AnExceptionFromTheChosenItemIsReported) {
  Form->PpMnuShow->OnClick = [](TObject*) { throw rtl::Exception("Menü kaputt"); };
  WhileOpen([](QMenu* menu) {
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  Form->PopupMenuShellTray->Popup(100, 100);
  // The exception does not leave Popup. It arrives as one report, with a full stop added to the
  // message.
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Text, "Menü kaputt.");
}

TEST_F(MenuTest, AMenuDestroyedWhileOpenClosesAndRunsNoClick) {
  TPopupMenu* menu = Form->PopupMenuShellTray;
  // The object goes while its own Popup is still running, so Popup may not touch its members once
  // the loop ends. The form's fields for the menu and its items must turn null.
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
  // Left plus width is used because QRect::right() is one less: a menu 120 wide at 380 ends at
  // 500, while right() gives 499.
  EXPECT_EQ(geometry.left() + geometry.width(), 500);
}

} // namespace
} // namespace vcl::test
