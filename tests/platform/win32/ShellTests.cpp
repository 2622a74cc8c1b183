// The notification area: its rules, the tip field, the Qt tray icons and the
// callbacks of the tray's mouse activity.

#include "UserFixture.h"
#include "platform/win32/testing/Win32Testing.h"

#include <QImage>
#include <QPointer>
#include <QSystemTrayIcon>

#include <cstddef>
#include <cstring>
#include <string>

namespace win32::test {
namespace {

constexpr UINT WM_TRAYICON = WM_USER + 1;

class ShellTest : public UserTest {
protected:
  ShellTest() { ForceTrayAvailableForTesting(false); }

  NOTIFYICONDATAA Record(HWND hwnd, const std::string& tip = "Uhr", UINT flags = NIF_MESSAGE | NIF_ICON | NIF_TIP) {
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof(NOTIFYICONDATAA);
    data.hWnd = hwnd;
    data.uID = 1;
    data.uFlags = flags;
    data.uCallbackMessage = WM_TRAYICON;
    data.hIcon = Icon;
    std::memcpy(data.szTip, tip.data(), std::min(tip.size(), sizeof data.szTip - 1));
    return data;
  }

  QImage Image() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
  }

  HICON Icon = CreateIconFromImage(Image());
};

TEST_F(ShellTest, RecordHasTheFirstLayout) {
  EXPECT_EQ(sizeof(NOTIFYICONDATAA), 88u);
  EXPECT_EQ(offsetof(NOTIFYICONDATAA, uCallbackMessage), 16u);
  EXPECT_EQ(offsetof(NOTIFYICONDATAA, szTip), 24u);
}

TEST_F(ShellTest, AddModifyDeleteByWindowAndId) {
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd, "Freitag 01. März 2024 - 12:00:00");
  EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  std::vector<TShellIcon> icons = ShellIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].hWnd, hwnd);
  EXPECT_EQ(icons[0].uID, 1u);
  EXPECT_EQ(icons[0].CallbackMessage, WM_TRAYICON);
  EXPECT_EQ(icons[0].Icon, Icon);
  EXPECT_EQ(icons[0].Tip, "Freitag 01. März 2024 - 12:00:00");
  EXPECT_FALSE(icons[0].ShownInTray);

  // Only the fields that uFlags names change.
  NOTIFYICONDATAA tipOnly = Record(hwnd, "neu", NIF_TIP);
  tipOnly.uCallbackMessage = 0;
  tipOnly.hIcon = 0;
  EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &tipOnly));
  icons = ShellIcons();
  EXPECT_EQ(icons[0].Tip, "neu");
  EXPECT_EQ(icons[0].Icon, Icon);
  EXPECT_EQ(icons[0].CallbackMessage, WM_TRAYICON);

  // A second id on the same window is another icon.
  NOTIFYICONDATAA second = Record(hwnd, "zwei");
  second.uID = 2;
  EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &second));
  EXPECT_EQ(ShellIcons().size(), 2u);

  EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
  icons = ShellIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].uID, 2u);
  const TShellRequests counts = ShellRequestCounts();
  EXPECT_EQ(counts.Add, 2);
  EXPECT_EQ(counts.Modify, 1);
  EXPECT_EQ(counts.Delete, 1);
  ResetShellRequestCounts();
  EXPECT_EQ(ShellRequestCounts().Add, 0);
}

TEST_F(ShellTest, RefusedRequestsChangeNothingAndAreCounted) {
  const HWND hwnd = MakeWindow();
  const HWND dead = MakeWindow();
  DestroyWindow(dead);
  NOTIFYICONDATAA shown = Record(hwnd, "da");
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &shown));
  ResetShellRequestCounts();

  NOTIFYICONDATAA again = Record(hwnd, "zweimal");
  NOTIFYICONDATAA missing = Record(hwnd, "fehlt");
  missing.uID = 5;
  NOTIFYICONDATAA forDead = Record(dead);
  NOTIFYICONDATAA badSize = Record(hwnd, "Größe");
  badSize.cbSize = 504;
  struct TCase {
    const char* What;
    DWORD Message;
    const NOTIFYICONDATAA* Data;
  };
  const TCase cases[] = {
      {"add of an icon that exists", NIM_ADD, &again},
      {"add for a dead window", NIM_ADD, &forDead},
      {"modify of an icon that does not exist", NIM_MODIFY, &missing},
      {"delete of an icon that does not exist", NIM_DELETE, &missing},
      {"a record of another size", NIM_MODIFY, &badSize},
      {"no record", NIM_DELETE, nullptr},
  };
  for (const TCase& c : cases) {
    EXPECT_FALSE(Shell_NotifyIconA(c.Message, c.Data)) << c.What;
    const std::vector<TShellIcon> icons = ShellIcons();
    ASSERT_EQ(icons.size(), 1u) << c.What;
    EXPECT_EQ(icons[0].Tip, "da") << c.What;
  }
  EXPECT_FALSE(Shell_NotifyIconA(3, &shown));  // no such request: not counted
  const TShellRequests counts = ShellRequestCounts();
  EXPECT_EQ(counts.Add, 2);
  EXPECT_EQ(counts.Modify, 2);
  EXPECT_EQ(counts.Delete, 2);
}

