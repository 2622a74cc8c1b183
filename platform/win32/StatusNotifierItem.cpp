// A StatusNotifierItem of our own on Qt's D-Bus module.
//
// The object is a virtual object: it answers the item's methods and the
// properties interface itself, so no meta-object compiler is needed and every
// answer is built from the item's state at the moment of the call. The host
// reads the properties when it sees the item and again after each of the
// signals NewTitle, NewIcon, NewToolTip; the item has no menu of its own
// (ItemIsMenu false, no Menu property), so a host asks for the program's menu
// with ContextMenu(x, y), and the point it names is handed on.

#include "platform/win32/StatusNotifierItem.h"
#include "platform/win32/Icons.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QVariantMap>
#include <QtEndian>

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <optional>

namespace win32::detail {

// One rendition of the icon for the bus. Data holds Width * Height * 4 bytes, rows from the top
// without padding, each pixel as the bytes A, R, G, B; a 22 x 22 picture therefore takes 1936
// bytes. Pixmaps() fills it from ItemPixmapData.
struct TItemPixmap {
  int Width = 0;
  int Height = 0;
  QByteArray Data;
};
using TItemPixmaps = QList<TItemPixmap>;

// The members stand in wire order, and the stream operators below write them in that order. The
// item puts the icon's tip in Title and leaves the other three empty.
struct TItemToolTip {
  QString IconName;
  TItemPixmaps Pixmaps;
  QString Title;
  QString Text;
};

} // namespace win32::detail

Q_DECLARE_METATYPE(win32::detail::TItemPixmap)
Q_DECLARE_METATYPE(win32::detail::TItemToolTip)

namespace win32::detail {

// (iiay)
QDBusArgument& operator<<(QDBusArgument& out, const TItemPixmap& pixmap) {
  // QtDBus finds a type's signature by running this operator on a default-constructed value at
  // registration. The order and C++ types of what is streamed thus are the wire format: two 32-bit
  // integers and a byte array. Reordering them changes what a host receives.
  out.beginStructure();
  out << pixmap.Width << pixmap.Height << pixmap.Data;
  out.endStructure();
  return out;
}
// qDBusRegisterMetaType takes an operator for each direction, so the reader has to exist although
// the item itself only sends pixmaps. It must mirror the writer field by field.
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

namespace {

void RegisterTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<TItemPixmap>();
    qDBusRegisterMetaType<TItemPixmaps>();
    qDBusRegisterMetaType<TItemToolTip>();
    return true;
  }();
  (void)registered;
}

const char* const Introspection = R"xml(  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg name="interface" type="s" direction="in"/><arg name="name" type="s" direction="in"/><arg name="value" type="v" direction="out"/></method>
    <method name="GetAll"><arg name="interface" type="s" direction="in"/><arg name="values" type="a{sv}" direction="out"/></method>
    <method name="Set"><arg name="interface" type="s" direction="in"/><arg name="name" type="s" direction="in"/><arg name="value" type="v" direction="in"/></method>
  </interface>
)xml";

} // namespace

// Renders the icon at size x size and returns exactly size * size * 4 bytes. Each branch ends in
// Format_ARGB32 with straight, not premultiplied, alpha, which the copying loop relies on. Nothing
// is cached: every call scales again.
QByteArray ItemPixmapData(const std::vector<QImage>& images, int size) {
  const QImage source = IconImageForSize(images, size);
  QImage scaled;
  if (source.isNull()) {
    // With no image to draw from, the result is a fully transparent square, so the byte count
    // still matches the width and height that are sent with it.
    scaled = QImage(size, size, QImage::Format_ARGB32);
    scaled.fill(Qt::transparent);
  } else if (source.width() == size && source.height() == size) {
    scaled = source.convertToFormat(QImage::Format_ARGB32);
  } else if (source.width() < size && source.width() == source.height() && size % source.width() == 0) {
    // A square image enlarged by a whole factor keeps its hard pixel edges: from 16 to 32 each
    // pixel becomes a 2 x 2 block. From 16 to 24 the remainder is 8, so that case, like any
    // reduction, goes to the smooth scaling below.
    scaled =
        source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_ARGB32);
  } else {
    // Qt's smooth scaling averages the pixels it takes in; premultiplied,
    // a transparent pixel adds no colour of its own to that mean.
    scaled = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                 .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_ARGB32);
  }
  // The buffer may start uninitialised because the loops below write all of it, four bytes for
  // each of the size * size pixels.
  QByteArray data(size * size * 4, Qt::Uninitialized);
  auto* out = reinterpret_cast<uchar*>(data.data());
  for (int y = 0; y < size; ++y) {
    const auto* row = reinterpret_cast<const quint32*>(scaled.constScanLine(y));
    for (int x = 0; x < size; ++x) {
      // In memory an ARGB32 pixel is an integer in the machine's own byte order, while the bus
      // wants the alpha byte first. 0x80FF0000, a half transparent red, goes out as 80 FF 00 00 on
      // any machine.
      qToBigEndian<quint32>(row[x], out);
      out += 4;
    }
  }
  return data;
}

