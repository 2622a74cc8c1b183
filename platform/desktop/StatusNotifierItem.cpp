// A StatusNotifierItem of our own on Qt's D-Bus module.
//
// The item and its menu are objects of their interfaces' XML
// (interfaces/*.xml, see BusObject.h): the XML says what each method takes
// and what introspection shows, and every answer is built from the item's
// state at the moment of the call. The host
// reads the properties when it sees the item and again after each of the
// signals NewTitle, NewIcon, NewToolTip. A host that opens the program's own
// menu asks for it with ContextMenu(x, y), and the point it names is handed
// on (ItemIsMenu is false). A host that shows an item's menu itself reads it
// from the item's Menu, a com.canonical.dbusmenu object whose items are the
// program's menu as the shell learns it, and reports the item chosen. Some
// hosts (GNOME's AppIndicator extension) keep no item without a Menu.

#include "platform/desktop/StatusNotifierItem.h"
#include "platform/desktop/BusObject.h"
#include "platform/desktop/IconImages.h"
#include "platform/desktop/RuntimeIconTheme.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <QtEndian>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iterator>

namespace desktop {

struct TItemPixmap {
  int Width = 0;
  int Height = 0;
  QByteArray Data;
};
using TItemPixmaps = QList<TItemPixmap>;

struct TItemToolTip {
  QString IconName;
  TItemPixmaps Pixmaps;
  QString Title;
  QString Text;
};

// A node of the menu's layout: (ia{sv}av), its children as variants.
struct TMenuLayout {
  int Id = 0;
  QVariantMap Properties;
  QList<TMenuLayout> Children;
};

// One item's properties: (ia{sv}).
struct TMenuProperties {
  int Id = 0;
  QVariantMap Properties;
};
using TMenuPropertiesList = QList<TMenuProperties>;

} // namespace desktop

Q_DECLARE_METATYPE(desktop::TItemPixmap)
Q_DECLARE_METATYPE(desktop::TItemToolTip)
Q_DECLARE_METATYPE(desktop::TMenuLayout)
Q_DECLARE_METATYPE(desktop::TMenuProperties)

namespace desktop {

// QtDBus's streaming operators take the argument and hand back the same one
// to chain on (qDBusRegisterMetaType needs exactly this form); the argument
// is the caller's, alive for the whole chain, never a temporary made for the
// call.
// NOLINTBEGIN(bugprone-return-const-ref-from-parameter)

// (iiay)
QDBusArgument& operator<<(QDBusArgument& out, const TItemPixmap& pixmap) {
  out.beginStructure();
  out << pixmap.Width << pixmap.Height << pixmap.Data;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, TItemPixmap& pixmap) {
  in.beginStructure();
  in >> pixmap.Width >> pixmap.Height >> pixmap.Data;
  in.endStructure();
  return in;
}

// (sa(iiay)ss)
QDBusArgument& operator<<(QDBusArgument& out, const TItemToolTip& tip) {
  out.beginStructure();
  out << tip.IconName << tip.Pixmaps << tip.Title << tip.Text;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, TItemToolTip& tip) {
  in.beginStructure();
  in >> tip.IconName >> tip.Pixmaps >> tip.Title >> tip.Text;
  in.endStructure();
  return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const TMenuLayout& node) {
  out.beginStructure();
  out << node.Id << node.Properties;
  out.beginArray(qMetaTypeId<QDBusVariant>());
  for (const TMenuLayout& child : node.Children) {
    out << QDBusVariant(QVariant::fromValue(child));
  }
  out.endArray();
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, TMenuLayout& node) {
  in.beginStructure();
  in >> node.Id >> node.Properties;
  in.beginArray();
  node.Children.clear();
  while (!in.atEnd()) {
    QDBusVariant child;
    in >> child;
    const QVariant value = child.variant();
    if (value.canConvert<QDBusArgument>()) {
      TMenuLayout grandChild;
      qvariant_cast<QDBusArgument>(value) >> grandChild;
      node.Children.append(grandChild);
    }
  }
  in.endArray();
  in.endStructure();
  return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const TMenuProperties& item) {
  out.beginStructure();
  out << item.Id << item.Properties;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, TMenuProperties& item) {
  in.beginStructure();
  in >> item.Id >> item.Properties;
  in.endStructure();
  return in;
}

// NOLINTEND(bugprone-return-const-ref-from-parameter)

namespace {

void RegisterTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<TItemPixmap>();
    qDBusRegisterMetaType<TItemPixmaps>();
    qDBusRegisterMetaType<TItemToolTip>();
    qDBusRegisterMetaType<TMenuLayout>();
    qDBusRegisterMetaType<TMenuProperties>();
    qDBusRegisterMetaType<TMenuPropertiesList>();
    return true;
  }();
  (void)registered;
}

