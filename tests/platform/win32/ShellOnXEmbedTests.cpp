// The notification area on an XEmbed tray, as far as it is the shell's: the
// icon window of the desktop layer shows the record's image (the shell's own
// copy) and tip, goes with the icon, and its presses become the callback.
// The window's drawing is the desktop layer's (XEmbedTrayIconTests).

#include "ShellFixture.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <string>

namespace win32::test {
namespace {

class TrayShellTest : public ShellTest {
protected:
  TrayShellTest() { ForceTrayAvailableForTesting(true); }
};

QColor MiddleColour(QWidget* icon) {
  const QImage shown = icon->grab().toImage();
  return shown.pixelColor(shown.width() / 2, shown.height() / 2);
}

TEST_F(TrayShellTest, EachIconIsShownWithItsImageAndTip) {
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd, "Sonntag 03. März 2024 - 08:15:00");
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  // The shell keeps its own copy of the image.
  DestroyIcon(Icon);
  QWidget* icon = ShellTrayIcon(hwnd, 1);
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(ShellIcons().at(0).ShownInTray);
  EXPECT_EQ(ShellIcons().at(0).TrayKind, "XEmbed");
  EXPECT_TRUE(icon->isVisible());
  EXPECT_EQ(icon->toolTip(), QString::fromUtf8("Sonntag 03. März 2024 - 08:15:00"));
  EXPECT_EQ(MiddleColour(icon), QColor(Qt::red));
  NOTIFYICONDATAA tip = Record(hwnd, "anders", NIF_TIP);
  Shell_NotifyIconA(NIM_MODIFY, &tip);
  EXPECT_EQ(icon->toolTip(), "anders");

  // Another image is shown.
  QImage blue = Image();
  blue.fill(Qt::blue);
  NOTIFYICONDATAA other = Record(hwnd, "anders");
  other.hIcon = CreateIconFromImage(blue);
  Shell_NotifyIconA(NIM_MODIFY, &other);
  QCoreApplication::processEvents();
  EXPECT_EQ(MiddleColour(icon), QColor(Qt::blue));

  const QPointer<QWidget> watch(icon);
  Shell_NotifyIconA(NIM_DELETE, &data);
  EXPECT_TRUE(watch.isNull());
  EXPECT_EQ(ShellTrayIcon(hwnd, 1), nullptr);
}

TEST_F(TrayShellTest, PressesOnTheIconBecomeTheMouseMessageOfTheCallback) {
  std::vector<POINT> cursors;
  const HWND hwnd = MakeWindow(nullptr, [&](const TSeen& seen) -> LRESULT {
    if (seen.Msg == WM_TRAYICON) {
      POINT point{};
      GetCursorPos(&point);
      cursors.push_back(point);
    }
    return 0;
  });
  NOTIFYICONDATAA data = Record(hwnd);
  Shell_NotifyIconA(NIM_ADD, &data);
  QWidget* icon = ShellTrayIcon(hwnd, 1);
  ASSERT_NE(icon, nullptr);
  struct TCase {
    QEvent::Type Type;
    Qt::MouseButton Button;
    LPARAM Mouse; // 0: no callback
  };
  const TCase cases[] = {
      {QEvent::MouseButtonPress, Qt::RightButton, WM_RBUTTONDOWN},
      {QEvent::MouseButtonPress, Qt::LeftButton, WM_LBUTTONDOWN},
      {QEvent::MouseButtonDblClick, Qt::LeftButton, WM_LBUTTONDBLCLK},
      {QEvent::MouseButtonDblClick, Qt::RightButton, WM_RBUTTONDOWN},
      {QEvent::MouseButtonPress, Qt::MiddleButton, 0},
      {QEvent::MouseButtonRelease, Qt::RightButton, 0},
      {QEvent::MouseButtonRelease, Qt::LeftButton, 0},
  };
  for (const TCase& c : cases) {
    Seen.clear();
    cursors.clear();
    const QPointF global(300.0 + static_cast<int>(c.Button), 740.0);
    QMouseEvent event(c.Type, QPointF(5, 7), global, c.Button,
                      c.Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(c.Button), Qt::NoModifier);
    QCoreApplication::sendEvent(icon, &event);
    ProcessPendingMessages();
    if (c.Mouse == 0) {
      EXPECT_TRUE(SeenOf(WM_TRAYICON).empty()) << c.Type << " " << c.Button;
    } else {
      EXPECT_EQ(SeenOf(WM_TRAYICON), (std::vector<TSeen>{{hwnd, WM_TRAYICON, 1, c.Mouse}}))
          << c.Type << " " << c.Button;
      // The press's place on the desktop, as the callback's cursor.
      const POINT expected = DesktopToScreen(POINT{static_cast<int>(global.x()), static_cast<int>(global.y())});
      ASSERT_EQ(cursors.size(), 1u);
      EXPECT_EQ(cursors[0].x, expected.x);
      EXPECT_EQ(cursors[0].y, expected.y);
    }
  }
}

} // namespace
} // namespace win32::test
