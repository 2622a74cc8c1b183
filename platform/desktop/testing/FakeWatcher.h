#pragma once

// A private session bus with a StatusNotifierItem watcher of the test's, for
// every test of the trays: the bus's own daemon, a peer's connection to it,
// and the watcher's side of the protocol served on that connection.

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace desktop::test {

// The watcher's side of the protocol, answered in a thread of its own so
// that calls to it are answered while the test's thread waits in them.
class TFakeWatcherObject final : public QDBusVirtualObject {
public:
  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
  // The services that registered, in order, refused ones among them.
  std::vector<QString> Registrations();

  std::atomic<bool> HostRegistered = true;
  std::atomic<bool> ListsItems = true; // false: a watcher that drops every item
  std::atomic<int> Refusals = 0;       // registrations still to be refused
  std::atomic<int> HostQuestions = 0;  // how often IsStatusNotifierHostRegistered was read

private:
  std::mutex Mutex;
  std::vector<QString> Registered;
};

// The bus, its peer and the watcher object, ready once Start has said so.
class TFakeSessionBus {
public:
  TFakeSessionBus() = default;
  ~TFakeSessionBus();
  TFakeSessionBus(const TFakeSessionBus&) = delete;
  TFakeSessionBus& operator=(const TFakeSessionBus&) = delete;

  // Whether dbus-daemon is installed at all; a test without it is skipped.
  static bool DaemonInstalled();
  // Starts the daemon and the peer, and serves the watcher's object (its
  // name not yet taken); false, with *why filled in, when that failed.
  bool Start(QString* why);
  // Ends the daemon at once, the peer's connection first, as a bus that
  // crashes.
  void Kill();

  // Takes or gives up the watcher's name.
  bool WatcherComes();
  bool WatcherGoes();
  // Tells the hosts' change as HostRegistered says.
  void HostChanged();
  // Says that the watcher dropped item service.
  void ItemUnregistered(const QString& service);

  QString Address;
  std::unique_ptr<QDBusConnection> Peer;
  TFakeWatcherObject Watcher;

private:
  void EndPeer();

  QTemporaryDir Folder;
  QProcess Daemon;
  QThread WatcherThread;
};

} // namespace desktop::test