constexpr const char* MenuInterface = "com.canonical.dbusmenu";

// A caption as a menu on the bus writes it: the mnemonic marked with "_"
// instead of "&" ("&&" a plain "&"), a plain "_" doubled.
QString MenuLabel(const std::string& caption) {
  const QString text = QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
  QString label;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('&')) {
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
        label += QLatin1Char('&');
        ++i;
      } else {
        label += QLatin1Char('_');
      }
    } else if (c == QLatin1Char('_')) {
      label += QStringLiteral("__");
    } else {
      label += c;
    }
  }
  return label;
}

// The menu as the bus shows it: every item numbered from 1, depth first;
// the root is 0.
struct TNumberedMenu {
  QMap<int, QVariantMap> Properties;
  QMap<int, QList<int>> Children;
  QMap<int, std::vector<int>> Paths; // the Index of the item at each level

  explicit TNumberedMenu(const std::vector<TTrayMenuItem>& items) {
    Properties[0] = QVariantMap{{QStringLiteral("children-display"), QStringLiteral("submenu")}};
    int next = 1;
    Add(0, items, {}, next);
  }

  void Add(int parent, const std::vector<TTrayMenuItem>& items, const std::vector<int>& path, int& next) {
    for (const TTrayMenuItem& item : items) {
      const int id = next++;
      std::vector<int> itemPath = path;
      itemPath.push_back(item.Index);
      QVariantMap properties;
      if (item.Caption == "-") {
        properties[QStringLiteral("type")] = QStringLiteral("separator");
      } else {
        properties[QStringLiteral("label")] = MenuLabel(item.Caption);
        if (!item.Enabled) {
          properties[QStringLiteral("enabled")] = false;
        }
        if (item.Checked) {
          properties[QStringLiteral("toggle-type")] = QStringLiteral("checkmark");
          properties[QStringLiteral("toggle-state")] = 1;
        }
        if (!item.Items.empty()) {
          properties[QStringLiteral("children-display")] = QStringLiteral("submenu");
        }
      }
      Properties[id] = properties;
      Children[parent].append(id);
      Paths[id] = itemPath;
      Add(id, item.Items, itemPath, next);
    }
  }

  // The properties of id that names asks for (all for an empty list).
  QVariantMap Filtered(int id, const QStringList& names) const {
    QVariantMap all = Properties.value(id);
    if (names.isEmpty()) {
      return all;
    }
    QVariantMap some;
    for (const QString& name : names) {
      if (all.contains(name)) {
        some[name] = all[name];
      }
    }
    return some;
  }

  TMenuLayout Layout(int id, int depth, const QStringList& names) const {
    TMenuLayout node{id, Filtered(id, names), {}};
    if (depth != 0) {
      for (const int child : Children.value(id)) {
        node.Children.append(Layout(child, depth < 0 ? -1 : depth - 1, names));
      }
    }
    return node;
  }
};

} // namespace

QByteArray ItemPixmapData(const std::vector<QImage>& images, int size) {
  const QImage source = IconImageForSize(images, size);
  QImage scaled;
  if (source.isNull()) {
    scaled = QImage(size, size, QImage::Format_ARGB32);
    scaled.fill(Qt::transparent);
  } else if (source.width() == size && source.height() == size) {
    scaled = source.convertToFormat(QImage::Format_ARGB32);
  } else if (source.width() < size && source.width() == source.height() && size % source.width() == 0) {
    scaled =
        source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_ARGB32);
  } else {
    // Qt's smooth scaling averages the pixels it takes in; premultiplied,
    // a transparent pixel adds no colour of its own to that mean.
    scaled = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                 .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_ARGB32);
  }
  QByteArray data(static_cast<qsizetype>(size) * size * 4, Qt::Uninitialized);
  auto* out = reinterpret_cast<uchar*>(data.data());
  for (int y = 0; y < size; ++y) {
    const auto* row = reinterpret_cast<const quint32*>(scaled.constScanLine(y));
    for (int x = 0; x < size; ++x) {
      qToBigEndian<quint32>(row[x], out);
      out += 4;
    }
  }
  return data;
}

