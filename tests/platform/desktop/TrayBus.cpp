/*
 * Runs each test against a session bus of its own and turns what items on it send into plain
 * values that the tests can compare. SetUp starts the bus and points XDG_RUNTIME_DIR at a
 * temporary folder, so it must run before any item is made. The call helpers go out over Bus.Peer
 * with the event loop running, and the readers unpack the D-Bus arguments of the replies.
 */
#include "TrayBus.h"
#include "platform/desktop/StatusNotifierItem.h"

#include <QColor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QTest>

namespace desktop::test {

void TrayBusTest::SetUp() {
  if (!TFakeSessionBus::DaemonInstalled()) GTEST_SKIP() << "dbus-daemon (package dbus-daemon) is not installed";
  QString why;
  ASSERT_TRUE(Bus.Start(&why)) << why.toStdString();
  ASSERT_TRUE(RuntimeDir.isValid());
  RuntimeFolder = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", RuntimeDir.path().toLocal8Bit());
}

void TrayBusTest::TearDown() {
  // qgetenv gives a null array for an unset variable but an empty one for a variable set to
  // nothing, so isNull keeps the two apart.
  if (RuntimeFolder.isNull()) {
    qunsetenv("XDG_RUNTIME_DIR");
  } else {
    qputenv("XDG_RUNTIME_DIR", RuntimeFolder);
  }
}

bool TrayBusTest::Eventually(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10'000); }

QDBusMessage TrayBusTest::CallItem(const QString& service, const QString& interface, const QString& method,
                                   const QList<QVariant>& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, ItemPath, interface, method);
  call.setArguments(arguments);
  // The item lives in this thread: wait with its loop running.
  return Bus.Peer->call(call, QDBus::BlockWithGui, 10'000);
}

QDBusMessage TrayBusTest::CallMenu(const QString& service, const QString& method, const QList<QVariant>& arguments) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(service, "/StatusNotifierItem/Menu", "com.canonical.dbusmenu", method);
  call.setArguments(arguments);
  return Bus.Peer->call(call, QDBus::BlockWithGui, 10'000);
}

QVariant TrayBusTest::ItemProperty(const QString& service, const QString& name) {
  const QDBusMessage answer =
      CallItem(service, "org.freedesktop.DBus.Properties", "Get", {QString(ItemInterface), name});
  // An error reply yields an invalid QVariant, which reads as an empty string or zero in the
  // caller's comparison.
  if (answer.type() != QDBusMessage::ReplyMessage) return {};
  return qvariant_cast<QDBusVariant>(answer.arguments().value(0)).variant();
}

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

namespace {
// The reads must follow the signature (ia{sv}av) in order. Each child arrives wrapped in a variant
// that holds a still-packed structure, hence the recursion, which ends at nodes with an empty
// child array.
TMenuNode ReadNode(const QDBusArgument& in) {
  TMenuNode node;
  in.beginStructure();
  in >> node.Id >> node.Properties;
  in.beginArray();
  while (!in.atEnd()) {
    QDBusVariant child;
    in >> child;
    node.Children.push_back(ReadNode(qvariant_cast<QDBusArgument>(child.variant())));
  }
  in.endArray();
  in.endStructure();
  return node;
}
} // namespace

TMenuNode ReadMenuNode(const QVariant& value) { return ReadNode(qvariant_cast<QDBusArgument>(value)); }

QImage Rendering(int size) {
  const QString path = QStringLiteral(UHR_ICON_DIR "/uhr-%1.png").arg(size);
  QImage image(path);
  // ASSERT_ needs a function returning void, so a missing file is only recorded here and the null
  // image still goes to the caller.
  EXPECT_FALSE(image.isNull()) << path.toStdString();
  return image;
}

QByteArray HostBytes(const QImage& image) {
  QByteArray bytes;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // pixelColor gives colours not premultiplied by alpha: red at alpha 128 becomes 80 FF 00 00.
      const QColor c = image.pixelColor(x, y);
      for (const int v : {c.alpha(), c.red(), c.green(), c.blue()}) bytes.append(static_cast<char>(v));
    }
  }
  return bytes;
}

QImage RedImage() {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::red);
  return image;
}

} // namespace desktop::test
