// The tray icon component on a real X server whose window manager has a
// notification area (started by tools/with-xvfb). The mouse is driven with
// xdotool, as a user would drive it: hovering over the icon shows its tip, a
// right-button press opens the menu, a click on an item runs its handler.
//
// Nothing here waits for time: each step runs the event loop until what the
// X server reports has arrived, and a guard ends the wait when it does not
// arrive, so that a broken desktop fails the test instead of hanging it.

#include "components/OrbexShellTrayIcon.h"

#include "platform/vcl/controls/Form.h"
#include "platform/vcl/controls/Menu.h"
#include "platform/vcl/runtime/Application.h"
#include "platform/win32/user/User.h"
#include "platform/win32/user/testing/Win32Testing.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

// How long one step may take before the test gives up on the desktop.
constexpr int StepGuardMs = 15000;

// Runs the event loop until condition holds or the guard fires; true when
// it holds. condition is checked whenever the loop has handled its events.
bool RunUntil(const std::function<bool()>& condition, int guardMs = StepGuardMs) {
  if (condition()) return true;
  QEventLoop loop;
  QTimer check;
  check.setInterval(20);
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (condition()) loop.quit();
  });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  check.start();
  guard.start(guardMs);
  loop.exec();
  return condition();
}

// Runs a short X tool and waits for it to end; its output, or nothing when
// it fails or does not end within the guard.
std::optional<QString> RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(StepGuardMs)) {
    process.kill();
    process.waitForFinished();
    return std::nullopt;
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// xdotool only hands input to the X server, which has taken it by the time
// the tool ends.
bool XDoTool(const QStringList& arguments) { return RunTool("xdotool", arguments).has_value(); }

// Without --sync, which would wait for ever when the pointer stands there
// already.
bool MoveMouse(QPoint point) { return XDoTool({"mousemove", QString::number(point.x()), QString::number(point.y())}); }

// The icon's window on the screen once the tray has embedded it (its parent
// is no longer the root window), as the X server has it.
std::optional<QRect> EmbeddedIconRect(QWidget* trayWidget) {
  if (trayWidget == nullptr) return std::nullopt;
  const QString info =
      RunTool("xwininfo", {"-tree", "-stats", "-id", QString::number(trayWidget->winId())}).value_or(QString());
  if (!info.contains("Parent window id: ") ||
      info.contains(QRegularExpression("Parent window id: \\S+ \\(the root window\\)")))
    return std::nullopt;
  const auto value = [&info](const char* label) -> std::optional<int> {
    QRegularExpressionMatch match = QRegularExpression(QString(label) + ":\\s+(-?\\d+)").match(info);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toInt();
  };
  const auto x = value("Absolute upper-left X");
  const auto y = value("Absolute upper-left Y");
  const auto width = value("Width");
  const auto height = value("Height");
  if (!x || !y || !width || !height || *width <= 1 || *height <= 1) return std::nullopt;
  return QRect(*x, *y, *width, *height);
}

// The open popup menu's action with caption text, or nullptr.
QAction* OpenMenuAction(const QString& text) {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (menu == nullptr || !menu->isVisible()) return nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == text) return action;
  return nullptr;
}

class TrayDesktopTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(QApplication::platformName(), "xcb") << "run under tools/with-xvfb";
    win32::ResetUserStateForTesting();
    FApplication = std::make_unique<vcl::TApplication>();
    FApplication->SetTitle("Uhr");
    FApplication->SetExceptionReporter(
        [this](const std::string&, const std::string& text) { Reports.push_back(text); });
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    FApplication->Icon()->SetImage(image);

    FApplication->CreateForm(Form);
    Form->SetBounds(100, 100, 300, 200);
    Tray = new TOrbexShellTrayIcon(Form);
    Menu = new vcl::TPopupMenu(Form);
    auto* show = new vcl::TMenuItem(Form);
    show->SetCaption("Anzeigen");
    show->OnClick = [this](vcl::TObject*) {
      ++ShowClicks;
      Tray->RestoreFromTray();
    };
    Menu->Items()->Add(show);
    auto* quit = new vcl::TMenuItem(Form);
    quit->SetCaption("Beenden");
    quit->OnClick = [this](vcl::TObject*) { ++QuitClicks; };
    Menu->Items()->Add(quit);
    Tray->SetPopupMenu(Menu);
    Form->Show();
    // The window manager activates the new window; that has to have
    // happened before the test goes on, since a change of the active
    // window puts Qt's tips to sleep.
    ASSERT_TRUE(RunUntil([this] { return QApplication::activeWindow() == Form->Widget(); }));
  }

  void TearDown() override {
    FApplication.reset();
    win32::ResetUserStateForTesting();
  }

  QWidget* ShownIcon() const { return win32::ShellTrayIcon(Form->Handle(), TrayIconId); }

  std::unique_ptr<vcl::TApplication> FApplication;
  vcl::TForm* Form = nullptr;
  TOrbexShellTrayIcon* Tray = nullptr;
  vcl::TPopupMenu* Menu = nullptr;
  int ShowClicks = 0;
  int QuitClicks = 0;
  std::vector<std::string> Reports;
};