// The item on the bus (org.kde.StatusNotifierItem). It refers to its item,
// which owns it.
class TItemObject final : public TBusObject {
public:
  explicit TItemObject(TStatusNotifierItem& item)
      : TBusObject(QStringLiteral(":/desktop/interfaces/org.kde.StatusNotifierItem.xml"), Methods(item),
                   Properties(item), TPropertyScope::OwnInterface) {}

private:
  static std::map<QString, TBusMethod> Methods(TStatusNotifierItem& item) {
    // A host's click: the answer goes out first, and what the request starts
    // (a menu) runs later, from the program's message queue, and never holds
    // the host.
    const auto click = [&item](std::function<void(QPoint)> TStatusNotifierCallbacks::* callback) {
      return [&item, callback](const TBusCall& call) {
        call.Reply();
        const std::function<void(QPoint)>& handler = item.FCallbacks.*callback;
        if (handler) {
          handler(QPoint(call.Argument(0).toInt(), call.Argument(1).toInt()));
        }
      };
    };
    const auto nothing = [](const TBusCall& call) { call.Reply(); };
    return {
        {QStringLiteral("ContextMenu"), click(&TStatusNotifierCallbacks::ContextMenu)},
        {QStringLiteral("Activate"), click(&TStatusNotifierCallbacks::Activate)},
        {QStringLiteral("SecondaryActivate"), nothing},
        {QStringLiteral("Scroll"), nothing},
        {QStringLiteral("ProvideXdgActivationToken"), nothing},
    };
  }

  // Each property as the item holds it at the moment of the call.
  static std::map<QString, TBusProperty> Properties(TStatusNotifierItem& item) {
    const auto constant = [](const QVariant& value) { return [value] { return value; }; };
    return {
        {QStringLiteral("Category"), constant(QStringLiteral("ApplicationStatus"))},
        {QStringLiteral("Id"), [&item] { return QVariant(item.FId); }},
        {QStringLiteral("Title"), [&item] { return QVariant(item.FTitle); }},
        {QStringLiteral("Status"), constant(QStringLiteral("Active"))},
        {QStringLiteral("WindowId"), constant(0)},
        {QStringLiteral("IconName"), [&item] { return QVariant(item.FIconName); }},
        {QStringLiteral("IconThemePath"), [&item] { return QVariant(item.FIconThemePath); }},
        // No pixmaps where a theme installed on the machine holds the icon.
        {QStringLiteral("IconPixmap"),
         [&item] { return QVariant::fromValue(item.FIconPixmaps ? Pixmaps(item) : TItemPixmaps()); }},
        {QStringLiteral("OverlayIconName"), constant(QString())},
        {QStringLiteral("OverlayIconPixmap"), constant(QVariant::fromValue(TItemPixmaps()))},
        {QStringLiteral("AttentionIconName"), constant(QString())},
        {QStringLiteral("AttentionIconPixmap"), constant(QVariant::fromValue(TItemPixmaps()))},
        {QStringLiteral("AttentionMovieName"), constant(QString())},
        {QStringLiteral("ToolTip"),
         [&item] { return QVariant::fromValue(TItemToolTip{QString(), TItemPixmaps(), item.FToolTip, QString()}); }},
        {QStringLiteral("ItemIsMenu"), constant(false)},
        {QStringLiteral("Menu"), [&item] { return QVariant::fromValue(QDBusObjectPath(item.MenuPath())); }},
    };
  }

  static TItemPixmaps Pixmaps(const TStatusNotifierItem& item) {
    TItemPixmaps pixmaps;
    for (const int size : ItemIconSizes) {
      pixmaps.append(TItemPixmap{size, size, ItemPixmapData(item.FImages, size)});
    }
    return pixmaps;
  }
};

