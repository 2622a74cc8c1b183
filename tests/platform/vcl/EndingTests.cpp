// Ending the run from anywhere: a termination signal while the tray's menu
// or an error report holds a loop of its own closes it, and the run ends as
// usual.

#include "VclFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace vcl::test {
namespace {

class EndingTest : public VclTest {
protected:
  EndingTest() { App->CreateForm(Form); }

  // Runs step once the main loop runs, and step's follow-up once a popup or
  // a modal window is open.
  static void WhenRunning(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }
  static void WhenNestedOpen(std::function<void()> step) {
    QTimer::singleShot(0, [step] {
      ASSERT_TRUE(QApplication::activePopupWidget() != nullptr || QApplication::activeModalWidget() != nullptr)
          << "nothing is open";
      step();
    });
  }

  // Runs the application with a guard: should the nested loop stay open, the
  // guard closes it after ten seconds and the test fails on Fired.
  void RunGuarded() {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [this] {
      Fired = true;
      while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->reject();
      App->Terminate();
    });
    guard.start(10'000);
    App->Run();
  }

  TfrmProbe* Form = nullptr;
  bool Fired = false;
};

class EndingBySignalTest : public EndingTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndingBySignalTest, TheSignalClosesTheOpenMenuAndRunsNoItem) {
  bool returned = false;
  WhenRunning([this, &returned] {
    WhenNestedOpen([] { std::raise(GetParam()); });
    Form->PopupMenuShellTray->Popup(100, 100);
    returned = true;
    EXPECT_FALSE(Form->PopupMenuShellTray->Showing());
  });
  RunGuarded();
  EXPECT_FALSE(Fired);
  EXPECT_TRUE(returned);
  EXPECT_TRUE(App->Terminated());
  EXPECT_EQ(Form->Events, (std::vector<std::string>{"FormCreate"}));
}

TEST_P(EndingBySignalTest, TheSignalClosesTheShownErrorReport) {
  // The application's own report: a modal message box.
  App->SetExceptionReporter(nullptr);
  std::string shown;
  WhenRunning([this, &shown] {
    WhenNestedOpen([&shown] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) shown = box->text().toStdString();
      std::raise(GetParam());
    });
    try {
      throw rtl::Exception("Kaputt");
    } catch (...) {
      App->HandleException(Form);
    }
  });
  RunGuarded();
  EXPECT_FALSE(Fired);
  EXPECT_EQ(shown, "Kaputt.");
  EXPECT_TRUE(App->Terminated());
}

TEST_P(EndingBySignalTest, TheSignalEndsTheRunWhileTheFormIsHidden) {
  WhenRunning([this] {
    Form->Hide();
    std::raise(GetParam());
  });
  RunGuarded();
  EXPECT_FALSE(Fired);
  EXPECT_TRUE(App->Terminated());
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, EndingBySignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

// The end of the session: the session manager's "die" reaches the
// application object as a quit event (QCoreApplication::quit would do
// nothing here, as the loops are not QApplication::exec's); the menu's loop
// returns without a click, and the run ends.
TEST_F(EndingTest, TheEndOfTheSessionClosesTheOpenMenuAndEndsTheRun) {
  bool returned = false;
  WhenRunning([this, &returned] {
    WhenNestedOpen([] {
      QEvent quit(QEvent::Quit);
      QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    });
    Form->PopupMenuShellTray->Popup(100, 100);
    returned = true;
  });
  RunGuarded();
  EXPECT_FALSE(Fired);
  EXPECT_TRUE(returned);
  EXPECT_TRUE(App->Terminated());
  // Qt asks the windows to close first (the form's close query runs); no
  // item of the menu runs.
  EXPECT_EQ(Form->Events, (std::vector<std::string>{"FormCreate", "CloseQuery"}));
}

// The menu is a popup of the form's window while that is shown, so that a
// Wayland compositor places it as a popup of that window.
TEST_F(EndingTest, TheMenuOfAShownFormIsAPopupOfItsWindow) {
  Form->Show();
  ProcessEvents();
  QWidget* parent = nullptr;
  bool popup = false;
  QTimer::singleShot(0, [&parent, &popup] {
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_NE(menu, nullptr);
    parent = menu->parentWidget();
    popup = menu->windowType() == Qt::Popup;
    menu->close();
  });
  Form->PopupMenuShellTray->Popup(100, 100);
  EXPECT_EQ(parent, Form->Widget());
  EXPECT_TRUE(popup);
}

} // namespace
} // namespace vcl::test
