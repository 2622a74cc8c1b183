// The notification area: its rules, the tip field, the XEmbed icon windows and the
// callbacks of the tray's mouse activity.

#include "UserFixture.h"
#include "platform/win32/testing/Win32Testing.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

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
  EXPECT_FALSE(Shell_NotifyIconA(3, &shown)); // no such request: not counted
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
    std::string Field; // the 64 bytes as far as given; the rest is zero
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
  EXPECT_TRUE(SeenOf(WM_TRAYICON).empty()); // posted, not sent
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

TEST_F(ShellTest, DuringACallbackTheCursorIsWhereTheTrayWasClicked) {
  std::vector<POINT> cursors;
  const HWND hwnd = MakeWindow(nullptr, [&](const TSeen& seen) -> LRESULT {
    POINT point{};
    GetCursorPos(&point);
    cursors.push_back(point);
    // A message that this handler posts sees its own cursor, not the click's.
    if (seen.Msg == WM_TRAYICON) PostMessageA(seen.Window, WM_USER + 7, 0, 0);
    return 0;
  });
  NOTIFYICONDATAA data = Record(hwnd);
  Shell_NotifyIconA(NIM_ADD, &data);
  SetCursorPosForTesting(POINT{1, 2});
  SimulateTrayClickForTesting(hwnd, 1, WM_RBUTTONDOWN, POINT{-40, 750});
  ProcessPendingMessages();
  ASSERT_EQ(cursors.size(), 2u);
  EXPECT_EQ(cursors[0].x, -40);
  EXPECT_EQ(cursors[0].y, 750);
  EXPECT_EQ(cursors[1].x, 1);
  POINT after{};
  GetCursorPos(&after);
  EXPECT_EQ(after.y, 2);
}

class TrayShellTest : public ShellTest {
protected:
  TrayShellTest() { ForceTrayAvailableForTesting(true); }
};

// Counts the paint events of a widget.
class TPaintCounter final : public QObject {
public:
  explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int Paints = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return false;
  }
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
  // The picture fills the window the tray gives it, whatever its size.
  icon->resize(16, 16);
  EXPECT_EQ(MiddleColour(icon), QColor(Qt::red));
  EXPECT_EQ(icon->grab().toImage().pixelColor(0, 0), QColor(Qt::red));

  NOTIFYICONDATAA tip = Record(hwnd, "anders", NIF_TIP);
  Shell_NotifyIconA(NIM_MODIFY, &tip);
  EXPECT_EQ(icon->toolTip(), "anders");

  // The same image again costs no repaint (the tip follows the clock once
  // a second); another image is painted.
  QCoreApplication::processEvents();
  TPaintCounter counter(icon);
  NOTIFYICONDATAA same = Record(hwnd, "anders");
  same.hIcon = CreateIconFromImage(Image());
  Shell_NotifyIconA(NIM_MODIFY, &same);
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.Paints, 0);
  QImage blue = Image();
  blue.fill(Qt::blue);
  same.hIcon = CreateIconFromImage(blue);
  Shell_NotifyIconA(NIM_MODIFY, &same);
  QCoreApplication::processEvents();
  EXPECT_GT(counter.Paints, 0);
  EXPECT_EQ(MiddleColour(icon), QColor(Qt::blue));

  const QPointer<QWidget> watch(icon);
  Shell_NotifyIconA(NIM_DELETE, &data);
  EXPECT_TRUE(watch.isNull());
  EXPECT_EQ(ShellTrayIcon(hwnd, 1), nullptr);
}

TEST_F(TrayShellTest, TheIconWindowDrawsTheImageOfItsSize) {
  const HWND hwnd = MakeWindow();
  const auto filled = [](int size, Qt::GlobalColor colour) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
  };
  NOTIFYICONDATAA data = Record(hwnd);
  data.hIcon = CreateIconFromImages({filled(32, Qt::blue), filled(16, Qt::red), filled(24, Qt::green)});
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  QWidget* icon = ShellTrayIcon(hwnd, 1);
  ASSERT_NE(icon, nullptr);
  const struct {
    int Side;
    QColor Shown;
  } cases[] = {{16, Qt::red}, {22, Qt::green}, {24, Qt::green}, {32, Qt::blue}, {48, Qt::blue}};
  for (const auto& c : cases) {
    icon->setMinimumSize(1, 1);
    icon->resize(c.Side, c.Side);
    EXPECT_EQ(MiddleColour(icon), c.Shown) << c.Side;
  }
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

TEST_F(ShellTest, WithoutATrayNoIconWindowIsMadeButTheIconIsKept) {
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

TEST_F(ShellTest, TrayAvailabilityIsTheDesktopsUnlessForced) {
  // Offscreen, with no watcher on a bus and no X display: none.
  ForceTrayAvailableForTesting(std::nullopt);
  EXPECT_FALSE(TrayAvailable());
  ForceTrayAvailableForTesting(true);
  EXPECT_TRUE(TrayAvailable());
}

} // namespace
} // namespace win32::test