// The item's menu on the bus (com.canonical.dbusmenu). Its items are asked
// for afresh when the host reads the layout and before the host shows the
// menu; a change since the host last read them raises the revision (and says
// so). Its properties are answered whatever interface a call names.
class TMenuObject final : public TBusObject {
public:
  explicit TMenuObject(TStatusNotifierItem& item)
      : TBusObject(QStringLiteral(":/desktop/interfaces/com.canonical.dbusmenu.xml"), Methods(this), Properties(),
                   TPropertyScope::AnyInterface),
        FItem(item) {}

private:
  // The object is under construction: the handlers take it, they do not
  // call it yet.
  static std::map<QString, TBusMethod> Methods(TMenuObject* self) {
    const auto method = [self](void (TMenuObject::*handler)(const TBusCall&)) {
      return [self, handler](const TBusCall& call) { (self->*handler)(call); };
    };
    return {
        {QStringLiteral("GetLayout"), method(&TMenuObject::GetLayout)},
        {QStringLiteral("GetGroupProperties"), method(&TMenuObject::GetGroupProperties)},
        {QStringLiteral("GetProperty"), method(&TMenuObject::GetProperty)},
        {QStringLiteral("Event"), method(&TMenuObject::Event)},
        {QStringLiteral("EventGroup"), method(&TMenuObject::EventGroup)},
        {QStringLiteral("AboutToShow"), method(&TMenuObject::AboutToShow)},
        {QStringLiteral("AboutToShowGroup"), method(&TMenuObject::AboutToShowGroup)},
    };
  }

  static std::map<QString, TBusProperty> Properties() {
    return {
        {QStringLiteral("Version"), [] { return QVariant(3u); }},
        {QStringLiteral("TextDirection"), [] { return QVariant(QStringLiteral("ltr")); }},
        {QStringLiteral("Status"), [] { return QVariant(QStringLiteral("normal")); }},
        {QStringLiteral("IconThemePath"), [] { return QVariant(QStringList()); }},
    };
  }

  // (parentId, recursionDepth, propertyNames) -> (revision, layout)
  void GetLayout(const TBusCall& call) {
    Refresh();
    const int parent = call.Argument(0).toInt();
    if (!FMenu.Properties.contains(parent)) {
      call.Refuse(QStringLiteral("No such item: %1").arg(parent));
      return;
    }
    const TMenuLayout layout = FMenu.Layout(parent, call.Argument(1).toInt(), call.Argument(2).toStringList());
    call.Reply({QVariant::fromValue(FRevision), QVariant::fromValue(layout)});
  }

  // (ids, propertyNames) -> the items of those ids that the menu has (all
  // for no ids), each with the properties named.
  void GetGroupProperties(const TBusCall& call) {
    Refresh();
    TMenuPropertiesList list;
    QList<int> ids = qdbus_cast<QList<int>>(call.Argument(0));
    if (ids.isEmpty()) {
      ids = FMenu.Properties.keys();
    }
    for (const int id : ids) {
      if (FMenu.Properties.contains(id)) {
        list.append({id, FMenu.Filtered(id, call.Argument(1).toStringList())});
      }
    }
    call.Reply({QVariant::fromValue(list)});
  }

  // (id, name) -> value
  void GetProperty(const TBusCall& call) {
    const QVariantMap properties = FMenu.Properties.value(call.Argument(0).toInt());
    const QString name = call.Argument(1).toString();
    if (!properties.contains(name)) {
      call.Refuse(QStringLiteral("No such property: %1").arg(name));
      return;
    }
    call.Reply({QVariant::fromValue(QDBusVariant(properties[name]))});
  }

  // (id, eventId, data, timestamp): the answer goes out first, the item's
  // handler runs from the program's own loop.
  void Event(const TBusCall& call) {
    call.Reply();
    Chosen(call.Argument(0).toInt(), call.Argument(1).toString());
  }

