// An icon on a StatusNotifierItem host, on a private bus with the fake
// watcher: the item's properties, pixmaps and menu as the look and the menu
// describe them, what it signals, the host's clicks, and the name it takes
// on the bus.

#include "ItemPixels.h"
#include "TrayBus.h"
#include "platform/desktop/StatusNotifierItem.h"
#include "platform/desktop/TrayIcon.h"
#include "platform/desktop/TrayWatch.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace desktop::test {
namespace {

class TrayIconTest : public TrayBusTest {
protected:
  void SetUp() override {
    TrayBusTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Watch = std::make_unique<TTrayWatch>(TTrayWatchNotices{});
    Watch->SetBusAddress(Bus.Address.toStdString());
    ASSERT_TRUE(Bus.WatcherComes());
    ASSERT_TRUE(Watch->Connect());
    ASSERT_TRUE(Eventually([&] { return Watch->HostPresent(); })) << "the watcher is not known";
  }
  void TearDown() override {
    Icon.reset();
    if (Watch) Watch->Drop();
    Watch.reset();
    TrayBusTest::TearDown();
  }

  static TIconLook Look(const QString& tip, std::vector<QImage> images = {RedImage()}) {
    return {QCoreApplication::applicationName(), "Uhr", std::move(images), tip};
  }
  // The icon put on the host, with what it tells recorded.
  void Put(const TIconLook& look) {
    TTrayIconEvents events;
    events.Click = [this](TTrayClick click, QPoint at) { Clicks.emplace_back(click, at); };
    events.Menu = [this] {
      ++Described;
      return MenuItems;
    };
    events.MenuChosen = [this](std::vector<int> chosen) { Chosen.push_back(std::move(chosen)); };
    Icon = std::make_unique<TTrayIcon>(*Watch, std::move(events));
    Icon->PutOn(TTrayKind::StatusNotifierItem, look);
  }
  QString Service() const { return Icon->ItemService(); }