// The object on the bus. It refers to its item, which owns it.
class TItemObject final : public QDBusVirtualObject {
public:
  explicit TItemObject(TStatusNotifierItem& item) : FItem(item) {}

  QString introspect(const QString&) const override { return QString::fromLatin1(Introspection); }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString interface = message.interface();
    const QString member = message.member();
    const QList<QVariant> arguments = message.arguments();
    if (interface == QLatin1String("org.freedesktop.DBus.Properties")) {
      if (member == QLatin1String("Get") && arguments.size() == 2) {
        const QVariant value = Property(arguments[0].toString(), arguments[1].toString());
        if (!value.isValid()) {
          connection.send(message.createErrorReply(
              QDBusError::UnknownProperty, QStringLiteral("No such property: %1").arg(arguments[1].toString())));
        } else {
          connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        }
        return true;
      }
      if (member == QLatin1String("GetAll") && arguments.size() == 1) {
        QVariantMap values;
        if (arguments[0].toString() == QLatin1String(ItemInterface) || arguments[0].toString().isEmpty()) {
          for (const char* name : {"Category", "Id", "Title", "Status", "WindowId", "IconName", "IconThemePath",
                                   "IconPixmap", "OverlayIconName", "OverlayIconPixmap", "AttentionIconName",
                                   "AttentionIconPixmap", "AttentionMovieName", "ToolTip", "ItemIsMenu"}) {
            values.insert(QLatin1String(name), Property(QLatin1String(ItemInterface), QLatin1String(name)));
          }
        }
        connection.send(message.createReply(QVariant::fromValue(values)));
        return true;
      }
      if (member == QLatin1String("Set")) {
        connection.send(message.createErrorReply(QDBusError::PropertyReadOnly,
                                                 QStringLiteral("The item's properties are read-only")));
        return true;
      }
      return false;
    }
    if (interface != QLatin1String(ItemInterface) && !interface.isEmpty()) {
      return false;
    }
    const auto point = [&]() -> std::optional<QPoint> {
      if (arguments.size() != 2 || arguments[0].typeId() != QMetaType::Int || arguments[1].typeId() != QMetaType::Int) {
        return std::nullopt;
      }
      return QPoint(arguments[0].toInt(), arguments[1].toInt());
    };
    if (member == QLatin1String("ContextMenu") || member == QLatin1String("Activate") ||
        member == QLatin1String("SecondaryActivate")) {
      const std::optional<QPoint> at = point();
      if (!at) {
        connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("Expected two integers")));
        return true;
      }
      // The answer goes out first: what the request starts (a menu) runs
      // later, from the program's message queue, and never holds the host.
      connection.send(message.createReply());
      const std::function<void(QPoint)>& callback =
          member == QLatin1String("ContextMenu") ? FItem.FCallbacks.ContextMenu
          : member == QLatin1String("Activate")  ? FItem.FCallbacks.Activate
                                                 : std::function<void(QPoint)>();
      if (callback) {
        callback(*at);
      }
      return true;
    }
    if (member == QLatin1String("Scroll") || member == QLatin1String("ProvideXdgActivationToken")) {
      connection.send(message.createReply());
      return true;
    }
    return false;
  }