  // (events) -> idErrors: each event's id and name; the signature says that
  // every element is such a structure.
  void EventGroup(const TBusCall& call) {
    std::vector<std::pair<int, QString>> events;
    const QDBusArgument in = qvariant_cast<QDBusArgument>(call.Argument(0));
    in.beginArray();
    while (!in.atEnd()) {
      int id = 0;
      QString name;
      QDBusVariant data;
      uint timestamp = 0;
      in.beginStructure();
      in >> id >> name >> data >> timestamp;
      in.endStructure();
      events.emplace_back(id, name);
    }
    in.endArray();
    call.Reply({QVariant::fromValue(QList<int>())});
    for (const auto& [id, name] : events) {
      Chosen(id, name);
    }
  }

  // (id) -> needUpdate
  void AboutToShow(const TBusCall& call) { call.Reply({Refresh()}); }

  // (ids) -> (updatesNeeded, idErrors): the whole menu, when it changed.
  void AboutToShowGroup(const TBusCall& call) {
    const bool changed = Refresh();
    call.Reply({QVariant::fromValue(changed ? QList<int>{0} : QList<int>()), QVariant::fromValue(QList<int>())});
  }

  // Asks for the items again; true when they changed.
  bool Refresh() {
    std::vector<TTrayMenuItem> items = FItem.FCallbacks.Menu ? FItem.FCallbacks.Menu() : std::vector<TTrayMenuItem>();
    TNumberedMenu menu(items);
    const bool changed = menu.Properties != FMenu.Properties || menu.Children != FMenu.Children;
    FMenu = std::move(menu);
    if (changed && FAsked) {
      ++FRevision;
      FItem.FBus->send(
          QDBusMessage::createSignal(FItem.MenuPath(), QLatin1String(MenuInterface), QStringLiteral("LayoutUpdated"))
          << FRevision << 0);
    }
    FAsked = true;
    return changed;
  }

  void Chosen(int id, const QString& event) {
    if (event != QLatin1String("clicked") || !FMenu.Paths.contains(id) || !FItem.FCallbacks.MenuChosen) {
      return;
    }
    FItem.FCallbacks.MenuChosen(FMenu.Paths.value(id));
  }

  TStatusNotifierItem& FItem;
  TNumberedMenu FMenu{std::vector<TTrayMenuItem>()};
  uint FRevision = 1;
  bool FAsked = false;
};

namespace {

QDBusMessage BusCall(const QString& method) {
  return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                        QStringLiteral("org.freedesktop.DBus"), method);
}

QDBusMessage ReleaseNameCall(const QString& name) {
  QDBusMessage call = BusCall(QStringLiteral("ReleaseName"));
  call << name;
  return call;
}

} // namespace

TStatusNotifierItem::TStatusNotifierItem(QDBusConnection bus, const QString& id, const QString& title,
                                         TStatusNotifierCallbacks callbacks)
    : FBus(std::make_unique<QDBusConnection>(std::move(bus))),
      FId(id),
      FTitle(title),
      FCallbacks(std::move(callbacks)),
      FAlive(std::make_shared<int>(0)) {
  RegisterTypes();
  FObject = std::make_unique<TItemObject>(*this);
  FMenuObject = std::make_unique<TMenuObject>(*this);
  if (!FBus->isConnected()) {
    return;
  }
  // Hosts look for an item that registers by its name at /StatusNotifierItem.
  // Where that path is taken already (a second icon of the process), the
  // item has a path of its own and registers by that; the watcher then knows
  // it by the connection's unique name and the path.
  static int paths = 0;
  ++paths;
  FPath = QLatin1String(ItemPath);
  if (!FBus->registerVirtualObject(FPath, FObject.get(), QDBusConnection::SingleNode)) {
    FPath = QStringLiteral("%1_%2").arg(QLatin1String(ItemPath)).arg(paths);
    if (!FBus->registerVirtualObject(FPath, FObject.get(), QDBusConnection::SingleNode)) {
      FPath.clear();
      return;
    }
  }
  if (!FBus->registerVirtualObject(MenuPath(), FMenuObject.get(), QDBusConnection::SingleNode)) {
    FBus->unregisterObject(FPath);
    FPath.clear();
    return;
  }
  FObjectsExported = true;
  // The watcher says when it drops an item (of anyone's): a timer's slot
  // takes the notice, so no meta-object compiler is needed, and the item
  // asks whether it is still listed.
  auto* notice = new QTimer();
  notice->setSingleShot(true);
  notice->setInterval(0);
  QObject::connect(notice, &QTimer::timeout, notice, [this] { CheckListed(); });
  FDropWatch.reset(notice);
  FBus->connect(QLatin1String(WatcherService), QLatin1String(WatcherPath), QLatin1String(WatcherInterface),
                QStringLiteral("StatusNotifierItemUnregistered"), notice, SLOT(start()));
  RequestName();
}

