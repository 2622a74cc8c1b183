// The notification area on a StatusNotifierItem host, as far as it is the
// shell's: the host's clicks as the icon's callback, with GetCursorPos at the
// host's point, the application's title, the menu of each icon's provider,
// the copy of the icon's every size, and NIN_TRAYLOST on the shell's clock.
// The item and the icon's life on the trays are the desktop layer's
// (tests/platform/desktop: TrayIconTests, NotificationAreaTests).

#include "../desktop/TrayBus.h"
#include "ShellFixture.h"
#include "platform/desktop/StatusNotifierItem.h"

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QTest>

#include <vector>

namespace win32::test {
namespace {

using desktop::test::HostBytes;
using desktop::test::Pixmaps;
using desktop::test::ReadMenuNode;
using desktop::test::Rendering;
using desktop::test::TMenuNode;

class StatusNotifierShellTest : public ShellTest {
protected:
  void SetUp() override {
    if (!desktop::test::TFakeSessionBus::DaemonInstalled()) {
      GTEST_SKIP() << "dbus-daemon (package dbus-daemon) is not installed";
    }
    QString why;
    ASSERT_TRUE(Bus.Start(&why)) << why.toStdString();
    ForceTrayAvailableForTesting(std::nullopt);
    SetTrayBusForTesting(Bus.Address.toStdString());
    SetApplicationTitleSource([] { return std::string("Uhr"); });
    // The item's own icon theme goes into the test's folder (mode 0700).
    RuntimeFolder = qgetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(RuntimeDir.isValid());
    qputenv("XDG_RUNTIME_DIR", RuntimeDir.path().toLocal8Bit());
  }

  void TearDown() override {
    ShellTest::TearDown();
    if (RuntimeFolder.isNull()) {
      qunsetenv("XDG_RUNTIME_DIR");
    } else {
      qputenv("XDG_RUNTIME_DIR", RuntimeFolder);
    }
    SetApplicationTitleSource(nullptr);
    SetTrayBusForTesting(std::nullopt);
  }

  // The watcher takes its name and has a host: the shell knows it as a tray
  // once the bus has told it.
  void WatcherComes() {
    ASSERT_TRUE(Bus.WatcherComes());
    WatchTrays();
    ASSERT_TRUE(Eventually([] { return TrayAvailable(); })) << "the watcher is not known";
  }

  // Waits, with a bound, for what the bus brings and the messages it posts.
  static bool Eventually(const std::function<bool()>& condition) {
    return QTest::qWaitFor(
        [&] {
          ProcessPendingMessages();
          return condition();
        },
        10'000);
  }

  QDBusMessage CallItem(const QString& service, const QString& method, const QList<QVariant>& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, desktop::ItemPath, desktop::ItemInterface, method);
    call.setArguments(arguments);
    return Bus.Peer->call(call, QDBus::BlockWithGui, 10'000);
  }
  QDBusMessage CallMenu(const QString& service, const QString& method, const QList<QVariant>& arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, "/StatusNotifierItem/Menu", "com.canonical.dbusmenu", method);
    call.setArguments(arguments);
    return Bus.Peer->call(call, QDBus::BlockWithGui, 10'000);
  }
  QVariant ItemProperty(const QString& service, const QString& name) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, desktop::ItemPath, "org.freedesktop.DBus.Properties", "Get");
    call.setArguments({QString(desktop::ItemInterface), name});
    const QDBusMessage answer = Bus.Peer->call(call, QDBus::BlockWithGui, 10'000);
    if (answer.type() != QDBusMessage::ReplyMessage) return {};
    return qvariant_cast<QDBusVariant>(answer.arguments().value(0)).variant();
  }
  QString Service() { return QString::fromStdString(ShellIcons().at(0).ItemService); }