TEST_F(ShellTest, IconOutlivesItsWindowUntilDeleted) {
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  DestroyWindow(hwnd);
  EXPECT_EQ(ShellIcons().size(), 1u);
  // A callback for the dead window is dropped.
  SimulateTrayMouseForTesting(hwnd, 1, WM_RBUTTONDOWN);
  ProcessPendingMessages();
  EXPECT_TRUE(SeenOf(WM_TRAYICON).empty());
  // The shell still finds the icon by window and id.
  EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
  EXPECT_TRUE(ShellIcons().empty());
}

TEST_F(ShellTest, TipIsReadWithinItsFieldAndNeverSplitsACharacter) {
  struct TCase {
    const char* What;
    std::string Field;  // the 64 bytes as far as given; the rest is zero
    std::string Tip;
  };
  const std::string a63(63, 'a');
  const TCase cases[] = {
      {"terminated", std::string("Uhr\0Rest", 8), "Uhr"},
      {"empty", std::string(), ""},
      {"63 bytes and the zero", a63, a63},
      {"no zero: 63 bytes", std::string(64, 'b'), std::string(63, 'b')},
      {"no zero, two-byte character across the end", std::string(62, 'c') + "ä", std::string(62, 'c')},
      {"no zero, three-byte character across the end", std::string(61, 'd') + "€", std::string(61, 'd')},
      {"no zero, three-byte character at the end", std::string(60, 'e') + "€" + "x", std::string(60, 'e') + "€"},
  };
  const HWND hwnd = MakeWindow();
  for (const TCase& c : cases) {
    NOTIFYICONDATAA data = Record(hwnd, "");
    ASSERT_LE(c.Field.size(), sizeof data.szTip) << c.What;
    std::memcpy(data.szTip, c.Field.data(), c.Field.size());
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data)) << c.What;
    EXPECT_EQ(ShellIcons().at(0).Tip, c.Tip) << c.What;
    Shell_NotifyIconA(NIM_DELETE, &data);
  }
}

TEST_F(ShellTest, CallbacksArePostedToTheWindow) {
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd);
  data.uID = 4;
  Shell_NotifyIconA(NIM_ADD, &data);
  SimulateTrayMouseForTesting(hwnd, 4, WM_RBUTTONDOWN);
  EXPECT_TRUE(SeenOf(WM_TRAYICON).empty());  // posted, not sent
  ProcessPendingMessages();
  EXPECT_EQ(SeenOf(WM_TRAYICON), (std::vector<TSeen>{{hwnd, WM_TRAYICON, 4, WM_RBUTTONDOWN}}));

  // No callback for an icon that was added without one, or does not exist.
  NOTIFYICONDATAA silent = Record(hwnd, "still", NIF_ICON | NIF_TIP);
  silent.uID = 6;
  Shell_NotifyIconA(NIM_ADD, &silent);
  SimulateTrayMouseForTesting(hwnd, 6, WM_RBUTTONDOWN);
  SimulateTrayMouseForTesting(hwnd, 9, WM_RBUTTONDOWN);
  ProcessPendingMessages();
  EXPECT_EQ(SeenOf(WM_TRAYICON).size(), 1u);
}

class TrayShellTest : public ShellTest {
protected:
  TrayShellTest() { ForceTrayAvailableForTesting(true); }
};