TStatusNotifierItem::~TStatusNotifierItem() {
  if (FObjectsExported) {
    FBus->disconnect(QLatin1String(WatcherService), QLatin1String(WatcherPath), QLatin1String(WatcherInterface),
                     QStringLiteral("StatusNotifierItemUnregistered"), FDropWatch.get(), SLOT(start()));
    if (FExported) {
      // Nothing waits for the bus: the name goes when the bus reads this.
      FBus->send(ReleaseNameCall(FServiceName));
    }
    FBus->unregisterObject(MenuPath());
    FBus->unregisterObject(FPath);
  }
}

void TStatusNotifierItem::RequestName() {
  // The bus's answers to RequestName, and its flag not to wait in a queue
  // for a name that another connection owns.
  constexpr uint DoNotQueue = 4;
  constexpr uint PrimaryOwner = 1;
  constexpr uint AlreadyOwner = 4;
  // Names of the process taken by others are passed over; so many in a row
  // are no chance but a program that takes them all.
  constexpr int NameAttempts = 16;
  static int counter = 0;
  FServiceName = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(++counter);
  FNamePending = true;
  ++FNameAttempts;
  QDBusMessage call = BusCall(QStringLiteral("RequestName"));
  call << FServiceName << DoNotQueue;
  auto* watcher = new QDBusPendingCallWatcher(FBus->asyncCall(call, BusAnswerLimitMs), QCoreApplication::instance());
  QObject::connect(
      watcher, &QDBusPendingCallWatcher::finished, watcher,
      [this, alive = std::weak_ptr<int>(FAlive), bus = *FBus, name = FServiceName](QDBusPendingCallWatcher* w) mutable {
        w->deleteLater();
        const QDBusMessage answer = w->reply();
        const bool isReply = answer.type() == QDBusMessage::ReplyMessage && answer.arguments().size() == 1 &&
                             answer.arguments()[0].userType() == QMetaType::UInt;
        const uint result = isReply ? answer.arguments()[0].toUInt() : 0;
        const bool owned = result == PrimaryOwner || result == AlreadyOwner;
        if (alive.expired()) {
          // The item went while the bus answered: the name goes with it.
          if (owned) {
            bus.send(ReleaseNameCall(name));
          }
          return;
        }
        FNamePending = false;
        if (owned) {
          FExported = true;
          FNameAttempts = 0;
          if (FRegistrationWanted) {
            SendRegistration();
          }
          return;
        }
        // Another connection owns the name (the bus said so): the next one.
        if (isReply && FNameAttempts < NameAttempts) {
          RequestName();
          return;
        }
        // No name to be had now; a registration asked for is refused, and
        // the next one asks the bus again.
        FNameAttempts = 0;
        if (FRegistrationWanted && FCallbacks.Answered) {
          FCallbacks.Answered(false);
        }
      });
}