// ---- StatusNotifierItem hosts, on a private bus with a watcher of the test's ----

#include "platform/desktop/StatusNotifierItem.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <tuple>
#include <vector>

namespace win32::test {
namespace {

// The pixel at x, y of a pixmap as the host takes it (ARGB, alpha first).
QColor PixmapPixel(const QByteArray& data, int size, int x, int y) {
  const auto* p = reinterpret_cast<const uchar*>(data.constData()) + (y * size + x) * 4;
  return QColor(p[1], p[2], p[3], p[0]);
}

// A square image whose pixel at x, y is a where (x + y) / cell is even, else b.
QImage Checked(int size, int cell, const QColor& a, const QColor& b) {
  QImage image(size, size, QImage::Format_ARGB32);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) image.setPixelColor(x, y, (x / cell + y / cell) % 2 == 0 ? a : b);
  return image;
}

QImage Solid(int size, const QColor& colour) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

TEST(ItemPixmapTest, EachSizeComesFromThatSizeElseTheNearestLargerElseTheLargest) {
  // Each image in a colour of its own tells which one a pixmap came from.
  const std::vector<QImage> icon = {Solid(16, Qt::red), Solid(32, Qt::green), Solid(64, Qt::blue)};
  const std::vector<QImage> small = {Solid(16, Qt::red)};
  struct TCase {
    const std::vector<QImage>* Images;
    int Size;
    QColor Expected;
  };
  const TCase cases[] = {
      {&icon, 16, Qt::red},  {&icon, 22, Qt::green}, {&icon, 24, Qt::green}, {&icon, 32, Qt::green},
      {&icon, 48, Qt::blue}, {&icon, 64, Qt::blue},  {&small, 22, Qt::red},  {&small, 64, Qt::red},
  };
  for (const TCase& c : cases) {
    const QByteArray data = desktop::ItemPixmapData(*c.Images, c.Size);
    ASSERT_EQ(data.size(), c.Size * c.Size * 4);
    for (const QPoint at : {QPoint(0, 0), QPoint(c.Size / 2, c.Size / 3), QPoint(c.Size - 1, c.Size - 1)}) {
      EXPECT_EQ(PixmapPixel(data, c.Size, at.x(), at.y()), c.Expected)
          << c.Images->size() << " images, size " << c.Size << " at " << at.x() << "," << at.y();
    }
  }
  // No image at all: transparent pixels of every size.
  for (const int size : desktop::ItemIconSizes) {
    EXPECT_EQ(desktop::ItemPixmapData({}, size), QByteArray(size * size * 4, '\0')) << size;
  }
}

TEST(ItemPixmapTest, ScalingDownAveragesWithPremultipliedAlphaAndScalingUpByWholeStepsStaysCrisp) {
  struct TCase {
    QImage Source;
    int Size;
    QColor Mean; // every pixel of the result, to within 2 in each channel
  };
  const TCase cases[] = {
      // Pixels of black and white average to grey, not to one of them.
      {Checked(64, 1, Qt::black, Qt::white), 16, QColor(128, 128, 128)},
      {Checked(32, 1, Qt::black, Qt::white), 16, QColor(128, 128, 128)},
      // Opaque red beside clear pixels is half-transparent red, not dark red.
      {Checked(64, 1, Qt::red, Qt::transparent), 32, QColor(255, 0, 0, 128)},
      {Checked(48, 1, Qt::red, Qt::transparent), 24, QColor(255, 0, 0, 128)},
  };
  for (const TCase& c : cases) {
    const QByteArray data = desktop::ItemPixmapData({c.Source}, c.Size);
    int off = 0;
    for (int y = 0; y < c.Size; ++y) {
      for (int x = 0; x < c.Size; ++x) {
        const QColor pixel = PixmapPixel(data, c.Size, x, y);
        if (std::abs(pixel.alpha() - c.Mean.alpha()) > 2 ||
            (pixel.alpha() > 0 &&
             (std::abs(pixel.red() - c.Mean.red()) > 2 || std::abs(pixel.green() - c.Mean.green()) > 2 ||
              std::abs(pixel.blue() - c.Mean.blue()) > 2))) {
          ++off;
        }
      }
    }
    EXPECT_EQ(off, 0) << c.Source.width() << " to " << c.Size << ", e.g. "
                      << PixmapPixel(data, c.Size, 0, 0).name(QColor::HexArgb).toStdString();
  }

  // A 16-pixel checkerboard at 32 and 48: every pixel a whole block of 2 x 2
  // or 3 x 3, in the very colours.
  const QImage board = Checked(16, 1, Qt::black, QColor(255, 255, 255, 200));
  for (const int size : {32, 48}) {
    const int step = size / 16;
    const QByteArray data = desktop::ItemPixmapData({board}, size);
    int off = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        if (PixmapPixel(data, size, x, y) != board.pixelColor(x / step, y / step)) ++off;
    EXPECT_EQ(off, 0) << size;
  }
}

// Counts a signal of the items on the bus.
class TSignalCounter final : public QObject {
  Q_OBJECT
public:
  int Count = 0;
public slots:
  void Seen() { ++Count; }
};

// The watcher's side of the protocol, answered in a thread of its own so
// that the shell's waiting calls to it are answered while the test's thread
// waits in them.
class TFakeWatcherObject final : public QDBusVirtualObject {
public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() == "RegisterStatusNotifierItem") {
      {
        const std::lock_guard lock(Mutex);
        Registered.push_back(message.arguments().value(0).toString());
      }
      connection.send(message.createReply());
      return true;
    }
    if (message.member() == "Get" && message.arguments().value(1).toString() == "IsStatusNotifierHostRegistered") {
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(HostRegistered.load()))));
      return true;
    }
    if (message.member() == "Get" && message.arguments().value(1).toString() == "RegisteredStatusNotifierItems") {
      QStringList listed;
      if (ListsItems) {
        const std::lock_guard lock(Mutex);
        for (const QString& item : Registered) listed.append(item);
      }
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(listed))));
      return true;
    }
    return false;
  }
  std::vector<QString> Registrations() {
    const std::lock_guard lock(Mutex);
    return Registered;
  }

  std::atomic<bool> HostRegistered = true;
  std::atomic<bool> ListsItems = true; // false: a watcher that drops every item