TEST_F(TrayDesktopTest, HideToTrayRightPressChooseItemAndRestore) {
  ASSERT_TRUE(RunUntil([] { return win32::TrayAvailable(); })) << "the desktop has no notification area";

  const std::string tip = "Mo 1.1.2024 12:00:00";
  Tray->SetTipText(tip);
  Tray->MinimizeToTray();
  EXPECT_FALSE(Form->Visible());
  ASSERT_TRUE(RunUntil([] { return QApplication::activeWindow() == nullptr; }));
  EXPECT_FALSE(Form->Widget()->isVisible());

  // The tray embeds the icon; it carries the tip.
  ASSERT_NE(ShownIcon(), nullptr);
  ASSERT_TRUE(RunUntil([this] { return EmbeddedIconRect(ShownIcon()).has_value(); })) << "the icon was not embedded";
  const QRect iconRect = *EmbeddedIconRect(ShownIcon());
  EXPECT_EQ(ShownIcon()->toolTip().toStdString(), tip);
  ASSERT_EQ(win32::ShellIcons().size(), 1u);
  // Shown once the program has seen the tray take it.
  EXPECT_TRUE(RunUntil([] { return win32::ShellIcons()[0].ShownInTray; }));

  // Resting the mouse on the icon shows the tip. Qt wakes a tip on a move
  // within a widget that the pointer has entered, and any change of
  // activation or focus that the window manager still sends after the form
  // went away puts it back to sleep; so the hand moves a little within the
  // icon, now and then, as a hand does, until the tip is there.
  ASSERT_TRUE(MoveMouse(iconRect.topLeft() + QPoint(2, 2)));
  ASSERT_TRUE(RunUntil([this] { return ShownIcon() != nullptr && ShownIcon()->underMouse(); }));
  QTimer hand;
  int nudges = 0;
  QObject::connect(&hand, &QTimer::timeout, [&] { MoveMouse(iconRect.center() + QPoint(nudges++ % 2, 0)); });
  hand.start(1000);
  MoveMouse(iconRect.center());
  EXPECT_TRUE(RunUntil([&] { return QToolTip::isVisible() && QToolTip::text().toStdString() == tip; }))
      << "no tip over the icon";
  hand.stop();

  // While the menu is open, a click on "Anzeigen" chooses it. The check runs
  // inside the menu's own loop.
  bool clickedItem = false;
  QTimer chooser;
  chooser.setInterval(10);
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    QAction* action = OpenMenuAction("Anzeigen");
    if (action == nullptr || clickedItem) return;
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    clickedItem = true;
    MoveMouse(menu->mapToGlobal(menu->actionGeometry(action).center()));
    XDoTool({"click", "1"});
  });
  chooser.start();

  // A real right-button press on the icon.
  ASSERT_TRUE(XDoTool({"click", "3"}));
  EXPECT_TRUE(RunUntil([this] { return ShowClicks == 1; })) << "the menu did not open or its item did not run";
  chooser.stop();
  EXPECT_TRUE(clickedItem);
  EXPECT_EQ(QuitClicks, 0);

  // The handler restored the form and took the icon away.
  EXPECT_TRUE(Form->Visible());
  EXPECT_TRUE(Form->Widget()->isVisible());
  EXPECT_TRUE(win32::ShellIcons().empty());
  EXPECT_EQ(ShownIcon(), nullptr);
  EXPECT_TRUE(Reports.empty());
}

} // namespace