void TStatusNotifierItem::CheckListed() {
  if (!FExported || !FRegistered) {
    return;
  }
  QDBusMessage get =
      QDBusMessage::createMethodCall(QLatin1String(WatcherService), QLatin1String(WatcherPath),
                                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QLatin1String(WatcherInterface) << QStringLiteral("RegisteredStatusNotifierItems");
  const std::weak_ptr<int> registration = FRegistration;
  auto* watcher = new QDBusPendingCallWatcher(FBus->asyncCall(get, BusAnswerLimitMs), FDropWatch.get());
  QObject::connect(
      watcher, &QDBusPendingCallWatcher::finished, watcher, [this, registration](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (registration.expired() || w->isError()) {
          return; // registered anew meanwhile, or no answer: nothing known
        }
        const QDBusMessage answer = w->reply();
        const QStringList items = answer.arguments().isEmpty()
                                      ? QStringList()
                                      : qvariant_cast<QDBusVariant>(answer.arguments()[0]).variant().toStringList();
        const QString unique = FBus->baseService();
        Listed(std::any_of(items.begin(), items.end(), [&](const QString& entry) {
          return entry == FServiceName || entry.startsWith(FServiceName + QLatin1Char('/')) || entry == unique + FPath;
        }));
      });
}

void TStatusNotifierItem::Listed(bool listed) {
  if (listed) {
    return;
  }
  FRegistered = false;
  // A host may drop an item while it reads it; asked again, it may keep it.
  constexpr int Attempts = 2;
  if (FRegistrationsAfterDrop < Attempts) {
    ++FRegistrationsAfterDrop;
    SendRegistration();
    return;
  }
  FDropped = true;
  if (FCallbacks.Dropped) {
    FCallbacks.Dropped();
  }
}

void TStatusNotifierItem::Register() {
  FDropped = false;
  FRegistered = false;
  FRegistrationsAfterDrop = 0;
  SendRegistration();
}

void TStatusNotifierItem::SendRegistration() {
  FRegistrationWanted = true;
  if (!FExported) {
    // Sent once the name is the item's.
    if (FObjectsExported && !FNamePending) {
      RequestName();
    }
    return;
  }
  QDBusMessage call =
      QDBusMessage::createMethodCall(QLatin1String(WatcherService), QLatin1String(WatcherPath),
                                     QLatin1String(WatcherInterface), QStringLiteral("RegisterStatusNotifierItem"));
  call << (FPath == QLatin1String(ItemPath) ? FServiceName : FPath);
  FRegistration = std::make_shared<int>(0);
  const std::weak_ptr<int> registration = FRegistration;
  auto* watcher = new QDBusPendingCallWatcher(FBus->asyncCall(call, BusAnswerLimitMs), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [this, registration](QDBusPendingCallWatcher* w) {
                     // The item may be gone, or have registered anew, by the time the answer
                     // comes: only the answer to its latest request counts.
                     w->deleteLater();
                     if (registration.expired()) {
                       return;
                     }
                     FRegistered = !w->isError();
                     if (FCallbacks.Answered) {
                       FCallbacks.Answered(FRegistered);
                     }
                   });
}

void TStatusNotifierItem::SetTitle(const QString& title) {
  if (title == FTitle) {
    return;
  }
  FTitle = title;
  Emit("NewTitle");
}

void TStatusNotifierItem::SetIcon(const std::vector<QImage>& images) {
  // The shell hands the icon on with every change of the tip, once a second;
  // the same images (shared, so compared at once) cost no scaling. The
  // pixmaps are made when the host reads them, so the item keeps no copy:
  // only a change of images makes both sets to compare.
  if (images == FImages) {
    return;
  }
  const bool changed = std::any_of(std::begin(ItemIconSizes), std::end(ItemIconSizes), [&](int size) {
    return ItemPixmapData(images, size) != ItemPixmapData(FImages, size);
  });
  FImages = images;
  if (changed) {
    // A theme installed on the machine is every host's to read: the item
    // offers the icon by name alone there. Elsewhere it names the icon in a
    // theme of its own and offers the pixmaps as well, for a host that reads
    // no theme path (or runs as another user).
    FIconThemePath = ThemeFolderOfIcon(FId, FImages);
    FIconPixmaps = FIconThemePath.isEmpty();
    if (FIconPixmaps) {
      std::vector<TIconPixels> pixels;
      for (const int size : ItemIconSizes) {
        pixels.push_back({size, ItemPixmapData(FImages, size)});
      }
      FIconThemePath = RuntimeThemeFolderOfIcon(FId, pixels);
    }
    FIconName = FIconThemePath.isEmpty() ? QString() : FId;
    Emit("NewIcon");
  }
}

// ---- A proxy's item for an XEmbed icon ----

class TXEmbedProxyWatch::TReceiver final : public QObject {
public:
  TReceiver(QDBusConnection bus, std::uint32_t window, std::function<void()> found)
      : FBus(std::move(bus)), FWindow(window), FFound(std::move(found)) {
    // Each announcement of a new item starts a look at the list (the timer's
    // slot: no meta-object of our own is needed).
    FAnnounced.setSingleShot(true);
    FAnnounced.setInterval(0);
    QObject::connect(&FAnnounced, &QTimer::timeout, this, [this] { List(); });
  }

  void Start() {
    FBus.connect(QLatin1String(WatcherService), QLatin1String(WatcherPath), QLatin1String(WatcherInterface),
                 QStringLiteral("StatusNotifierItemRegistered"), &FAnnounced, SLOT(start()));
    List();
  }

private:
  void List() {
    QDBusMessage list =
        QDBusMessage::createMethodCall(QLatin1String(WatcherService), QLatin1String(WatcherPath),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    list << QLatin1String(WatcherInterface) << QStringLiteral("RegisteredStatusNotifierItems");
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(list), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
      w->deleteLater();
      const QDBusMessage reply = w->reply();
      if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return;
      }
      const QVariant value = qvariant_cast<QDBusVariant>(reply.arguments().at(0)).variant();
      if (value.canConvert<QStringList>()) {
        for (const QString& item : value.toStringList()) {
          Registered(item);
        }
      }
    });
  }

  // item: "service" or "service/path", as the watcher lists it; each is
  // asked once.
  void Registered(const QString& item) {
    if (FDone || item.isEmpty() || FAsked.contains(item)) {
      return;
    }
    FAsked.insert(item);
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    const QString service = slash < 0 ? item : item.left(slash);
    const QString path = slash < 0 ? QLatin1String(ItemPath) : item.mid(slash);
    if (service.isEmpty() || !path.startsWith(QLatin1Char('/'))) {
      return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QLatin1String(ItemInterface) << QStringLiteral("WindowId");
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(get), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
      w->deleteLater();
      const QDBusMessage reply = w->reply();
      if (FDone || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return;
      }
      // An int in the item protocol, an unsigned one from some proxies.
      bool number = false;
      const QVariant value = qvariant_cast<QDBusVariant>(reply.arguments().at(0)).variant();
      const qlonglong window = value.toLongLong(&number);
      if (!number || window <= 0 || static_cast<std::uint32_t>(window) != FWindow) {
        return;
      }
      FDone = true;
      // The owner may end the watch in the call: from the loop.
      QTimer::singleShot(0, this, [this] { FFound(); });
    });
  }

  QDBusConnection FBus;
  std::uint32_t FWindow;
  std::function<void()> FFound;
  QTimer FAnnounced;
  QSet<QString> FAsked;
  bool FDone = false;
};