private:
  std::mutex Mutex;
  std::vector<QString> Registered;
};

class StatusNotifierShellTest : public ShellTest {
protected:
  void SetUp() override {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon (package dbus-daemon) is not installed";
    ASSERT_TRUE(Folder.isValid());
    Daemon.start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address=1",
                          "--address=unix:path=" + Folder.path() + "/bus"});
    ASSERT_TRUE(Daemon.waitForReadyRead(10'000)) << "the bus did not start";
    Address = QString::fromLatin1(Daemon.readLine()).trimmed();
    ForceTrayAvailableForTesting(std::nullopt);
    SetTrayBusForTesting(Address.toStdString());
    Peer = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(Address, "test-watcher"));
    ASSERT_TRUE(Peer->isConnected());
    WatcherThread.start();
    Watcher.moveToThread(&WatcherThread);
    ASSERT_TRUE(Peer->registerVirtualObject(desktop::WatcherPath, &Watcher, QDBusConnection::SingleNode));
    Application = CreateWindowRecord("TApplication", "Uhr", 0);
  }

  void TearDown() override {
    ShellTest::TearDown();
    SetTrayBusForTesting(std::nullopt);
    if (Peer) {
      Peer->unregisterObject(desktop::WatcherPath);
      Peer.reset();
      QDBusConnection::disconnectFromBus("test-watcher");
    }
    WatcherThread.quit();
    WatcherThread.wait();
    if (Daemon.state() != QProcess::NotRunning) {
      Daemon.terminate();
      Daemon.waitForFinished(10'000);
    }
  }

  void WatcherComes() { ASSERT_TRUE(Peer->registerService(desktop::WatcherService)); }
  void WatcherGoes() { ASSERT_TRUE(Peer->unregisterService(desktop::WatcherService)); }

  // Waits, with a bound, for what the bus brings: the shell's connection is
  // served by the event loop.
  static bool Eventually(const std::function<bool()>& condition) {
    return QTest::qWaitFor(
        [&] {
          ProcessPendingMessages();
          return condition();
        },
        10'000);
  }

  QDBusMessage CallItem(const QString& service, const QString& interface, const QString& method,
                        const QList<QVariant>& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, desktop::ItemPath, interface, method);
    call.setArguments(arguments);
    // The item lives in this thread: wait with its loop running.
    return Peer->call(call, QDBus::BlockWithGui, 10'000);
  }
  QVariant ItemProperty(const QString& service, const QString& name) {
    const QDBusMessage answer =
        CallItem(service, "org.freedesktop.DBus.Properties", "Get", {QString(desktop::ItemInterface), name});
    if (answer.type() != QDBusMessage::ReplyMessage) return {};
    return qvariant_cast<QDBusVariant>(answer.arguments().value(0)).variant();
  }

  QTemporaryDir Folder;
  QProcess Daemon;
  QString Address;
  std::unique_ptr<QDBusConnection> Peer;
  QThread WatcherThread;
  TFakeWatcherObject Watcher;
  HWND Application = 0;
};

// The (width, height, bytes) records of an a(iiay) value.
std::vector<std::tuple<int, int, QByteArray>> Pixmaps(const QVariant& value) {
  std::vector<std::tuple<int, int, QByteArray>> result;
  const QDBusArgument argument = qvariant_cast<QDBusArgument>(value);
  argument.beginArray();
  while (!argument.atEnd()) {
    int width = 0;
    int height = 0;
    QByteArray data;
    argument.beginStructure();
    argument >> width >> height >> data;
    argument.endStructure();
    result.emplace_back(width, height, data);
  }
  argument.endArray();
  return result;
}

TEST_F(StatusNotifierShellTest, TheItemShowsTitleTipAndEverySizeAndHandsOnTheHostsClicks) {
  EXPECT_FALSE(TrayAvailable()); // a bus without a watcher has no tray
  WatcherComes();
  ASSERT_TRUE(TrayAvailable());
  std::optional<POINT> cursorInCallback;
  const HWND hwnd = MakeWindow(nullptr, [&](const TSeen& seen) -> LRESULT {
    if (seen.Msg == WM_TRAYICON) {
      POINT point{};
      GetCursorPos(&point);
      cursorInCallback = point;
    }
    return 0;
  });
  NOTIFYICONDATAA data = Record(hwnd, "Freitag 01. März 2024 - 12:00:00");
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  ASSERT_EQ(ShellIcons().at(0).TrayKind, "StatusNotifierItem");
  const QString service = QString::fromStdString(ShellIcons().at(0).ItemService);
  ASSERT_TRUE(Eventually([&] { return ShellIcons().at(0).ShownInTray; })) << "the watcher's answer did not come";
  EXPECT_EQ(Watcher.Registrations(), std::vector<QString>{service});
  EXPECT_TRUE(service.startsWith(QString("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid())));

  EXPECT_EQ(ItemProperty(service, "Title").toString(), "Uhr");
  EXPECT_EQ(ItemProperty(service, "ItemIsMenu").toBool(), false);
  EXPECT_EQ(ItemProperty(service, "Category").toString(), "ApplicationStatus");
  const QDBusArgument tip = qvariant_cast<QDBusArgument>(ItemProperty(service, "ToolTip"));
  QString iconName;
  QString title;
  QString text;
  tip.beginStructure();
  tip >> iconName;
  tip.beginArray();
  tip.endArray();
  tip >> title >> text;
  tip.endStructure();
  EXPECT_EQ(title, QString::fromUtf8("Freitag 01. März 2024 - 12:00:00"));

  // Every size, square, in ARGB with the alpha byte first: the red image is
  // FF FF 00 00 in every pixel.
  std::vector<int> sizes;
  for (const auto& [width, height, bytes] : Pixmaps(ItemProperty(service, "IconPixmap"))) {
    sizes.push_back(width);
    EXPECT_EQ(height, width);
    ASSERT_EQ(bytes.size(), width * height * 4);
    EXPECT_EQ(bytes.left(4), QByteArray::fromHex("ffff0000")) << width;
    EXPECT_EQ(bytes.right(4), QByteArray::fromHex("ffff0000")) << width;
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64}));

  // A right click at the point the host names: during the callback the
  // cursor is there, afterwards it is where it is.
  SetCursorPosForTesting(POINT{3, 4});
  EXPECT_EQ(CallItem(service, desktop::ItemInterface, "ContextMenu", {120, 45}).type(), QDBusMessage::ReplyMessage);
  ASSERT_TRUE(Eventually([&] { return !SeenOf(WM_TRAYICON).empty(); }));
  EXPECT_EQ(SeenOf(WM_TRAYICON), (std::vector<TSeen>{{hwnd, WM_TRAYICON, 1, WM_RBUTTONDOWN}}));
  ASSERT_TRUE(cursorInCallback);
  EXPECT_EQ(cursorInCallback->x, 120);
  EXPECT_EQ(cursorInCallback->y, 45);
  POINT after{};
  GetCursorPos(&after);
  EXPECT_EQ(after.x, 3);

  // The left button is the left button; middle and wheel reach nothing;
  // bad arguments are refused.
  Seen.clear();
  CallItem(service, desktop::ItemInterface, "Activate", {1, 2});
  CallItem(service, desktop::ItemInterface, "SecondaryActivate", {1, 2});
  CallItem(service, desktop::ItemInterface, "Scroll", {3, QString("vertical")});
  EXPECT_EQ(CallItem(service, desktop::ItemInterface, "ContextMenu", {QString("x"), 2}).type(),
            QDBusMessage::ErrorMessage);
  ASSERT_TRUE(Eventually([&] { return !SeenOf(WM_TRAYICON).empty(); }));
  ProcessPendingMessages();
  EXPECT_EQ(SeenOf(WM_TRAYICON), (std::vector<TSeen>{{hwnd, WM_TRAYICON, 1, WM_LBUTTONDOWN}}));

  // The item leaves the bus with the icon.
  EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
  EXPECT_TRUE(Eventually([&] { return !Peer->interface()->isServiceRegistered(service).value(); }));
}

TEST_F(StatusNotifierShellTest, ATipIsSignalledOnlyWhenItChanges) {
  WatcherComes();
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd, "12:00:00");
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  const QString service = QString::fromStdString(ShellIcons().at(0).ItemService);
  TSignalCounter toolTips;
  TSignalCounter icons;
  ASSERT_TRUE(Peer->connect(service, desktop::ItemPath, desktop::ItemInterface, "NewToolTip", &toolTips, SLOT(Seen())));
  ASSERT_TRUE(Peer->connect(service, desktop::ItemPath, desktop::ItemInterface, "NewIcon", &icons, SLOT(Seen())));
  // A round trip makes sure the match rules are in force.
  ItemProperty(service, "Id");

  for (int i = 0; i < 3; ++i) Shell_NotifyIconA(NIM_MODIFY, &data); // the same tip, the same image
  NOTIFYICONDATAA next = Record(hwnd, "12:00:01");
  Shell_NotifyIconA(NIM_MODIFY, &next);
  ItemProperty(service, "Id");
  EXPECT_TRUE(Eventually([&] { return toolTips.Count >= 1; }));
  EXPECT_EQ(toolTips.Count, 1);
  EXPECT_EQ(icons.Count, 0);
}

TEST_F(StatusNotifierShellTest, AWatcherThatRestartsGetsTheItemAgainAndOneThatStaysAwayLeavesANotice) {
  WatcherComes();
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  ASSERT_TRUE(Eventually([&] { return ShellIcons().at(0).ShownInTray; }));

  // Gone and back within the grace period: registered again, no notice.
  WatcherGoes();
  ASSERT_TRUE(Eventually([&] { return !ShellIcons().at(0).ShownInTray; }));
  Clock.Advance(TrayLostGraceMs - 1);
  WatcherComes();
  ASSERT_TRUE(Eventually([&] { return Watcher.Registrations().size() == 2; })) << "not registered again";
  EXPECT_TRUE(Eventually([&] { return ShellIcons().at(0).ShownInTray; }));
  Clock.Advance(3 * TrayLostGraceMs);
  ProcessPendingMessages();
  EXPECT_TRUE(SeenOf(WM_TRAYICON).empty());

  // Gone for good: one notice when the grace period is over, none before.
  WatcherGoes();
  ASSERT_TRUE(Eventually([&] { return !ShellIcons().at(0).ShownInTray; }));
  Clock.Advance(TrayLostGraceMs - 1);
  ProcessPendingMessages();
  EXPECT_TRUE(SeenOf(WM_TRAYICON).empty());
  Clock.Advance(1);
  ProcessPendingMessages();
  EXPECT_EQ(SeenOf(WM_TRAYICON), (std::vector<TSeen>{{hwnd, WM_TRAYICON, 1, static_cast<LPARAM>(NIN_TRAYLOST)}}));
  Clock.Advance(3 * TrayLostGraceMs);
  ProcessPendingMessages();
  EXPECT_EQ(SeenOf(WM_TRAYICON).size(), 1u);
  EXPECT_FALSE(TrayAvailable());

  // A watcher that comes later takes the icon still kept, and is a tray for
  // the next hide.
  WatcherComes();
  EXPECT_TRUE(Eventually([&] { return Watcher.Registrations().size() == 3; }));
  EXPECT_TRUE(TrayAvailable());
  EXPECT_EQ(ActiveTimerCount(), 0);
}

// A node of a menu's layout on the bus, (ia{sv}av).
struct TMenuNode {
  int Id = 0;
  QVariantMap Properties;
  std::vector<TMenuNode> Children;
};

TMenuNode ReadMenuNode(const QDBusArgument& in) {
  TMenuNode node;
  in.beginStructure();
  in >> node.Id >> node.Properties;
  in.beginArray();
  while (!in.atEnd()) {
    QDBusVariant child;
    in >> child;
    node.Children.push_back(ReadMenuNode(qvariant_cast<QDBusArgument>(child.variant())));
  }
  in.endArray();
  in.endStructure();
  return node;
}

TEST_F(StatusNotifierShellTest, TheItemsMenuIsTheOneTheWindowOpensAndAChoiceRunsItsItem) {
  WatcherComes();
  // The window opens its menu as a popup menu does: it takes the shell's
  // request and describes its items, runs the chosen one, or opens.
  std::vector<TTrayMenuItem> items = {
      {0, "&Anzeigen", true, false, {}},
      {1, "-", true, false, {}},
      {3, "Be_enden", false, false, {}},
      {4, "Mehr", true, false, {{0, "Eins", true, true, {}}}},
  };
  std::vector<TTrayMenuRequest> requests;
  const HWND hwnd = MakeWindow(nullptr, [&](const TSeen& seen) -> LRESULT {
    if (seen.Msg == WM_TRAYICON && seen.LParam == WM_RBUTTONDOWN) {
      requests.push_back(TakeTrayMenuRequest());
      if (requests.back().Mode == TTrayMenuMode::Describe) AnswerTrayMenuRequest(items);
      // Taken once: a second menu opened meanwhile opens as usual.
      EXPECT_EQ(TakeTrayMenuRequest().Mode, TTrayMenuMode::Open);
    }
    return 0;
  });
  NOTIFYICONDATAA data = Record(hwnd);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  const QString service = QString::fromStdString(ShellIcons().at(0).ItemService);
  ASSERT_TRUE(Eventually([&] { return ShellIcons().at(0).ShownInTray; }));

  const QString menuPath = qvariant_cast<QDBusObjectPath>(ItemProperty(service, "Menu")).path();
  ASSERT_EQ(menuPath, "/StatusNotifierItem/Menu");
  const auto callMenu = [&](const QString& method, const QList<QVariant>& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, menuPath, "com.canonical.dbusmenu", method);
    call.setArguments(arguments);
    return Peer->call(call, QDBus::BlockWithGui, 10'000);
  };
  const auto layout = [&](uint* revision = nullptr) {
    const QDBusMessage answer = callMenu("GetLayout", {0, -1, QStringList()});
    EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    if (revision) *revision = answer.arguments().value(0).toUInt();
    return ReadMenuNode(qvariant_cast<QDBusArgument>(answer.arguments().value(1)));
  };

  uint revision = 0;
  const TMenuNode root = layout(&revision);
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().Mode, TTrayMenuMode::Describe);
  EXPECT_EQ(root.Id, 0);
  ASSERT_EQ(root.Children.size(), 4u);
  EXPECT_EQ(root.Children[0].Properties.value("label").toString(), "_Anzeigen");
  EXPECT_FALSE(root.Children[0].Properties.contains("enabled"));
  EXPECT_EQ(root.Children[1].Properties.value("type").toString(), "separator");
  EXPECT_EQ(root.Children[2].Properties.value("label").toString(), "Be__enden");
  EXPECT_EQ(root.Children[2].Properties.value("enabled"), QVariant(false));
  EXPECT_EQ(root.Children[3].Properties.value("children-display").toString(), "submenu");
  ASSERT_EQ(root.Children[3].Children.size(), 1u);
  EXPECT_EQ(root.Children[3].Children[0].Properties.value("toggle-state").toInt(), 1);
  // Depth 1: the items without theirs.
  const QDBusMessage shallow = callMenu("GetLayout", {0, 1, QStringList{"label"}});
  const TMenuNode top = ReadMenuNode(qvariant_cast<QDBusArgument>(shallow.arguments().value(1)));
  ASSERT_EQ(top.Children.size(), 4u);
  EXPECT_TRUE(top.Children[3].Children.empty());
  EXPECT_EQ(top.Children[0].Properties.keys(), QStringList{"label"});

  // A click in the host's menu runs the item by its place among all items.
  requests.clear();
  const struct {
    int Id;
    const char* Event;
    std::vector<int> Chosen; // empty: nothing runs
  } events[] = {
      {root.Children[0].Id, "clicked", {0}},
      {root.Children[3].Children[0].Id, "clicked", {4, 0}},
      {root.Children[0].Id, "hovered", {}},
      {999, "clicked", {}},
  };
  for (const auto& e : events) {
    requests.clear();
    EXPECT_EQ(callMenu("Event", {e.Id, QString(e.Event), QVariant::fromValue(QDBusVariant(QString())), 0u}).type(),
              QDBusMessage::ReplyMessage);
    if (e.Chosen.empty()) {
      QCoreApplication::processEvents();
      ProcessPendingMessages();
      EXPECT_TRUE(requests.empty()) << e.Id << " " << e.Event;
    } else {
      ASSERT_TRUE(Eventually([&] { return !requests.empty(); })) << e.Id;
      EXPECT_EQ(requests[0].Mode, TTrayMenuMode::Choose);
      EXPECT_EQ(requests[0].Chosen, e.Chosen);
    }
  }

  // Before the host shows the menu it asks whether it changed.
  EXPECT_EQ(callMenu("AboutToShow", {0}).arguments().value(0), QVariant(false));
  TSignalCounter updates;
  ASSERT_TRUE(Peer->connect(service, menuPath, "com.canonical.dbusmenu", "LayoutUpdated", &updates, SLOT(Seen())));
  items[0].Caption = "Zeigen";
  EXPECT_EQ(callMenu("AboutToShow", {0}).arguments().value(0), QVariant(true));
  uint newRevision = 0;
  EXPECT_EQ(layout(&newRevision).Children[0].Properties.value("label").toString(), "Zeigen");
  EXPECT_GT(newRevision, revision);
  EXPECT_TRUE(Eventually([&] { return updates.Count == 1; }));

  // A plain right click of the host still opens the window's own menu; a
  // method the item does not have is named as such.
  requests.clear();
  CallItem(service, desktop::ItemInterface, "ContextMenu", {10, 10});
  ASSERT_TRUE(Eventually([&] { return !requests.empty(); }));
  EXPECT_EQ(requests[0].Mode, TTrayMenuMode::Open);
  EXPECT_EQ(CallItem(service, desktop::ItemInterface, "XAyatanaSecondaryActivate", {1, 2}).errorName(),
            "org.freedesktop.DBus.Error.UnknownMethod");
  Shell_NotifyIconA(NIM_DELETE, &data);
}