  std::unique_ptr<TTrayWatch> Watch;
  std::unique_ptr<TTrayIcon> Icon;
  std::vector<std::pair<TTrayClick, QPoint>> Clicks;
  std::vector<TTrayMenuItem> MenuItems;
  int Described = 0;
  std::vector<std::vector<int>> Chosen;
};

TEST_F(TrayIconTest, TheItemShowsTitleTipAndEverySizeAndHandsOnTheHostsClicks) {
  Put(Look(QString::fromUtf8("Freitag 01. März 2024 - 12:00:00")));
  EXPECT_EQ(Icon->Kind(), TTrayKind::StatusNotifierItem);
  const QString service = Service();
  ASSERT_TRUE(Eventually([&] { return Icon->InTray(); })) << "the watcher's answer did not come";
  EXPECT_TRUE(Icon->Accepted());
  EXPECT_EQ(Bus.Watcher.Registrations(), std::vector<QString>{service});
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

  // A right click at the point the host names.
  EXPECT_EQ(CallItem(service, ItemInterface, "ContextMenu", {120, 45}).type(), QDBusMessage::ReplyMessage);
  ASSERT_TRUE(Eventually([&] { return !Clicks.empty(); }));
  EXPECT_EQ(Clicks, (std::vector<std::pair<TTrayClick, QPoint>>{{TTrayClick::RightDown, QPoint(120, 45)}}));

  // The left button is the left button; middle and wheel reach nothing;
  // bad arguments are refused.
  Clicks.clear();
  CallItem(service, ItemInterface, "Activate", {1, 2});
  CallItem(service, ItemInterface, "SecondaryActivate", {1, 2});
  CallItem(service, ItemInterface, "Scroll", {3, QString("vertical")});
  EXPECT_EQ(CallItem(service, ItemInterface, "ContextMenu", {QString("x"), 2}).type(), QDBusMessage::ErrorMessage);
  ASSERT_TRUE(Eventually([&] { return !Clicks.empty(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(Clicks, (std::vector<std::pair<TTrayClick, QPoint>>{{TTrayClick::LeftDown, QPoint(1, 2)}}));

  // The item leaves the bus with the icon.
  Icon->Remove();
  EXPECT_EQ(Icon->Kind(), TTrayKind::None);
  EXPECT_TRUE(Eventually([&] { return !Bus.Peer->interface()->isServiceRegistered(service).value(); }));
}

TEST_F(TrayIconTest, ATipIsSignalledOnlyWhenItChanges) {
  Put(Look("12:00:00"));
  const QString service = Service();
  TSignalCounter toolTips;
  TSignalCounter icons;
  ASSERT_TRUE(Bus.Peer->connect(service, ItemPath, ItemInterface, "NewToolTip", &toolTips, SLOT(Seen())));
  ASSERT_TRUE(Bus.Peer->connect(service, ItemPath, ItemInterface, "NewIcon", &icons, SLOT(Seen())));
  // A round trip makes sure the match rules are in force.
  ItemProperty(service, "Id");

  for (int i = 0; i < 3; ++i) Icon->Update(Look("12:00:00")); // the same tip, the same image
  Icon->Update(Look("12:00:01"));
  ItemProperty(service, "Id");
  EXPECT_TRUE(Eventually([&] { return toolTips.Count >= 1; }));
  EXPECT_EQ(toolTips.Count, 1);
  EXPECT_EQ(icons.Count, 0);
}

TEST_F(TrayIconTest, TheItemsMenuIsTheOneTheIconDescribesAndAChoiceIsHandedOn) {
  MenuItems = {
      {0, "&Anzeigen", true, false, {}},
      {1, "-", true, false, {}},
      {3, "Be_enden", false, false, {}},
      {4, "Mehr", true, false, {{0, "Eins", true, true, {}}}},
  };
  Put(Look("Uhr"));
  const QString service = Service();
  ASSERT_TRUE(Eventually([&] { return Icon->InTray(); }));

  const QString menuPath = qvariant_cast<QDBusObjectPath>(ItemProperty(service, "Menu")).path();
  ASSERT_EQ(menuPath, "/StatusNotifierItem/Menu");
  const auto layout = [&](uint* revision = nullptr) {
    const QDBusMessage answer = CallMenu(service, "GetLayout", {0, -1, QStringList()});
    EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    if (revision) *revision = answer.arguments().value(0).toUInt();
    return ReadMenuNode(answer.arguments().value(1));
  };

  uint revision = 0;
  const TMenuNode root = layout(&revision);
  EXPECT_GE(Described, 1);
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
  const QDBusMessage shallow = CallMenu(service, "GetLayout", {0, 1, QStringList{"label"}});
  const TMenuNode top = ReadMenuNode(shallow.arguments().value(1));
  ASSERT_EQ(top.Children.size(), 4u);
  EXPECT_TRUE(top.Children[3].Children.empty());
  EXPECT_EQ(top.Children[0].Properties.keys(), QStringList{"label"});

  // A click in the host's menu names the item by its place among all items.
  const struct {
    int Id;
    const char* Event;
    std::vector<int> Chosen; // empty: nothing is chosen
  } events[] = {
      {root.Children[0].Id, "clicked", {0}},
      {root.Children[3].Children[0].Id, "clicked", {4, 0}},
      {root.Children[0].Id, "hovered", {}},
      {999, "clicked", {}},
  };
  for (const auto& e : events) {
    Chosen.clear();
    EXPECT_EQ(
        CallMenu(service, "Event", {e.Id, QString(e.Event), QVariant::fromValue(QDBusVariant(QString())), 0u}).type(),
        QDBusMessage::ReplyMessage);
    if (e.Chosen.empty()) {
      QCoreApplication::processEvents();
      EXPECT_TRUE(Chosen.empty()) << e.Id << " " << e.Event;
    } else {
      ASSERT_TRUE(Eventually([&] { return !Chosen.empty(); })) << e.Id;
      EXPECT_EQ(Chosen, std::vector<std::vector<int>>{e.Chosen});
    }
  }

  // Before the host shows the menu it asks whether it changed.
  EXPECT_EQ(CallMenu(service, "AboutToShow", {0}).arguments().value(0), QVariant(false));
  TSignalCounter updates;
  ASSERT_TRUE(Bus.Peer->connect(service, menuPath, "com.canonical.dbusmenu", "LayoutUpdated", &updates, SLOT(Seen())));
  MenuItems[0].Caption = "Zeigen";
  EXPECT_EQ(CallMenu(service, "AboutToShow", {0}).arguments().value(0), QVariant(true));
  uint newRevision = 0;
  EXPECT_EQ(layout(&newRevision).Children[0].Properties.value("label").toString(), "Zeigen");
  EXPECT_GT(newRevision, revision);
  EXPECT_TRUE(Eventually([&] { return updates.Count == 1; }));

  // A plain right click of the host is a click (the program opens its own
  // menu) and asks for no menu; a method the item does not have is named as
  // such.
  Clicks.clear();
  Described = 0;
  CallItem(service, ItemInterface, "ContextMenu", {10, 10});
  ASSERT_TRUE(Eventually([&] { return !Clicks.empty(); }));
  EXPECT_EQ(Clicks, (std::vector<std::pair<TTrayClick, QPoint>>{{TTrayClick::RightDown, QPoint(10, 10)}}));
  EXPECT_EQ(Described, 0);
  EXPECT_EQ(CallItem(service, ItemInterface, "XAyatanaSecondaryActivate", {1, 2}).errorName(),
            "org.freedesktop.DBus.Error.UnknownMethod");
}

TEST_F(TrayIconTest, EverySizeIsTheRenderingOfThatSizeAndAOneImageIconStillFillsEverySize) {
  // The renderings ascending, as a look holds them, with one larger than the
  // tray needs.
  std::vector<QImage> renderings;
  for (const int size : {16, 22, 24, 32, 48, 64, 256}) renderings.push_back(Rendering(size));
  Put(Look("Uhr", renderings));
  const QString service = Service();
  TSignalCounter icons;
  ASSERT_TRUE(Bus.Peer->connect(service, ItemPath, ItemInterface, "NewIcon", &icons, SLOT(Seen())));
  ItemProperty(service, "Id");

  std::vector<int> sizes;
  for (const auto& [width, height, bytes] : Pixmaps(ItemProperty(service, "IconPixmap"))) {
    sizes.push_back(width);
    EXPECT_EQ(height, width);
    EXPECT_TRUE(bytes == HostBytes(Rendering(width))) << "the " << width << "-pixel pixmap is not the rendering";
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64}));

  // The same images again change nothing, nor does one more size that no
  // pixmap is made from; an icon of the 32-pixel rendering alone is news,
  // and fills every size from it.
  Icon->Update(Look("Uhr", renderings));
  std::vector<QImage> more = renderings;
  more.insert(more.end() - 1, Rendering(128));
  Icon->Update(Look("Uhr", more));
  const QImage standard = Rendering(32);
  Icon->Update(Look("Uhr", {standard}));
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
TEST_F(TrayIconTest, AnInstalledThemeIconOfTheSamePictureIsOfferedByNameInsteadOfPixmaps) {
  std::vector<QImage> renderings;
  for (const int size : {16, 22, 24, 32, 48, 64, 256}) renderings.push_back(Rendering(size));
  const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
  const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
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
    for (const int size : ItemIconSizes) {
      if (size == c.Missing) continue;
      const QString folder = QStringLiteral("%1/icons/hicolor/%2x%2/apps").arg(share.path()).arg(size);
      ASSERT_TRUE(QDir().mkpath(folder));
      QImage image = Rendering(size);
      if (size == c.Different) image.setPixelColor(size / 2, size / 2, Qt::red);
      ASSERT_TRUE(image.save(folder + "/" + name + ".png"));
    }
    qputenv("XDG_DATA_HOME", (home.path() + "/no-data").toLocal8Bit());
    qputenv("XDG_DATA_DIRS", ("/nonexistent:" + share.path()).toLocal8Bit());
    Put(Look("Uhr", renderings));
    const QString service = Service();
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
      ASSERT_EQ(pixmaps.size(), std::size(ItemIconSizes));
      for (const auto& [width, height, bytes] : pixmaps) {
        const QImage file(QStringLiteral("%1/hicolor/%2x%2/apps/%3.png").arg(themes).arg(width).arg(name));
        EXPECT_EQ(ItemPixmapData({file}, width), bytes) << width;
      }
    }
    Icon.reset();
  }
  qputenv("XDG_DATA_DIRS", dataDirs);
  qputenv("XDG_DATA_HOME", dataHome);
}

// Another program holds the item's first names of this process: the bus's
// answer says so, and the item takes the next free one at once, registered
// and shown with no time passing.
TEST_F(TrayIconTest, ANameThatAnotherProgramHoldsIsPassedOverForTheNext) {
  const QString prefix = QString("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid());
  const QStringList taken = {prefix + "1", prefix + "2", prefix + "3"};
  for (const QString& name : taken) ASSERT_TRUE(Bus.Peer->registerService(name)) << name.toStdString();
  Put(Look("Uhr"));
  ASSERT_TRUE(Eventually([&] { return Icon->InTray(); })) << "the item was not shown";
  const QString service = Service();
  EXPECT_TRUE(service.startsWith(prefix)) << service.toStdString();
  EXPECT_FALSE(taken.contains(service)) << service.toStdString();
  EXPECT_EQ(Bus.Watcher.Registrations(), std::vector<QString>{service});
  const QString owner = Bus.Peer->interface()->serviceOwner(service).value();
  EXPECT_FALSE(owner.isEmpty());
  EXPECT_NE(owner, Bus.Peer->baseService());
  EXPECT_EQ(ItemProperty(service, "Title").toString(), "Uhr");
  EXPECT_TRUE(Clicks.empty());
  // Taken off, the item gives its name back.
  Icon->Remove();
  EXPECT_TRUE(Eventually([&] { return !Bus.Peer->interface()->isServiceRegistered(service).value(); }));
}

// Off the bus: an icon put in its window (where no tray manager is, as for a
// test's forced tray) is of the XEmbed kind and stays so; the bus going takes
// no window away, and Remove takes it off.
TEST(TrayIconWindowTest, AnIconInItsWindowStaysUntilRemovedAndOutlastsTheBus) {
  TTrayWatch watch{TTrayWatchNotices{}};
  TTrayIcon icon(watch, TTrayIconEvents{});
  EXPECT_EQ(icon.Kind(), TTrayKind::None);
  EXPECT_EQ(icon.Window(), nullptr);
  EXPECT_FALSE(icon.InTray());
  const TIconLook look{QCoreApplication::applicationName(), "Uhr", {RedImage()}, "12:00:00"};
  icon.PutInWindow(look);
  EXPECT_EQ(icon.Kind(), TTrayKind::XEmbed);
  QWidget* window = icon.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(icon.InTray());
  EXPECT_TRUE(icon.Accepted());
  EXPECT_EQ(icon.ItemService(), QString());
  // Again: only the look changes, in the same window.
  icon.PutInWindow({look.Id, look.Title, look.Images, "12:00:01"});
  EXPECT_EQ(icon.Window(), window);
  EXPECT_EQ(window->toolTip(), "12:00:01");
  // No kind: only the look, where it is.
  icon.PutOn(TTrayKind::None, {look.Id, look.Title, look.Images, "12:00:02"});
  EXPECT_EQ(icon.Window(), window);
  EXPECT_EQ(window->toolTip(), "12:00:02");
  icon.LeaveBus();
  EXPECT_EQ(icon.Window(), window);
  icon.Remove();
  EXPECT_EQ(icon.Kind(), TTrayKind::None);
  EXPECT_EQ(icon.Window(), nullptr);
  EXPECT_FALSE(icon.InTray());
}

} // namespace
} // namespace desktop::test
