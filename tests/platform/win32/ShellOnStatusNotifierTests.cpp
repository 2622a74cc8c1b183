// The notification area on a StatusNotifierItem host: the desktop layer's
// item (StatusNotifierItem.h) as the shell shows it, on a private bus with a
// watcher of the test's: its properties, its menu, the host's clicks, and a
// watcher that comes, goes or drops the item.

#include "../desktop/ItemPixels.h"
#include "ShellFixture.h"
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

using desktop::test::PixmapPixel;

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
      if (Refusals > 0) {
        --Refusals;
        // As a watcher answers that owns its name before it serves its object.
        connection.send(message.createErrorReply("org.freedesktop.DBus.Error.UnknownObject", "not yet"));
      } else {
        connection.send(message.createReply());
      }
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
  std::atomic<int> Refusals = 0;       // registrations still to be refused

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
    SetApplicationTitleSource([] { return std::string("Uhr"); });
    // The item's own icon theme goes into the test's folder (mode 0700).
    RuntimeFolder = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", Folder.path().toLocal8Bit());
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

  // The watcher takes its name; with a host, the shell knows it as a tray
  // once the bus has told it (nothing of the shell waits for the bus).
  void WatcherComes() {
    ASSERT_TRUE(Peer->registerService(desktop::WatcherService));
    WatchTrays();
    if (Watcher.HostRegistered) {
      ASSERT_TRUE(Eventually([] { return TrayAvailable(); })) << "the watcher is not known";
    }
  }
  void HostChanged() {
    Peer->send(QDBusMessage::createSignal(
        desktop::WatcherPath, desktop::WatcherInterface,
        Watcher.HostRegistered ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered"));
  }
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

  // The only icon has lost its tray and the shell has taken it in: the
  // grace runs (the shell's only timer here), so that advancing the clock by
  // the grace tells the window. The shell looks at its icons from the loop,
  // after the notice that made it look, so the item's own state changes first.
  static bool GraceRuns() { return !ShellIcons().at(0).ShownInTray && ActiveTimerCount() == 1; }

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
  QByteArray RuntimeFolder;
  QProcess Daemon;
  QString Address;
  std::unique_ptr<QDBusConnection> Peer;
  QThread WatcherThread;
  TFakeWatcherObject Watcher;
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
  ASSERT_TRUE(Eventually([&] { return GraceRuns(); })) << "the watcher's end went unnoticed";
  Clock.Advance(TrayLostGraceMs - 1);
  WatcherComes();
  ASSERT_TRUE(Eventually([&] { return Watcher.Registrations().size() == 2; })) << "not registered again";
  EXPECT_TRUE(Eventually([&] { return ShellIcons().at(0).ShownInTray; }));
  Clock.Advance(3 * TrayLostGraceMs);
  ProcessPendingMessages();
  EXPECT_TRUE(SeenOf(WM_TRAYICON).empty());

  // Gone for good: one notice when the grace period is over, none before.
  WatcherGoes();
  ASSERT_TRUE(Eventually([&] { return GraceRuns(); })) << "the watcher's end went unnoticed";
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

TEST_F(StatusNotifierShellTest, TheItemsMenuIsTheOneItsProviderDescribesAndAChoiceRunsItsItem) {
  WatcherComes();
  std::vector<TTrayMenuItem> items = {
      {0, "&Anzeigen", true, false, {}},
      {1, "-", true, false, {}},
      {3, "Be_enden", false, false, {}},
      {4, "Mehr", true, false, {{0, "Eins", true, true, {}}}},
  };
  int described = 0;
  std::vector<std::vector<int>> chosen;
  const HWND hwnd = MakeWindow();
  // Handed in before the icon is there, as the program does at start-up;
  // another icon's provider is never asked.
  SetTrayMenuProvider(hwnd, 1,
                      {[&] {
                         ++described;
                         return items;
                       },
                       [&](const std::vector<int>& path) { chosen.push_back(path); }});
  SetTrayMenuProvider(hwnd, 2, {[] { return std::vector<TTrayMenuItem>{{0, "Falsch", true, false, {}}}; }, {}});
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
  EXPECT_GE(described, 1);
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
    chosen.clear();
    EXPECT_EQ(callMenu("Event", {e.Id, QString(e.Event), QVariant::fromValue(QDBusVariant(QString())), 0u}).type(),
              QDBusMessage::ReplyMessage);
    if (e.Chosen.empty()) {
      QCoreApplication::processEvents();
      ProcessPendingMessages();
      EXPECT_TRUE(chosen.empty()) << e.Id << " " << e.Event;
    } else {
      ASSERT_TRUE(Eventually([&] { return !chosen.empty(); })) << e.Id;
      EXPECT_EQ(chosen, std::vector<std::vector<int>>{e.Chosen});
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

  // A plain right click of the host still reaches the window (which opens
  // its own menu) and asks no provider; a method the item does not have is
  // named as such.
  Seen.clear();
  described = 0;
  CallItem(service, desktop::ItemInterface, "ContextMenu", {10, 10});
  ASSERT_TRUE(Eventually([&] { return !SeenOf(WM_TRAYICON).empty(); }));
  EXPECT_EQ(SeenOf(WM_TRAYICON), (std::vector<TSeen>{{hwnd, WM_TRAYICON, 1, WM_RBUTTONDOWN}}));
  EXPECT_EQ(described, 0);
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
  ASSERT_TRUE(Eventually([&] { return GraceRuns(); })) << "the dropped item counts as shown, or no grace runs";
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
// that lacks a size or holds another picture at one leaves the pixmaps and
// the icon named in a theme of the program's own.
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
      // Named in the program's own theme in the runtime folder, whose files
      // are the pixmaps, which are offered as well.
      const QString themes = ItemProperty(service, "IconThemePath").toString();
      EXPECT_EQ(ItemProperty(service, "IconName").toString(), ItemProperty(service, "Id").toString());
      EXPECT_EQ(themes, QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/" + name + "-icons");
      ASSERT_EQ(pixmaps.size(), std::size(desktop::ItemIconSizes));
      for (const auto& [width, height, bytes] : pixmaps) {
        const QImage file(QStringLiteral("%1/hicolor/%2x%2/apps/%3.png").arg(themes).arg(width).arg(name));
        EXPECT_EQ(desktop::ItemPixmapData({file}, width), bytes) << width;
      }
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
  ProcessPendingMessages();
  EXPECT_FALSE(TrayAvailable());
  Watcher.HostRegistered = true;
  HostChanged();
  EXPECT_TRUE(Eventually([] { return TrayAvailable(); }));
  Watcher.HostRegistered = false;
  HostChanged();
  EXPECT_TRUE(Eventually([] { return !TrayAvailable(); }));
}

// A watcher that refuses the item (as one that is still starting does) is
// asked again at growing intervals while it lives; meanwhile no tray shows
// the icon, and once the grace is over the window is told, as for a tray
// that went. A later acceptance shows it.
TEST_F(StatusNotifierShellTest, ARefusedRegistrationIsTriedAgainAtGrowingIntervalsAndCountsAsNoTray) {
  WatcherComes();
  Watcher.Refusals = 100;
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  const auto registrations = [&] { return Watcher.Registrations().size(); };
  ASSERT_TRUE(Eventually([&] { return registrations() == 1 && ActiveTimerCount() == 2; }))
      << "no retry timer beside the grace";
  EXPECT_FALSE(ShellIcons().at(0).ShownInTray);
  // 1 s, then 2 s, then 4 s: one registration each, none in between.
  for (const UINT interval : {1000u, 2000u, 4000u}) {
    const std::size_t before = registrations();
    Clock.Advance(interval - 1);
    ProcessPendingMessages();
    EXPECT_EQ(registrations(), before) << interval;
    Clock.Advance(1);
    // Asked again, and the refusal taken in: the next try is set (beside the
    // grace while it runs, five seconds from the hide).
    const int timers = interval == 4000u ? 1 : 2;
    EXPECT_TRUE(Eventually([&] { return registrations() == before + 1 && ActiveTimerCount() == timers; })) << interval;
    if (interval == 4000u) {
      // 7 s have passed: the grace is over and the window told, once.
      EXPECT_EQ(SeenOf(WM_TRAYICON), (std::vector<TSeen>{{hwnd, WM_TRAYICON, 1, static_cast<LPARAM>(NIN_TRAYLOST)}}));
    }
  }
  Watcher.Refusals = 0;
  Clock.Advance(8000);
  EXPECT_TRUE(Eventually([&] { return ShellIcons().at(0).ShownInTray; }));
  // Shown: the retries end.
  const std::size_t shown = registrations();
  Clock.Advance(64000);
  ProcessPendingMessages();
  EXPECT_EQ(registrations(), shown);
  EXPECT_EQ(ActiveTimerCount(), 0);
}

// Another program holds the item's first names of this process: the bus's
// answer says so, and the item takes the next free one at once, registered
// and shown with no time passing (no grace, no retry).
TEST_F(StatusNotifierShellTest, ANameThatAnotherProgramHoldsIsPassedOverForTheNext) {
  const QString prefix = QString("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid());
  const QStringList taken = {prefix + "1", prefix + "2", prefix + "3"};
  for (const QString& name : taken) ASSERT_TRUE(Peer->registerService(name)) << name.toStdString();
  WatcherComes();
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  ASSERT_TRUE(Eventually([&] { return ShellIcons().at(0).ShownInTray; })) << "the item was not shown";
  const QString service = QString::fromStdString(ShellIcons().at(0).ItemService);
  EXPECT_TRUE(service.startsWith(prefix)) << service.toStdString();
  EXPECT_FALSE(taken.contains(service)) << service.toStdString();
  EXPECT_EQ(Watcher.Registrations(), std::vector<QString>{service});
  const QString owner = Peer->interface()->serviceOwner(service).value();
  EXPECT_FALSE(owner.isEmpty());
  EXPECT_NE(owner, Peer->baseService());
  EXPECT_EQ(ItemProperty(service, "Title").toString(), "Uhr");
  EXPECT_TRUE(SeenOf(WM_TRAYICON).empty());
  // Taken off, the item gives its name back.
  Shell_NotifyIconA(NIM_DELETE, &data);
  EXPECT_TRUE(Eventually([&] { return !Peer->interface()->isServiceRegistered(service).value(); }));
}

// A watcher whose hosts (followed by their own names on the bus) have all
// gone is no tray, even though it still says that it has a host.
TEST_F(StatusNotifierShellTest, AWatcherWhoseHostsNamesHaveGoneIsNoTray) {
  ASSERT_TRUE(Peer->registerService("org.kde.StatusNotifierHost-4242"));
  WatcherComes();
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  ASSERT_TRUE(Eventually([&] { return ShellIcons().at(0).ShownInTray; }));
  ProcessPendingMessages();
  ASSERT_TRUE(Peer->unregisterService("org.kde.StatusNotifierHost-4242"));
  // No tray: the grace runs.
  EXPECT_TRUE(Eventually([] { return !TrayAvailable() && ActiveTimerCount() == 1; }));
  Clock.Advance(TrayLostGraceMs);
  EXPECT_TRUE(Eventually([&] { return !SeenOf(WM_TRAYICON).empty(); }));
  EXPECT_EQ(SeenOf(WM_TRAYICON), (std::vector<TSeen>{{hwnd, WM_TRAYICON, 1, static_cast<LPARAM>(NIN_TRAYLOST)}}));

  // A host that comes says so through the watcher.
  ASSERT_TRUE(Peer->registerService("org.kde.StatusNotifierHost-4343"));
  HostChanged();
  EXPECT_TRUE(Eventually([] { return TrayAvailable(); }));
  Shell_NotifyIconA(NIM_DELETE, &data);
}

// The bus ends while the icon is shown: the window is told after the grace,
// and the shell looks for the bus until it is back.
TEST_F(StatusNotifierShellTest, ABusThatEndsBringsTheWindowBackAndIsLookedFor) {
  WatcherComes();
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  ASSERT_TRUE(Eventually([&] { return ShellIcons().at(0).ShownInTray; }));

  Peer->unregisterObject(desktop::WatcherPath);
  Peer.reset();
  QDBusConnection::disconnectFromBus("test-watcher");
  Daemon.kill();
  Daemon.waitForFinished(10'000);
  // The item gone with the bus, the grace and the look for the bus running.
  ASSERT_TRUE(Eventually([&] { return ShellIcons().at(0).ItemService.empty() && ActiveTimerCount() == 2; }))
      << "the bus's end went unnoticed";
  EXPECT_FALSE(TrayAvailable());
  Clock.Advance(TrayLostGraceMs);
  EXPECT_TRUE(Eventually([&] { return !SeenOf(WM_TRAYICON).empty(); }));

  // The shell looks for the bus at growing intervals, at most 32 s apart,
  // and only while it is gone (the end-to-end tests bring a bus back).
  EXPECT_EQ(ActiveTimerCount(), 1);
  Clock.Advance(10 * 32000);
  ProcessPendingMessages();
  EXPECT_EQ(ActiveTimerCount(), 1);
  Shell_NotifyIconA(NIM_DELETE, &data);
}

} // namespace
} // namespace win32::test

#include "ShellOnStatusNotifierTests.moc"