TEST_F(StatusNotifierShellTest, AWatcherThatDropsTheItemIsAskedTwiceMoreThenTheWindowIsTold) {
  WatcherComes();
  Watcher.ListsItems = false;
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  ASSERT_TRUE(Eventually([&] { return ShellIcons().at(0).ShownInTray; }));
  const QString service = QString::fromStdString(ShellIcons().at(0).ItemService);
  const auto drop = [&] {
    Peer->send(
        QDBusMessage::createSignal(desktop::WatcherPath, desktop::WatcherInterface, "StatusNotifierItemUnregistered")
        << service);
  };
  for (size_t asked = 2; asked <= 3; ++asked) {
    drop();
    ASSERT_TRUE(Eventually([&] { return Watcher.Registrations().size() == asked; })) << "not asked again";
    ASSERT_TRUE(Eventually([&] { return ShellIcons().at(0).ShownInTray; }));
  }
  drop();
  ASSERT_TRUE(Eventually([&] { return !ShellIcons().at(0).ShownInTray; })) << "the dropped item counts as shown";
  Clock.Advance(TrayLostGraceMs);
  ProcessPendingMessages();
  EXPECT_EQ(SeenOf(WM_TRAYICON), (std::vector<TSeen>{{hwnd, WM_TRAYICON, 1, static_cast<LPARAM>(NIN_TRAYLOST)}}));
  EXPECT_EQ(Watcher.Registrations().size(), 3u);

  // A watcher that lists it: a notice about another item changes nothing.
  Watcher.ListsItems = true;
  Shell_NotifyIconA(NIM_DELETE, &data);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  ASSERT_TRUE(Eventually([&] { return ShellIcons().at(0).ShownInTray; }));
  const size_t before = Watcher.Registrations().size();
  drop();
  QTest::qWait(0);
  for (int i = 0; i < 20; ++i) ProcessPendingMessages(), QCoreApplication::processEvents();
  EXPECT_TRUE(ShellIcons().at(0).ShownInTray);
  EXPECT_EQ(Watcher.Registrations().size(), before);
}

