// The tray item and its menu as a caller on the bus meets them: the answer
// to each call, sound or malformed (another signature, an unknown member or
// interface, an id the menu does not have), what the call set off, and an
// introspection that agrees with what the objects answer. The item lives on
// a private bus; the caller is a second connection of the test's.

#include "platform/desktop/StatusNotifierItem.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace desktop::test {
namespace {

// An EventGroup's element as a caller writes it: (isvu).
struct TEvent {
  // The id the menu gives an entry on the bus, as GetLayout lists it, not the index that
  // MenuChosen reports.
  int Id = 0;
  QString Name;
  QDBusVariant Data;
  uint Timestamp = 0;
};

} // namespace
} // namespace desktop::test

// The macro specialises a template of Qt's global namespace and needs the complete type, so the
// namespaces are closed before it and opened again after it.
Q_DECLARE_METATYPE(desktop::test::TEvent)

namespace desktop::test {
namespace {

// NOLINTBEGIN(bugprone-return-const-ref-from-parameter)
QDBusArgument& operator<<(QDBusArgument& out, const TEvent& event) {
  // The order of the fields makes the signature: int, string, variant and uint give (isvu).
  // Another order or width would be another signature, and EventGroup would refuse the call.
  out.beginStructure();
  out << event.Id << event.Name << event.Data << event.Timestamp;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, TEvent& event) {
  // Registering the type with QtDBus needs this operator too. It must read in the order in which
  // the other one writes.
  in.beginStructure();
  in >> event.Id >> event.Name >> event.Data >> event.Timestamp;
  in.endStructure();
  return in;
}
// NOLINTEND(bugprone-return-const-ref-from-parameter)

QString Render(const QVariant& value);

// A value read from the wire, whatever its type, as text: structures in
// (), arrays in [], dictionaries in {}, variants as <value>; a byte array
// by its length only.
QString Render(const QDBusArgument& in) {
  // Reading moves the argument's cursor although it is const. Each branch for a known type takes
  // exactly one value, on which the loops below rely to reach atEnd().
  QStringList parts;
  switch (in.currentType()) {
  case QDBusArgument::BasicType:
    // asVariant() decodes a basic value and steps past it; the overload for QVariant then gives it
    // its text.
    return Render(in.asVariant());
  case QDBusArgument::VariantType: {
    QDBusVariant held;
    in >> held;
    return QStringLiteral("<%1>").arg(Render(held.variant()));
  }
  case QDBusArgument::ArrayType:
    // Taken whole and before the general array branch, which would print each byte: the smallest
    // icon alone would add 1024 numbers to the expected text.
    if (in.currentSignature() == QLatin1String("ay")) {
      QByteArray bytes;
      in >> bytes;
      return QStringLiteral("bytes[%1]").arg(bytes.size());
    }
    in.beginArray();
    while (!in.atEnd()) parts << Render(in);
    in.endArray();
    return QStringLiteral("[%1]").arg(parts.join(QStringLiteral(", ")));
  case QDBusArgument::StructureType:
    in.beginStructure();
    while (!in.atEnd()) parts << Render(in);
    in.endStructure();
    return QStringLiteral("(%1)").arg(parts.join(QStringLiteral(", ")));
  case QDBusArgument::MapType:
    in.beginMap();
    while (!in.atEnd()) {
      in.beginMapEntry();
      // The key is read in a statement of its own because it comes first on the wire. Within one
      // expression the order of the two reads would not be fixed, and key and value could change
      // places.
      const QString key = Render(in);
      parts << key + QStringLiteral(": ") + Render(in);
      in.endMapEntry();
    }
    in.endMap();
    // The entries stand in the order in which they arrived; nothing is sorted here, so the
    // expected texts depend on the sender's order.
    return QStringLiteral("{%1}").arg(parts.join(QStringLiteral(", ")));
  default:
    return QStringLiteral("?");
  }
}

QString Render(const QVariant& value) {
  // QtDBus leaves structures, maps and most arrays undecoded as a QDBusArgument but hands over
  // simple values as plain variants. The two overloads call each other until only simple values
  // are left.
  if (value.userType() == qMetaTypeId<QDBusArgument>()) {
    return Render(qvariant_cast<QDBusArgument>(value));
  }
  if (value.userType() == qMetaTypeId<QDBusVariant>()) {
    return QStringLiteral("<%1>").arg(Render(qvariant_cast<QDBusVariant>(value).variant()));
  }
  if (value.userType() == qMetaTypeId<QDBusObjectPath>()) {
    return qvariant_cast<QDBusObjectPath>(value).path();
  }
  if (value.userType() == qMetaTypeId<QDBusSignature>()) {
    return qvariant_cast<QDBusSignature>(value).signature();
  }
  // QtDBus decodes an array of strings by itself, so it does not come through the array branch
  // above. The text is spelled the same way, with brackets, quotes and ", ", so that an expected
  // answer need not know which way the value came.
  if (value.userType() == QMetaType::QStringList) {
    QStringList quoted;
    for (const QString& each : value.toStringList()) quoted << QLatin1Char('"') + each + QLatin1Char('"');
    return QStringLiteral("[%1]").arg(quoted.join(QStringLiteral(", ")));
  }
  // The same form as for bytes read from a QDBusArgument, for a byte array that arrives already
  // decoded.
  if (value.userType() == QMetaType::QByteArray) {
    return QStringLiteral("bytes[%1]").arg(value.toByteArray().size());
  }
  // The quotes keep a string apart from a number or a path: Id reads as <"uhr">, WindowId as <0>,
  // and Menu as a bare path.
  if (value.userType() == QMetaType::QString) {
    return QLatin1Char('"') + value.toString() + QLatin1Char('"');
  }
  if (value.userType() == QMetaType::Bool) {
    return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  }
  // Numbers of every width look alike here, so <0> does not tell an int from a uint. The property
  // types are compared in IntrospectionAgreesWithTheAnswers instead.
  return value.toString();
}

// An answer as text: "error NAME: MESSAGE" (NAME without the prefix of the
// bus's own errors), or "(SIGNATURE) VALUES" of a reply.
std::string Describe(const QDBusMessage& answer) {
  if (answer.type() == QDBusMessage::ErrorMessage) {
    QString name = answer.errorName();
    // Only the standard prefix is cut, so InvalidArgs stands for the bus's own error while an
    // error under another prefix would show its full name and fail the comparison.
    name.remove(QRegularExpression("^org\\.freedesktop\\.DBus\\.Error\\."));
    return ("error " + name + ": " + answer.errorMessage()).toStdString();
  }
  if (answer.type() != QDBusMessage::ReplyMessage) {
    return "no answer";
  }
  QStringList values;
  for (const QVariant& argument : answer.arguments()) values << Render(argument);
  // A reply without values gives "() ", with the space at its end; the expected answers have to
  // carry that space too.
  return (QLatin1Char('(') + answer.signature() + QStringLiteral(") ") + values.join(QStringLiteral(", ")))
      .toStdString();
}

// Elsewhere is the path /Other, at which neither object sits, so the bus library itself has to
// answer.
enum class TObject { AtItem, AtMenu, Elsewhere };

constexpr const char* Properties = "org.freedesktop.DBus.Properties";
constexpr const char* MenuInterface = "com.canonical.dbusmenu";

// Each test gets its own daemon, item and caller. Item and caller share the test's thread, so
// whatever waits for the item has to keep the event loop running, or the item could not answer.
// The callbacks write into Effects what a call set off.
class StatusNotifierBusTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Both registrations are needed: the element's gives (isvu), the list's gives a(isvu), the
    // type EventGroup takes.
    qDBusRegisterMetaType<TEvent>();
    qDBusRegisterMetaType<QList<TEvent>>();
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    // Skipping in SetUp skips the test's body, but TearDown still runs. It therefore has to cope
    // with null pointers and a daemon that was never started.
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon (package dbus-daemon) is not installed";
    ASSERT_TRUE(Folder.isValid());
    // With --nofork the daemon stays the process that QProcess started, so that TearDown can end
    // it. With --print-address=1 it writes its address to standard output, where it is read below.
    Daemon.start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address=1",
                          "--address=unix:path=" + Folder.path() + "/bus"});
    // The address is written once the bus listens, so this wait covers both the start of the
    // daemon and the line read next.
    ASSERT_TRUE(Daemon.waitForReadyRead(10'000)) << "the bus did not start";
    const QString address = QString::fromLatin1(Daemon.readLine()).trimmed();
    // Connection names count for the whole process. TearDown gives both names up, or the next test
    // would get the connection to this test's bus back under the same name.
    const QDBusConnection bus = QDBusConnection::connectToBus(address, "test-item");
    ASSERT_TRUE(bus.isConnected());
    // Held by pointer because QDBusConnection has no default constructor and the address is known
    // only now.
    Caller = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "test-caller"));
    ASSERT_TRUE(Caller->isConnected());

    TStatusNotifierCallbacks callbacks;
    // The callbacks capture the fixture, so the item must be gone before the fixture is. TearDown
    // sees to that by resetting it first.
    callbacks.ContextMenu = [this](QPoint at) { Log("ContextMenu %1,%2", at); };
    callbacks.Activate = [this](QPoint at) { Log("Activate %1,%2", at); };
    // On the bus the entries are numbered depth first from 1, with 0 for the root: Anzeigen 1, the
    // separator 2, Unter 3, its child 4, Aus_gang 5. The first number of each entry here is
    // another one, which comes back in MenuChosen. It jumps from 1 to 3, so a path made of
    // positions instead of these numbers would show: a click on id 4 has to give 3/2, not 2/0.
    callbacks.Menu = [] {
      return std::vector<TTrayMenuItem>{{0, "&Anzeigen", true, false, {}},
                                        {1, "-", true, false, {}},
                                        {3, "Unter", true, false, {{2, "E&ins && zwei", true, true, {}}}},
                                        {4, "Aus_gang", false, false, {}}};
    };
    // The path runs from the top level down, so {3, 2} is logged as "MenuChosen 3/2" and an entry
    // of the top level as a single number.
    callbacks.MenuChosen = [this](const std::vector<int>& path) {
      QStringList levels;
      for (const int index : path) levels << QString::number(index);
      Effects.push_back("MenuChosen " + levels.join('/').toStdString());
    };
    Item = std::make_unique<TStatusNotifierItem>(bus, "uhr", "Uhr", std::move(callbacks));
    // The item gets its name on the bus by way of the event loop, which qWaitFor keeps running.
    // Without this wait the first call could go to a name nobody owns yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Item->Exported(); }, 10'000)) << "the item got no name";
    // The ToolTip case expects this text as the title, with the icon name, the pixmaps and the
    // description left empty.
    Item->SetToolTip("Freitag 12:00");
  }

  void TearDown() override {
    // The item goes first, while its connection still stands; then the caller, then both
    // connection names, and the daemon last, so that nothing is cut off from the bus while in use.
    Item.reset();
    Caller.reset();
    QDBusConnection::disconnectFromBus("test-caller");
    QDBusConnection::disconnectFromBus("test-item");
    // After a skipped or failed SetUp the daemon may never have run, and there is nothing to end.
    if (Daemon.state() != QProcess::NotRunning) {
      Daemon.terminate();
      Daemon.waitForFinished(10'000);
    }
  }

  void Log(const char* pattern, QPoint at) {
    // The first arg() fills %1 with x, the second fills %2 with y, so the point (12, -3) gives
    // "ContextMenu 12,-3".
    Effects.push_back(QString::fromLatin1(pattern).arg(at.x()).arg(at.y()).toStdString());
  }

  QString PathOf(TObject object) const {
    return object == TObject::AtItem ? Item->Path() : object == TObject::AtMenu ? Item->MenuPath() : "/Other";
  }

  QDBusMessage Call(TObject object, const QString& interface, const QString& member, const QVariantList& arguments) {
    // An empty interface leaves that field out of the message, which D-Bus allows; the object then
    // has to go by the member's name alone. The service name is the item's own, so the call takes
    // the way over the bus that any other caller's would.
    QDBusMessage call = QDBusMessage::createMethodCall(Item->ServiceName(), PathOf(object), interface, member);
    call.setArguments(arguments);
    // The item lives in this thread: wait with its loop running.
    return Caller->call(call, QDBus::BlockWithGui, 10'000);
  }

  QTemporaryDir Folder;
  QProcess Daemon;
  std::unique_ptr<QDBusConnection> Caller;
  std::unique_ptr<TStatusNotifierItem> Item;
  // In the order in which the callbacks ran. The table's test clears it before each call.
  std::vector<std::string> Effects;
};

// The wrapped type decides the signature even without elements: Ints({}) is still sent as "ai",
// where a bare list of variants would not be.
QVariant Events(const QList<TEvent>& events) { return QVariant::fromValue(events); }
QVariant Ints(const QList<int>& ints) { return QVariant::fromValue(ints); }
// Makes the argument a "v" on the wire. A bare 0 goes out as "i", which is what the refused Event
// call with (isiu) relies on.
QVariant Variant(const QVariant& held) { return QVariant::fromValue(QDBusVariant(held)); }

TEST_F(StatusNotifierBusTest, EachCallHasItsAnswerAndItsEffect) {
  const QString item = ItemInterface;
  const QString menu = MenuInterface;
  // Used in two ways: as the call's interface it leaves that field out, and as the first argument
  // of Get it names an empty interface, which the objects answer like their own.
  const QString none;
  using enum TObject;
  struct TCase {
    TObject Object;
    QString Interface;
    QString Member;
    QVariantList Arguments;
    // The whole text that Describe makes of the answer, signature included, so a right value of
    // the wrong type at the top level fails.
    std::string Answer;
    // What the callbacks must have logged, complete and in order. An empty list asserts that the
    // call set off nothing, which matters most for the refused calls and the unknown ids.
    std::vector<std::string> Effects;
  };
  // Some figures of the table: a pixmap takes 4 bytes a pixel, so 16 x 16 gives bytes[1024] and 22
  // x 22 gives bytes[1936]. In labels "&" becomes "_", "&&" becomes "&" and "_" becomes "__", so
  // "E&ins && zwei" reads "E_ins & zwei". GetLayout's second argument is the depth: -1 for the
  // whole tree, 0 for the entry alone, 1 for its children as well. Values at their default, such
  // as enabled being true, are left out of a layout, and GetProperty refuses a property the entry
  // does not list.
  const TCase cases[] = {
      // The item's methods, with the point they name.
      {AtItem, item, "ContextMenu", {12, -3}, "() ", {"ContextMenu 12,-3"}},
      {AtItem, none, "Activate", {1, 2}, "() ", {"Activate 1,2"}},
      {AtItem, item, "SecondaryActivate", {1, 2}, "() ", {}},
      {AtItem, item, "Scroll", {3, "vertical"}, "() ", {}},
      {AtItem, item, "ProvideXdgActivationToken", {"token"}, "() ", {}},
      // ... with another signature, or none of them.
      {AtItem, item, "ContextMenu", {"x", 2}, "error InvalidArgs: ContextMenu takes (ii), not (si)", {}},
      {AtItem, item, "Activate", {}, "error InvalidArgs: Activate takes (ii), not ()", {}},
      {AtItem, none, "Activate", {1, 2, 3}, "error InvalidArgs: Activate takes (ii), not (iii)", {}},
      {AtItem, item, "SecondaryActivate", {1u, 2u}, "error InvalidArgs: SecondaryActivate takes (ii), not (uu)", {}},
      {AtItem, item, "Scroll", {3, 4}, "error InvalidArgs: Scroll takes (is), not (ii)", {}},
      {AtItem,
       item,
       "ProvideXdgActivationToken",
       {},
       "error InvalidArgs: ProvideXdgActivationToken takes (s), not ()",
       {}},
      {AtItem,
       item,
       "XAyatanaSecondaryActivate",
       {1u},
       "error UnknownMethod: No such method: XAyatanaSecondaryActivate",
       {}},
      {AtItem, none, "Introspect", {}, "error UnknownMethod: No such method: Introspect", {}},
      {AtItem, item, "GetLayout", {0, -1, QStringList()}, "error UnknownMethod: No such method: GetLayout", {}},
      // The item's properties.
      {AtItem, Properties, "Get", {item, "Title"}, "(v) <\"Uhr\">", {}},
      {AtItem, Properties, "Get", {none, "Id"}, "(v) <\"uhr\">", {}},
      {AtItem, Properties, "Get", {item, "Category"}, "(v) <\"ApplicationStatus\">", {}},
      {AtItem, Properties, "Get", {item, "Status"}, "(v) <\"Active\">", {}},
      {AtItem, Properties, "Get", {item, "WindowId"}, "(v) <0>", {}},
      {AtItem, Properties, "Get", {item, "ItemIsMenu"}, "(v) <false>", {}},
      {AtItem, Properties, "Get", {item, "Menu"}, "(v) </StatusNotifierItem/Menu>", {}},
      {AtItem, Properties, "Get", {item, "IconName"}, "(v) <\"\">", {}},
      {AtItem, Properties, "Get", {item, "AttentionMovieName"}, "(v) <\"\">", {}},
      {AtItem,
       Properties,
       "Get",
       {item, "IconPixmap"},
       "(v) <[(16, 16, bytes[1024]), (22, 22, bytes[1936]), (24, 24, bytes[2304]), (32, 32, bytes[4096]), "
       "(48, 48, bytes[9216]), (64, 64, bytes[16384])]>",
       {}},
      {AtItem, Properties, "Get", {item, "OverlayIconPixmap"}, "(v) <[]>", {}},
      {AtItem, Properties, "Get", {item, "ToolTip"}, "(v) <(\"\", [], \"Freitag 12:00\", \"\")>", {}},
      {AtItem, Properties, "Get", {item, "Nonsense"}, "error UnknownProperty: No such property: Nonsense", {}},
      {AtItem, Properties, "Get", {menu, "Title"}, "error UnknownProperty: No such property: Title", {}},
      {AtItem, Properties, "Get", {item}, "error InvalidArgs: Get takes (ss), not (s)", {}},
      {AtItem, Properties, "GetAll", {menu}, "(a{sv}) {}", {}},
      {AtItem, Properties, "GetAll", {1}, "error InvalidArgs: GetAll takes (s), not (i)", {}},
      {AtItem,
       Properties,
       "Set",
       {item, "Title", Variant("Neu")},
       "error PropertyReadOnly: The properties are read-only",
       {}},
      {AtItem, Properties, "Set", {item, "Title", "Neu"}, "error InvalidArgs: Set takes (ssv), not (sss)", {}},
      // The menu's methods.
      {AtMenu,
       menu,
       "GetLayout",
       {0, -1, QStringList()},
       "(u(ia{sv}av)) 1, (0, {\"children-display\": <\"submenu\">}, [<(1, {\"label\": <\"_Anzeigen\">}, [])>, "
       "<(2, {\"type\": <\"separator\">}, [])>, <(3, {\"children-display\": <\"submenu\">, \"label\": <\"Unter\">}, "
       "[<(4, {\"label\": <\"E_ins & zwei\">, \"toggle-state\": <1>, \"toggle-type\": <\"checkmark\">}, [])>])>, "
       "<(5, {\"enabled\": <false>, \"label\": <\"Aus__gang\">}, [])>])",
       {}},
      {AtMenu,
       none,
       "GetLayout",
       {3, 0, QStringList{"label", "nothing"}},
       "(u(ia{sv}av)) 1, (3, {\"label\": <\"Unter\">}, [])",
       {}},
      {AtMenu,
       menu,
       "GetLayout",
       {0, 1, QStringList{"type"}},
       "(u(ia{sv}av)) 1, (0, {}, [<(1, {}, [])>, <(2, {\"type\": <\"separator\">}, [])>, <(3, {}, [])>, <(5, {}, "
       "[])>])",
       {}},
      {AtMenu, menu, "GetLayout", {6, -1, QStringList()}, "error InvalidArgs: No such item: 6", {}},
      {AtMenu, menu, "GetLayout", {-1, -1, QStringList()}, "error InvalidArgs: No such item: -1", {}},
      {AtMenu, menu, "GetLayout", {0, -1}, "error InvalidArgs: GetLayout takes (iias), not (ii)", {}},
      {AtMenu,
       menu,
       "GetGroupProperties",
       {Ints({5, 99, 2}), QStringList{"label", "type"}},
       "(a(ia{sv})) [(5, {\"label\": <\"Aus__gang\">}), (2, {\"type\": <\"separator\">})]",
       {}},
      {AtMenu,
       menu,
       "GetGroupProperties",
       {Ints({}), QStringList{"enabled"}},
       "(a(ia{sv})) [(0, {}), (1, {}), (2, {}), (3, {}), (4, {}), (5, {\"enabled\": <false>})]",
       {}},
      {AtMenu,
       menu,
       "GetGroupProperties",
       {QStringList{"1"}, QStringList()},
       "error InvalidArgs: GetGroupProperties takes (aias), not (asas)",
       {}},
      {AtMenu, menu, "GetProperty", {1, "label"}, "(v) <\"_Anzeigen\">", {}},
      {AtMenu, menu, "GetProperty", {1, "type"}, "error InvalidArgs: No such property: type", {}},
      {AtMenu, menu, "GetProperty", {77, "label"}, "error InvalidArgs: No such property: label", {}},
      {AtMenu, menu, "GetProperty", {1}, "error InvalidArgs: GetProperty takes (is), not (i)", {}},
      {AtMenu, menu, "Event", {4, "clicked", Variant(0), 0u}, "() ", {"MenuChosen 3/2"}},
      {AtMenu, menu, "Event", {1, "hovered", Variant(0), 0u}, "() ", {}},
      {AtMenu, menu, "Event", {0, "clicked", Variant(""), 0u}, "() ", {}},
      {AtMenu, menu, "Event", {99, "clicked", Variant(0), 0u}, "() ", {}},
      {AtMenu, menu, "Event", {-5, "clicked", Variant(0), 0u}, "() ", {}},
      {AtMenu, menu, "Event", {1, "clicked", 0, 0u}, "error InvalidArgs: Event takes (isvu), not (isiu)", {}},
      {AtMenu,
       none,
       "EventGroup",
       {Events({{1, "clicked", QDBusVariant(0), 0},
                {99, "clicked", QDBusVariant(0), 0},
                {5, "opened", QDBusVariant(0), 0},
                {4, "clicked", QDBusVariant(QStringList()), 7}})},
       "(ai) []",
       {"MenuChosen 0", "MenuChosen 3/2"}},
      {AtMenu, menu, "EventGroup", {Ints({1})}, "error InvalidArgs: EventGroup takes (a(isvu)), not (ai)", {}},
      {AtMenu, menu, "AboutToShow", {0}, "(b) false", {}},
      {AtMenu, menu, "AboutToShow", {99}, "(b) false", {}},
      {AtMenu, menu, "AboutToShow", {"0"}, "error InvalidArgs: AboutToShow takes (i), not (s)", {}},
      {AtMenu, menu, "AboutToShowGroup", {Ints({0, 3, 42})}, "(aiai) [], []", {}},
      {AtMenu, menu, "AboutToShowGroup", {0}, "error InvalidArgs: AboutToShowGroup takes (ai), not (i)", {}},
      {AtMenu, menu, "Nonsense", {}, "error UnknownMethod: No such method: Nonsense", {}},
      {AtMenu, none, "ContextMenu", {1, 2}, "error UnknownMethod: No such method: ContextMenu", {}},
      // The menu's properties, whatever interface the call names.
      {AtMenu, Properties, "Get", {menu, "Version"}, "(v) <3>", {}},
      {AtMenu, Properties, "Get", {item, "TextDirection"}, "(v) <\"ltr\">", {}},
      {AtMenu, Properties, "Get", {none, "Status"}, "(v) <\"normal\">", {}},
      {AtMenu, Properties, "Get", {menu, "IconThemePath"}, "(v) <[]>", {}},
      {AtMenu, Properties, "Get", {menu, "Title"}, "error UnknownProperty: No such property: Title", {}},
      {AtMenu,
       Properties,
       "GetAll",
       {"org.example.Other"},
       "(a{sv}) {\"IconThemePath\": <[]>, \"Status\": <\"normal\">, \"TextDirection\": <\"ltr\">, \"Version\": <3>}",
       {}},
      {AtMenu,
       Properties,
       "Set",
       {menu, "Version", Variant(4u)},
       "error PropertyReadOnly: The properties are read-only",
       {}},
      {AtMenu, Properties, "GetAll", {}, "error InvalidArgs: GetAll takes (s), not ()", {}},
      // What the objects leave to the bus library: an interface of neither,
      // a member of the properties' interface that they do not answer, a path
      // that is neither's.
      {AtItem,
       "org.example.Other",
       "ContextMenu",
       {1, 2},
       "error UnknownInterface: No such interface 'org.example.Other' at object path "
       "'/StatusNotifierItem'",
       {}},
      {AtItem,
       menu,
       "GetLayout",
       {0, -1, QStringList()},
       "error UnknownInterface: No such interface 'com.canonical.dbusmenu' at object path "
       "'/StatusNotifierItem'",
       {}},
      {AtItem,
       Properties,
       "Nonsense",
       {},
       "error UnknownMethod: No such method 'Nonsense' in interface "
       "'org.freedesktop.DBus.Properties' at object path '/StatusNotifierItem' (signature '')",
       {}},
      {AtMenu,
       item,
       "GetLayout",
       {0, -1, QStringList()},
       "error UnknownInterface: No such interface 'org.kde.StatusNotifierItem' at object "
       "path '/StatusNotifierItem/Menu'",
       {}},
      {AtMenu,
       Properties,
       "Nonsense",
       {"x"},
       "error UnknownMethod: No such method 'Nonsense' in interface "
       "'org.freedesktop.DBus.Properties' at object path '/StatusNotifierItem/Menu' (signature 's')",
       {}},
      {Elsewhere, item, "ContextMenu", {1, 2}, "error UnknownObject: No such object path '/Other'", {}},
      // After all that, the item still answers.
      {AtItem, Properties, "Get", {item, "Id"}, "(v) <\"uhr\">", {}},
  };
  // One item serves all the cases in turn, so a malformed call that upset it would show in the
  // cases after it. The last one asks for the Id once more for that reason.
  for (const TCase& c : cases) {
    // Also drops what the previous case left, so that an effect is charged to its own call.
    Effects.clear();
    const QDBusMessage answer = Call(c.Object, c.Interface, c.Member, c.Arguments);
    const std::string call = (PathOf(c.Object) + " " + c.Interface + "." + c.Member).toStdString();
    EXPECT_EQ(Describe(answer), c.Answer) << call;
    // Compared as soon as the answer is in, so a callback has to have run by then; an effect that
    // came later would be missed here and cleared by the next case.
    EXPECT_EQ(Effects, c.Effects) << call;
  }
}

// What the objects introspect is what they answer: each interface once,
// each method taken with its signature (and refused with another), each
// property read with the type it is declared with, and GetAll lists exactly
// those.
TEST_F(StatusNotifierBusTest, IntrospectionAgreesWithTheAnswers) {
  // Each object is asked about its own interface only. The interface for properties, common to
  // both, is checked below by its count and by the calls to Get and GetAll.
  const std::map<TObject, QString> interfaces = {{TObject::AtItem, ItemInterface}, {TObject::AtMenu, MenuInterface}};
  for (const auto& [object, interface] : interfaces) {
    // The interface has to be named: without it the item takes Introspect for a method of its own
    // and answers UnknownMethod, as the table above expects.
    const QDBusMessage xml = Call(object, "org.freedesktop.DBus.Introspectable", "Introspect", {});
    ASSERT_EQ(xml.type(), QDBusMessage::ReplyMessage) << interface.toStdString();
    QXmlStreamReader reader(xml.arguments().value(0).toString());
    // The state of the reader: the interface it is in, the method it is in (empty outside of one),
    // and the types of that method's arguments so far.
    QString current;
    QString method;
    QString signature;
    std::map<QString, QString> properties; // of the object's own interface
    std::map<QString, QString> methods;
    while (!reader.atEnd()) {
      reader.readNext();
      if (reader.isStartElement()) {
        const auto attributes = reader.attributes();
        if (reader.name() == QLatin1String("interface")) current = attributes.value("name").toString();
        // Skips whatever belongs to other interfaces, such as the bus library's own. Without it
        // their methods and properties would be taken for the object's.
        if (current != interface) continue;
        if (reader.name() == QLatin1String("method")) {
          method = attributes.value("name").toString();
          signature.clear();
        } else if (reader.name() == QLatin1String("arg") && !method.isEmpty() &&
                   attributes.value("direction") != QLatin1String("out")) {
          // An argument without a direction counts as one the method takes, which is D-Bus's
          // default. Two arguments of type i add up to "ii". Arguments outside of a method, such
          // as a signal's, are kept out by the check that method is not empty.
          signature += attributes.value("type").toString();
        } else if (reader.name() == QLatin1String("property")) {
          properties[attributes.value("name").toString()] = attributes.value("type").toString();
        }
      } else if (reader.isEndElement() && reader.name() == QLatin1String("method") && current == interface) {
        // Stored at the end tag, when all arguments have been seen, so a method without any is
        // stored too, with an empty signature. Clearing the name then keeps the arguments of a
        // following signal from being added.
        methods[method] = signature;
        method.clear();
      }
    }
    // On malformed XML the loop ends early with the maps half filled, and the comparisons below
    // would blame the wrong thing.
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // Each interface once: a reader takes the first, or refuses the whole.
    for (const QString& each : {interface, QString(Properties)}) {
      // Counted in the text itself, because the maps filled above would merge an interface that is
      // listed twice and hide it.
      EXPECT_EQ(xml.arguments().value(0).toString().count("<interface name=\"" + each + "\""), 1)
          << interface.toStdString() << " introspects " << each.toStdString();
    }
    // Without a lower bound, an introspection that lists nothing would pass, as the loops below
    // would have nothing to compare.
    EXPECT_GE(methods.size(), 4u) << interface.toStdString();
    EXPECT_GE(properties.size(), 4u) << interface.toStdString();

    for (const auto& [name, type] : properties) {
      const QDBusMessage answer = Call(object, Properties, "Get", {interface, name});
      // Stops at the first property that is declared but not answered, since there would be no
      // variant to take a type from.
      ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << name.toStdString();
      // The variant's own signature is the property's type.
      const QVariant value = qvariant_cast<QDBusVariant>(answer.arguments().value(0)).variant();
      // A structure or array is still undecoded and knows its signature. A simple value has been
      // decoded, so its signature comes from its Qt type, for example "s" for a QString or "b" for
      // a bool.
      const QString held = value.userType() == qMetaTypeId<QDBusArgument>()
                               ? qvariant_cast<QDBusArgument>(value).currentSignature()
                               : QString::fromLatin1(QDBusMetaType::typeToSignature(value.metaType()));
      EXPECT_EQ(held.toStdString(), type.toStdString()) << name.toStdString();
    }
    const QDBusMessage all = Call(object, Properties, "GetAll", {interface});
    // GetAll answers with a{sv}, which arrives undecoded; the cast reads it into a map whose keys
    // are the names of the properties.
    const QVariantMap values = qdbus_cast<QVariantMap>(all.arguments().value(0));
    QStringList listed = values.keys();
    QStringList declared;
    for (const auto& [name, type] : properties) declared << name;
    // declared comes out of a std::map and is sorted already, so once listed is sorted too the
    // lists can be compared directly. A name missing on either side makes them differ.
    listed.sort();
    EXPECT_EQ(listed, declared) << interface.toStdString();

    for (const auto& [name, taken] : methods) {
      // An argument that fits no signature of the objects' methods.
      const QDBusMessage refused = Call(object, interface, name, {QVariant::fromValue(QDBusSignature("x"))});
      EXPECT_EQ(refused.errorName().toStdString(), "org.freedesktop.DBus.Error.InvalidArgs") << name.toStdString();
      // The refusal has to name the signature the introspection declares. The parentheses belong
      // to the search: "ii" alone would also be found in "(iii)", while "(ii)" is not.
      EXPECT_NE(refused.errorMessage().indexOf("(" + taken + ")"), -1) << name.toStdString();
    }
  }
}

} // namespace
} // namespace desktop::test