TEST_F(TrayShellTest, EachIconIsShownWithItsImageAndTip) {
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd, "Sonntag 03. März 2024 - 08:15:00");
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  // The shell keeps its own copy of the image.
  DestroyIcon(Icon);
  QSystemTrayIcon* trayIcon = ShellTrayIcon(hwnd, 1);
  ASSERT_NE(trayIcon, nullptr);
  EXPECT_TRUE(ShellIcons().at(0).ShownInTray);
  EXPECT_TRUE(trayIcon->isVisible());
  EXPECT_EQ(trayIcon->toolTip(), QString::fromUtf8("Sonntag 03. März 2024 - 08:15:00"));
  const QImage shown = trayIcon->icon().pixmap(32, 32).toImage();
  EXPECT_EQ(shown.pixelColor(16, 16), QColor(Qt::red));

  NOTIFYICONDATAA tip = Record(hwnd, "anders", NIF_TIP);
  Shell_NotifyIconA(NIM_MODIFY, &tip);
  EXPECT_EQ(trayIcon->toolTip(), "anders");

  // The same image again leaves Qt's icon as it is (no repaint of the tray
  // icon once a second); another image replaces it.
  const qint64 shownKey = trayIcon->icon().cacheKey();
  NOTIFYICONDATAA same = Record(hwnd, "anders");
  same.hIcon = CreateIconFromImage(Image());
  Shell_NotifyIconA(NIM_MODIFY, &same);
  EXPECT_EQ(trayIcon->icon().cacheKey(), shownKey);
  QImage blue = Image();
  blue.fill(Qt::blue);
  same.hIcon = CreateIconFromImage(blue);
  Shell_NotifyIconA(NIM_MODIFY, &same);
  EXPECT_NE(trayIcon->icon().cacheKey(), shownKey);
  EXPECT_EQ(trayIcon->icon().pixmap(32, 32).toImage().pixelColor(16, 16), QColor(Qt::blue));

  const QPointer<QSystemTrayIcon> watch(trayIcon);
  Shell_NotifyIconA(NIM_DELETE, &data);
  EXPECT_TRUE(watch.isNull());
  EXPECT_EQ(ShellTrayIcon(hwnd, 1), nullptr);
}

TEST_F(TrayShellTest, QtActivationBecomesTheMouseMessageOfTheCallback) {
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd);
  Shell_NotifyIconA(NIM_ADD, &data);
  QSystemTrayIcon* trayIcon = ShellTrayIcon(hwnd, 1);
  ASSERT_NE(trayIcon, nullptr);
  struct TCase {
    QSystemTrayIcon::ActivationReason Reason;
    LPARAM Mouse;  // 0: no callback
  };
  const TCase cases[] = {
      {QSystemTrayIcon::Context, WM_RBUTTONDOWN},
      {QSystemTrayIcon::Trigger, WM_LBUTTONDOWN},
      {QSystemTrayIcon::DoubleClick, WM_LBUTTONDBLCLK},
      {QSystemTrayIcon::MiddleClick, 0},
      {QSystemTrayIcon::Unknown, 0},
  };
  for (const TCase& c : cases) {
    Seen.clear();
    emit trayIcon->activated(c.Reason);
    ProcessPendingMessages();
    if (c.Mouse == 0) {
      EXPECT_TRUE(SeenOf(WM_TRAYICON).empty()) << c.Reason;
    } else {
      EXPECT_EQ(SeenOf(WM_TRAYICON), (std::vector<TSeen>{{hwnd, WM_TRAYICON, 1, c.Mouse}})) << c.Reason;
    }
  }
}

TEST_F(ShellTest, WithoutATrayNoQtIconIsMadeButTheIconIsKept) {
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  EXPECT_FALSE(TrayAvailable());
  EXPECT_EQ(ShellTrayIcon(hwnd, 1), nullptr);
  // A tray that turns up later shows the icon at its next change.
  ForceTrayAvailableForTesting(true);
  EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &data));
  EXPECT_NE(ShellTrayIcon(hwnd, 1), nullptr);
  EXPECT_TRUE(ShellIcons().at(0).ShownInTray);
}

TEST_F(ShellTest, TrayAvailabilityIsQtsUnlessForced) {
  ForceTrayAvailableForTesting(std::nullopt);
  EXPECT_EQ(TrayAvailable(), QSystemTrayIcon::isSystemTrayAvailable());
  ForceTrayAvailableForTesting(true);
  EXPECT_TRUE(TrayAvailable());
}

} // namespace
} // namespace win32::test
