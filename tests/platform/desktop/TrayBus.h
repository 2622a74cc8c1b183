#pragma once

// What the tests of the trays on a private bus share: the bus with the fake
// watcher, waiting for what the bus brings, calls and properties of an item,
// its pixmaps and its menu's layout read back, a counter of its signals, and
// the application icon's renderings.

#include "platform/desktop/testing/FakeWatcher.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDBusMessage>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <tuple>
#include <vector>

namespace desktop::test {

// Counts a signal of the items on the bus.
class TSignalCounter final : public QObject {
  Q_OBJECT
public:
  int Count = 0;
public slots:
  void Seen() { ++Count; }
};

// A private bus whose watcher has not taken its name yet, around each test;
// a machine without dbus-daemon skips the test.
class TrayBusTest : public ::testing::Test {
protected:
  // The bus, and a runtime folder of the test's own (mode 0700), where an
  // item writes its icon theme.
  void SetUp() override;
  void TearDown() override;

  // Waits, with a bound, for what the bus brings: the connections are
  // served by the event loop.
  static bool Eventually(const std::function<bool()>& condition);

  QDBusMessage CallItem(const QString& service, const QString& interface, const QString& method,
                        const QList<QVariant>& arguments);
  QDBusMessage CallMenu(const QString& service, const QString& method, const QList<QVariant>& arguments);
  QVariant ItemProperty(const QString& service, const QString& name);

  TFakeSessionBus Bus;
  QTemporaryDir RuntimeDir;
  QByteArray RuntimeFolder; // the environment's, restored afterwards
};

// The (width, height, bytes) records of an a(iiay) value.
std::vector<std::tuple<int, int, QByteArray>> Pixmaps(const QVariant& value);

// A node of a menu's layout on the bus, (ia{sv}av).
struct TMenuNode {
  int Id = 0;
  QVariantMap Properties;
  std::vector<TMenuNode> Children;
};
TMenuNode ReadMenuNode(const QVariant& value);

// The rendering of the application icon at size pixels from the build.
QImage Rendering(int size);
// The image's pixels as the host takes them, alpha first, from QColor.
QByteArray HostBytes(const QImage& image);
// A red square of 32 pixels.
QImage RedImage();

} // namespace desktop::test