  desktop::test::TFakeSessionBus Bus;
  QTemporaryDir RuntimeDir;
  QByteArray RuntimeFolder;
};

TEST_F(StatusNotifierShellTest, TheHostsClicksAreTheCallbackWithTheCursorAtTheHostsPoint) {
  std::optional<POINT> cursorInCallback;
  const HWND hwnd = MakeWindow(nullptr, [&](const TSeen& seen) -> LRESULT {
    if (seen.Msg == WM_TRAYICON) {
      POINT point{};
      GetCursorPos(&point);
      cursorInCallback = point;
    }
    return 0;
  });
  EXPECT_FALSE(TrayAvailable()); // a bus without a watcher has no tray
  WatcherComes();
  NOTIFYICONDATAA data = Record(hwnd, "Freitag 01. März 2024 - 12:00:00");
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  ASSERT_EQ(ShellIcons().at(0).TrayKind, "StatusNotifierItem");
  const QString service = Service();
  ASSERT_TRUE(Eventually([&] { return ShellIcons().at(0).ShownInTray; })) << "the watcher's answer did not come";
  EXPECT_TRUE(service.startsWith(QString("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid())));
  // The title is the application's, as its owner hands it in.
  EXPECT_EQ(ItemProperty(service, "Title").toString(), "Uhr");

  // A right click at the point the host names: during the callback the
  // cursor is there, afterwards it is where it is.
  SetCursorPosForTesting(POINT{3, 4});
  EXPECT_EQ(CallItem(service, "ContextMenu", {120, 45}).type(), QDBusMessage::ReplyMessage);
  ASSERT_TRUE(Eventually([&] { return !SeenOf(WM_TRAYICON).empty(); }));
  EXPECT_EQ(SeenOf(WM_TRAYICON), (std::vector<TSeen>{{hwnd, WM_TRAYICON, 1, WM_RBUTTONDOWN}}));
  ASSERT_TRUE(cursorInCallback);
  EXPECT_EQ(cursorInCallback->x, 120);
  EXPECT_EQ(cursorInCallback->y, 45);
  POINT after{};
  GetCursorPos(&after);
  EXPECT_EQ(after.x, 3);

  // The left button is WM_LBUTTONDOWN; middle and wheel reach nothing.
  Seen.clear();
  CallItem(service, "Activate", {1, 2});
  CallItem(service, "SecondaryActivate", {1, 2});
  CallItem(service, "Scroll", {3, QString("vertical")});
  ASSERT_TRUE(Eventually([&] { return !SeenOf(WM_TRAYICON).empty(); }));
  ProcessPendingMessages();
  EXPECT_EQ(SeenOf(WM_TRAYICON), (std::vector<TSeen>{{hwnd, WM_TRAYICON, 1, WM_LBUTTONDOWN}}));

  // The item leaves the bus with the icon.
  EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
  EXPECT_TRUE(Eventually([&] { return !Bus.Peer->interface()->isServiceRegistered(service).value(); }));
}

// The icon's loss is the callback with NIN_TRAYLOST, once, when the grace is
// over on the shell's clock, whose timers are the shell's own.
TEST_F(StatusNotifierShellTest, ALostIconTellsItsWindowOnceWhenTheGraceIsOver) {
  WatcherComes();
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  ASSERT_TRUE(Eventually([&] { return ShellIcons().at(0).ShownInTray; }));
  ASSERT_TRUE(Bus.WatcherGoes());
  ASSERT_TRUE(Eventually([&] { return !ShellIcons().at(0).ShownInTray && ActiveTimerCount() == 1; }))
      << "the watcher's end went unnoticed";
  Clock.Advance(TrayLostGraceMs - 1);
  ProcessPendingMessages();
  EXPECT_TRUE(SeenOf(WM_TRAYICON).empty());
  Clock.Advance(1);
  ProcessPendingMessages();
  EXPECT_EQ(SeenOf(WM_TRAYICON), (std::vector<TSeen>{{hwnd, WM_TRAYICON, 1, static_cast<LPARAM>(NIN_TRAYLOST)}}));
  Clock.Advance(3 * TrayLostGraceMs);
  ProcessPendingMessages();
  EXPECT_EQ(SeenOf(WM_TRAYICON).size(), 1u);
  EXPECT_EQ(ActiveTimerCount(), 0);
}

// Each icon's menu is its own provider's, handed in before the icon is there
// as the program does at start-up; a choice runs the item from the loop.
TEST_F(StatusNotifierShellTest, TheItemsMenuIsTheOneItsProviderDescribesAndAChoiceRunsItsItem) {
  WatcherComes();
  const std::vector<TTrayMenuItem> items = {{0, "&Anzeigen", true, false, {}},
                                            {4, "Mehr", true, false, {{0, "Eins", true, true, {}}}}};
  int described = 0;
  std::vector<std::vector<int>> chosen;
  const HWND hwnd = MakeWindow();
  SetTrayMenuProvider(hwnd, 1,
                      {[&] {
                         ++described;
                         return items;
                       },
                       [&](const std::vector<int>& path) { chosen.push_back(path); }});
  // Another icon's provider is never asked.
  SetTrayMenuProvider(hwnd, 2, {[] { return std::vector<TTrayMenuItem>{{0, "Falsch", true, false, {}}}; }, {}});
  NOTIFYICONDATAA data = Record(hwnd);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  const QString service = Service();
  ASSERT_TRUE(Eventually([&] { return ShellIcons().at(0).ShownInTray; }));

  const QDBusMessage answer = CallMenu(service, "GetLayout", {0, -1, QStringList()});
  const TMenuNode root = ReadMenuNode(answer.arguments().value(1));
  EXPECT_GE(described, 1);
  ASSERT_EQ(root.Children.size(), 2u);
  EXPECT_EQ(root.Children[0].Properties.value("label").toString(), "_Anzeigen");
  ASSERT_EQ(root.Children[1].Children.size(), 1u);

  // The choice runs the provider's item by its place at each level.
  EXPECT_EQ(
      CallMenu(service, "Event",
               {root.Children[1].Children[0].Id, QString("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u})
          .type(),
      QDBusMessage::ReplyMessage);
  ASSERT_TRUE(Eventually([&] { return !chosen.empty(); }));
  EXPECT_EQ(chosen, (std::vector<std::vector<int>>{{4, 0}}));

  // A plain right click of the host reaches the window (which opens its own
  // menu) and asks no provider.
  described = 0;
  CallItem(service, "ContextMenu", {10, 10});
  ASSERT_TRUE(Eventually([&] { return !SeenOf(WM_TRAYICON).empty(); }));
  EXPECT_EQ(SeenOf(WM_TRAYICON), (std::vector<TSeen>{{hwnd, WM_TRAYICON, 1, WM_RBUTTONDOWN}}));
  EXPECT_EQ(described, 0);
  Shell_NotifyIconA(NIM_DELETE, &data);
}

// The shell copies every size of the icon at the request, in any order, so
// the program may free its handle at once.
TEST_F(StatusNotifierShellTest, TheShellKeepsItsOwnCopyOfEverySize) {
  WatcherComes();
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd);
  // The renderings out of order, with one larger than the tray needs.
  std::vector<QImage> renderings;
  for (const int size : {48, 16, 256, 64, 24, 32, 22}) renderings.push_back(Rendering(size));
  data.hIcon = CreateIconFromImages(renderings);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  DestroyIcon(data.hIcon);
  std::vector<int> sizes;
  for (const auto& [width, height, bytes] : Pixmaps(ItemProperty(Service(), "IconPixmap"))) {
    sizes.push_back(width);
    EXPECT_EQ(height, width);
    EXPECT_TRUE(bytes == HostBytes(Rendering(width))) << "the " << width << "-pixel pixmap is not the rendering";
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64}));
  Shell_NotifyIconA(NIM_DELETE, &data);
}

} // namespace
} // namespace win32::test