private:
  QVariant Property(const QString& interface, const QString& name) const {
    if (interface != QLatin1String(ItemInterface) && !interface.isEmpty()) {
      return {};
    }
    if (name == QLatin1String("Category")) return QStringLiteral("ApplicationStatus");
    if (name == QLatin1String("Id")) return FItem.FId;
    if (name == QLatin1String("Title")) return FItem.FTitle;
    if (name == QLatin1String("Status")) return QStringLiteral("Active");
    if (name == QLatin1String("WindowId")) return 0;
    if (name == QLatin1String("ItemIsMenu")) return false;
    if (name == QLatin1String("IconName") || name == QLatin1String("IconThemePath") ||
        name == QLatin1String("OverlayIconName") || name == QLatin1String("AttentionIconName") ||
        name == QLatin1String("AttentionMovieName")) {
      return QString();
    }
    if (name == QLatin1String("IconPixmap")) return QVariant::fromValue(Pixmaps());
    if (name == QLatin1String("OverlayIconPixmap") || name == QLatin1String("AttentionIconPixmap")) {
      return QVariant::fromValue(TItemPixmaps());
    }
    if (name == QLatin1String("ToolTip")) {
      return QVariant::fromValue(TItemToolTip{QString(), TItemPixmaps(), FItem.FToolTip, QString()});
    }
    return {};
  }

  // Renders every offered size at each read from the images the item holds at that moment. NewIcon
  // therefore needs no data of its own: the host reads again and gets the new pictures.
  TItemPixmaps Pixmaps() const {
    TItemPixmaps pixmaps;
    for (const int size : ItemIconSizes) {
      pixmaps.append(TItemPixmap{size, size, ItemPixmapData(FItem.FImages, size)});
    }
    return pixmaps;
  }

  TStatusNotifierItem& FItem;
};

TStatusNotifierItem::TStatusNotifierItem(QDBusConnection bus, const QString& id, const QString& title,
                                         TStatusNotifierCallbacks callbacks)
    : FBus(std::move(bus)), FId(id), FTitle(title), FCallbacks(std::move(callbacks)) {
  RegisterTypes();
  static int counter = 0;
  FServiceName = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(++counter);
  FObject = std::make_unique<TItemObject>(*this);
  if (!FBus.isConnected()) {
    return;
  }
  // Hosts look for an item that registers by its name at /StatusNotifierItem.
  // Where that path is taken already (a second icon of the process), the
  // item has a path of its own and registers by that; the watcher then knows
  // it by the connection's unique name and the path.
  FPath = QLatin1String(ItemPath);
  if (!FBus.registerVirtualObject(FPath, FObject.get(), QDBusConnection::SingleNode)) {
    FPath = QStringLiteral("%1_%2").arg(QLatin1String(ItemPath)).arg(counter);
    if (!FBus.registerVirtualObject(FPath, FObject.get(), QDBusConnection::SingleNode)) {
      return;
    }
  }
  if (!FBus.registerService(FServiceName)) {
    FBus.unregisterObject(FPath);
    return;
  }
  FExported = true;
}

TStatusNotifierItem::~TStatusNotifierItem() {
  if (FExported) {
    FBus.unregisterService(FServiceName);
    FBus.unregisterObject(FPath);
  }
}

void TStatusNotifierItem::Register() {
  if (!FExported) {
    return;
  }
  QDBusMessage call =
      QDBusMessage::createMethodCall(QLatin1String(WatcherService), QLatin1String(WatcherPath),
                                     QLatin1String(WatcherInterface), QStringLiteral("RegisterStatusNotifierItem"));
  call << (FPath == QLatin1String(ItemPath) ? FServiceName : FPath);
  FRegistration = std::make_shared<int>(0);
  const std::weak_ptr<int> registration = FRegistration;
  auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call, 5000), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [this, registration](QDBusPendingCallWatcher* w) {
                     // The item may be gone, or have registered anew, by the time the answer
                     // comes: only the answer to its latest request counts.
                     if (!registration.expired()) {
                       FRegistered = !w->isError();
                     }
                     w->deleteLater();
                   });
}

void TStatusNotifierItem::SetTitle(const QString& title) {
  if (title == FTitle) {
    return;
  }
  // Stored before the signal goes out, because the host reacts to NewTitle by reading the
  // property. The comparison above keeps an unchanged title from causing that round trip.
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
  // Compares the pictures as the host would receive them, size by size, and stops at the first
  // difference. A new set of images that renders the same at all offered sizes is stored but not
  // announced.
  const bool changed = std::any_of(std::begin(ItemIconSizes), std::end(ItemIconSizes), [&](int size) {
    return ItemPixmapData(images, size) != ItemPixmapData(FImages, size);
  });
  FImages = images;
  if (changed) {
    Emit("NewIcon");
  }
}

void TStatusNotifierItem::SetToolTip(const QString& tip) {
  if (tip == FToolTip) {
    return;
  }
  FToolTip = tip;
  Emit("NewToolTip");
}

// The signals carry no value; they only prompt the host to read the property again. They are sent
// from FPath, the path this item really has, so a second icon's change is not taken for the first
// one's.
void TStatusNotifierItem::Emit(const char* signal) {
  if (!FExported) {
    return;
  }
  FBus.send(QDBusMessage::createSignal(FPath, QLatin1String(ItemInterface), QLatin1String(signal)));
}

} // namespace win32::detail