// The rendering of the application icon at size pixels from the build.
QImage Rendering(int size) {
  const QString path = QStringLiteral(UHR_ICON_DIR "/uhr-%1.png").arg(size);
  QImage image(path);
  EXPECT_FALSE(image.isNull()) << path.toStdString();
  return image;
}

// The image's pixels as the host takes them, alpha first, from QColor.
QByteArray HostBytes(const QImage& image) {
  QByteArray bytes;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      for (const int v : {c.alpha(), c.red(), c.green(), c.blue()}) bytes.append(static_cast<char>(v));
    }
  }
  return bytes;
}

TEST_F(StatusNotifierShellTest, EverySizeIsTheRenderingOfThatSizeAndAOneImageIconStillFillsEverySize) {
  WatcherComes();
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd);
  // The renderings out of order, with one larger than the tray needs.
  std::vector<QImage> renderings;
  for (const int size : {48, 16, 256, 64, 24, 32, 22}) renderings.push_back(Rendering(size));
  data.hIcon = CreateIconFromImages(renderings);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  DestroyIcon(data.hIcon); // the shell keeps its own copy of every size
  const QString service = QString::fromStdString(ShellIcons().at(0).ItemService);
  TSignalCounter icons;
  ASSERT_TRUE(Peer->connect(service, desktop::ItemPath, desktop::ItemInterface, "NewIcon", &icons, SLOT(Seen())));
  ItemProperty(service, "Id");

  std::vector<int> sizes;
  for (const auto& [width, height, bytes] : Pixmaps(ItemProperty(service, "IconPixmap"))) {
    sizes.push_back(width);
    EXPECT_EQ(height, width);
    EXPECT_TRUE(bytes == HostBytes(Rendering(width))) << "the " << width << "-pixel pixmap is not the rendering";
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64}));

  // The same images under a new handle change nothing, nor does one more
  // size that no pixmap is made from; an icon of the 32-pixel rendering
  // alone is news, and fills every size from it.
  data.hIcon = CreateIconFromImages(renderings);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &data));
  renderings.push_back(Rendering(128));
  data.hIcon = CreateIconFromImages(renderings);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &data));
  const QImage standard = Rendering(32);
  data.hIcon = CreateIconFromImage(standard);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &data));
  ItemProperty(service, "Id");
  EXPECT_TRUE(Eventually([&] { return icons.Count >= 1; }));
  EXPECT_EQ(icons.Count, 1);
  sizes.clear();
  for (const auto& [width, height, bytes] : Pixmaps(ItemProperty(service, "IconPixmap"))) {
    sizes.push_back(width);
    ASSERT_EQ(bytes.size(), width * height * 4);
    if (width == 32) {
      EXPECT_TRUE(bytes == HostBytes(standard));
    }
    if (width == 64) {
      // Twice the size: each pixel of the image is a block of 2 x 2.
      EXPECT_EQ(PixmapPixel(bytes, 64, 41, 40), PixmapPixel(HostBytes(standard), 32, 20, 20));
      EXPECT_EQ(PixmapPixel(bytes, 64, 63, 63), PixmapPixel(HostBytes(standard), 32, 31, 31));
    }
    // Smaller sizes are scaled down from it: the round face's clear corners
    // stay clear, its middle stays opaque.
    EXPECT_EQ(PixmapPixel(bytes, width, 0, 0).alpha(), 0) << width;
    EXPECT_EQ(PixmapPixel(bytes, width, width / 2, width / 2).alpha(), 255) << width;
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64}));
}

