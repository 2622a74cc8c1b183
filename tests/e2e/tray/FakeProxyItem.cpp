// A stand-in for a proxy that turns XEmbed icons into StatusNotifierItems
// (as KDE Plasma's and LXQt's do): it exports an item whose WindowId names
// the window given, titled with the window's class as such a proxy titles
// it, registers it with the session bus's watcher, says "registered" on its
// standard output and serves the item until it is ended.
//
//   fake_proxy_item WINDOW

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QVariantMap>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

class TProxyItem final : public QDBusVirtualObject {
public:
  explicit TProxyItem(unsigned window) : FWindow(window) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QVariantMap properties{{"Id", "uhr"},
                                 {"Title", "uhr"},
                                 {"Status", "Active"},
                                 {"Category", "ApplicationStatus"},
                                 {"WindowId", static_cast<int>(FWindow)}};
    if (message.member() == "Get" && message.arguments().size() == 2) {
      const QString name = message.arguments().at(1).toString();
      if (properties.contains(name)) {
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name)))));
      } else {
        connection.send(message.createErrorReply("org.freedesktop.DBus.Error.InvalidArgs", "no such property"));
      }
      return true;
    }
    if (message.member() == "GetAll") {
      connection.send(message.createReply(properties));
      return true;
    }
    connection.send(message.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", "no such method"));
    return true;
  }

private:
  unsigned FWindow;
};

} // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: fake_proxy_item WINDOW\n");
    return 2;
  }
  TProxyItem item(static_cast<unsigned>(std::strtoul(argv[1], nullptr, 0)));
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString service = QString("org.kde.StatusNotifierItem-%1-1").arg(getpid());
  if (!bus.registerService(service) || !bus.registerVirtualObject("/StatusNotifierItem", &item)) {
    std::fprintf(stderr, "fake_proxy_item: the bus refused the item\n");
    return 1;
  }
  QDBusMessage registration =
      QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                     "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem");
  registration << service;
  // The item must answer while the watcher reads it: the call waits in the loop.
  const QDBusMessage answer = bus.call(registration, QDBus::BlockWithGui, 10'000);
  if (answer.type() != QDBusMessage::ReplyMessage) {
    std::fprintf(stderr, "fake_proxy_item: the watcher refused the item: %s\n",
                 answer.errorMessage().toUtf8().constData());
    return 1;
  }
  std::printf("registered\n");
  std::fflush(stdout);
  return application.exec();
}
