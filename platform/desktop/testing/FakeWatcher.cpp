/*
 * Plays the watcher's part of the tray protocol on a private bus, so that tests can steer what a
 * tray icon finds there. Start runs the daemon, connects the peer and serves the watcher object
 * from its own thread. WatcherComes and WatcherGoes then take and drop the service name. The test
 * sets the object's atomics to shape its answers, while the list of registrations is shared
 * between the two threads under a mutex.
 */
#include "platform/desktop/testing/FakeWatcher.h"
#include "platform/desktop/StatusNotifierItem.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

namespace desktop::test {

namespace {
constexpr const char* PeerName = "test-watcher";
} // namespace

QString TFakeWatcherObject::introspect(const QString&) const { return {}; }

bool TFakeWatcherObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  if (message.member() == "RegisterStatusNotifierItem") {
    {
      // The handler runs in the watcher's thread while a test may call Registrations from its own.
      // The entry is made before the refusal is decided, so refused attempts are listed too.
      const std::lock_guard lock(Mutex);
      Registered.push_back(message.arguments().value(0).toString());
    }
    // With Refusals at 2, the first two registrations get the error and the third an empty reply.
    if (Refusals > 0) {
      --Refusals;
      // As a watcher answers that owns its name before it serves its object.
      connection.send(message.createErrorReply("org.freedesktop.DBus.Error.UnknownObject", "not yet"));
    } else {
      connection.send(message.createReply());
    }
    return true;
  }
  // The arguments of a property Get are the interface and then the property, hence value(1); a
  // missing argument gives an invalid QVariant and matches nothing.
  if (message.member() == "Get" && message.arguments().value(1).toString() == "IsStatusNotifierHostRegistered") {
    ++HostQuestions;
    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(HostRegistered.load()))));
    return true;
  }
  if (message.member() == "Get" && message.arguments().value(1).toString() == "RegisteredStatusNotifierItems") {
    // Stays empty when ListsItems is false, so the caller still gets a valid list.
    QStringList listed;
    if (ListsItems) {
      const std::lock_guard lock(Mutex);
      for (const QString& item : Registered) {
        listed.append(item);
      }
    }
    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(listed))));
    return true;
  }
  return false;
}

std::vector<QString> TFakeWatcherObject::Registrations() {
  const std::lock_guard lock(Mutex);
  return Registered;
}

TFakeSessionBus::~TFakeSessionBus() {
  EndPeer();
  // A QThread must have finished before it is destroyed, so wait follows quit; both do nothing if
  // the thread never started.
  WatcherThread.quit();
  WatcherThread.wait();
  if (Daemon.state() != QProcess::NotRunning) {
    Daemon.terminate();
    Daemon.waitForFinished(10'000);
  }
}

bool TFakeSessionBus::DaemonInstalled() { return !QStandardPaths::findExecutable("dbus-daemon").isEmpty(); }

bool TFakeSessionBus::Start(QString* why) {
  const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
  if (daemon.isEmpty() || !Folder.isValid()) {
    *why = "dbus-daemon (package dbus-daemon) is not installed, or no folder for its socket";
    return false;
  }
  // Without forking, the daemon stays the child process that terminate and kill act on; its
  // address arrives on standard output.
  Daemon.start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address=1",
                        "--address=unix:path=" + Folder.path() + "/bus"});
  if (!Daemon.waitForReadyRead(10'000)) {
    *why = "the bus did not start";
    return false;
  }
  Address = QString::fromLatin1(Daemon.readLine()).trimmed();
  Peer = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(Address, PeerName));
  if (!Peer->isConnected()) {
    *why = "the peer did not reach the bus";
    return false;
  }
  WatcherThread.start();
  // Moved before it is registered, so that no call is answered in the test's thread.
  Watcher.moveToThread(&WatcherThread);
  if (!Peer->registerVirtualObject(WatcherPath, &Watcher, QDBusConnection::SingleNode)) {
    *why = "the watcher's object was refused";
    return false;
  }
  return true;
}

void TFakeSessionBus::EndPeer() {
  if (Peer) {
    Peer->unregisterObject(WatcherPath);
    // Our handle goes first, because QtDBus keeps a connection open while copies of it remain.
    Peer.reset();
    QDBusConnection::disconnectFromBus(PeerName);
  }
}

void TFakeSessionBus::Kill() {
  EndPeer();
  Daemon.kill();
  Daemon.waitForFinished(10'000);
}

bool TFakeSessionBus::WatcherComes() { return Peer->registerService(WatcherService); }

bool TFakeSessionBus::WatcherGoes() { return Peer->unregisterService(WatcherService); }

// Only sends the signal; the test sets HostRegistered beforehand.
void TFakeSessionBus::HostChanged() {
  Peer->send(QDBusMessage::createSignal(
      WatcherPath, WatcherInterface,
      Watcher.HostRegistered ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered"));
}

void TFakeSessionBus::ItemUnregistered(const QString& service) {
  Peer->send(QDBusMessage::createSignal(WatcherPath, WatcherInterface, "StatusNotifierItemUnregistered") << service);
}

} // namespace desktop::test