TXEmbedProxyWatch::TXEmbedProxyWatch(QDBusConnection bus, std::uint32_t window, std::function<void()> found)
    : FReceiver(std::make_unique<TReceiver>(std::move(bus), window, std::move(found))) {
  FReceiver->Start();
}

TXEmbedProxyWatch::~TXEmbedProxyWatch() = default;

QString ThemeFolderOfIcon(const QString& name, const std::vector<QImage>& images) {
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || images.empty()) {
    return QString();
  }
  QString home = qEnvironmentVariable("XDG_DATA_HOME");
  if (home.isEmpty()) {
    home = QDir::homePath() + QStringLiteral("/.local/share");
  }
  QString shared = qEnvironmentVariable("XDG_DATA_DIRS");
  if (shared.isEmpty()) {
    shared = QStringLiteral("/usr/local/share:/usr/share");
  }
  QStringList folders{home};
  folders += shared.split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const QString& folder : folders) {
    QString themes = folder + QStringLiteral("/icons");
    const bool same = std::all_of(std::begin(ItemIconSizes), std::end(ItemIconSizes), [&](int size) {
      const QImage file(QStringLiteral("%1/hicolor/%2x%2/apps/%3.png").arg(themes).arg(size).arg(name));
      return file.width() == size && file.height() == size &&
             ItemPixmapData({file}, size) == ItemPixmapData(images, size);
    });
    if (same) {
      return themes;
    }
  }
  return QString();
}

void TStatusNotifierItem::SetToolTip(const QString& tip) {
  if (tip == FToolTip) {
    return;
  }
  FToolTip = tip;
  Emit("NewToolTip");
}

void TStatusNotifierItem::Emit(const char* signal) {
  if (!FExported) {
    return;
  }
  FBus->send(QDBusMessage::createSignal(FPath, QLatin1String(ItemInterface), QLatin1String(signal)));
}

} // namespace desktop