// An installed icon theme that holds the program's icon, as its package
// installs it: the item names the icon and sends no pixmaps, while a theme
// that lacks a size or holds another picture at one leaves the pixmaps.
TEST_F(StatusNotifierShellTest, AnInstalledThemeIconOfTheSamePictureIsOfferedByNameInsteadOfPixmaps) {
  WatcherComes();
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd);
  std::vector<QImage> renderings;
  for (const int size : {16, 22, 24, 32, 48, 64, 256}) renderings.push_back(Rendering(size));
  data.hIcon = CreateIconFromImages(renderings);
  const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
  const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
  struct TCase {
    const char* Theme;
    int Missing;   // a size the theme lacks, or 0
    int Different; // a size where the theme holds another picture, or 0
    bool ByName;
  } cases[] = {
      {"every size the same", 0, 0, true},
      {"the 24-pixel size missing", 24, 0, false},
      {"another picture at 48 pixels", 0, 48, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Theme);
    QTemporaryDir share;
    ASSERT_TRUE(share.isValid());
    const QString name = QCoreApplication::applicationName();
    for (const int size : desktop::ItemIconSizes) {
      if (size == c.Missing) continue;
      const QString folder = QStringLiteral("%1/icons/hicolor/%2x%2/apps").arg(share.path()).arg(size);
      ASSERT_TRUE(QDir().mkpath(folder));
      QImage image = Rendering(size);
      if (size == c.Different) image.setPixelColor(size / 2, size / 2, Qt::red);
      ASSERT_TRUE(image.save(folder + "/" + name + ".png"));
    }
    qputenv("XDG_DATA_HOME", (Folder.path() + "/no-data").toLocal8Bit());
    qputenv("XDG_DATA_DIRS", ("/nonexistent:" + share.path()).toLocal8Bit());
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
    const QString service = QString::fromStdString(ShellIcons().at(0).ItemService);
    const std::vector<std::tuple<int, int, QByteArray>> pixmaps = Pixmaps(ItemProperty(service, "IconPixmap"));
    if (c.ByName) {
      EXPECT_EQ(ItemProperty(service, "IconName").toString(), ItemProperty(service, "Id").toString());
      EXPECT_EQ(ItemProperty(service, "IconThemePath").toString(), share.path() + "/icons");
      EXPECT_TRUE(pixmaps.empty());
    } else {
      EXPECT_EQ(ItemProperty(service, "IconName").toString(), QString());
      EXPECT_EQ(ItemProperty(service, "IconThemePath").toString(), QString());
      EXPECT_EQ(pixmaps.size(), std::size(desktop::ItemIconSizes));
    }
    Shell_NotifyIconA(NIM_DELETE, &data);
  }
  qputenv("XDG_DATA_DIRS", dataDirs);
  qputenv("XDG_DATA_HOME", dataHome);
  DestroyIcon(data.hIcon);
}

TEST_F(StatusNotifierShellTest, AWatcherWithoutAHostIsNoTray) {
  Watcher.HostRegistered = false;
  WatcherComes();
  EXPECT_FALSE(TrayAvailable());
  Watcher.HostRegistered = true;
  EXPECT_TRUE(TrayAvailable());
}

} // namespace
} // namespace win32::test

#include "ShellTests.moc"
