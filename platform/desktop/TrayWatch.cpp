#include "platform/desktop/TrayWatch.h"
#include "platform/desktop/DisplaySession.h"
#include "platform/desktop/StatusNotifierItem.h"
#include "platform/desktop/X11Events.h"
#include "platform/desktop/XEmbedTrayIcon.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <set>
#include <utility>

namespace desktop {

namespace {

// The name of the watch's own connections to the bus, each with a number.
constexpr const char* TrayBusName = "shell-tray-bus";

bool IsHostName(const QString& name) {
  return name.startsWith(QLatin1String("org.kde.StatusNotifierHost-")) ||
         name.startsWith(QLatin1String("org.freedesktop.StatusNotifierHost-"));
}

// The Ayatana indicator service is a watcher that says it has a host for as
// long as it runs, whether a panel shows its items or not: the hosts are the
// indicator applets that draw what it hands them, and it does not follow
// them. Where the watcher is this service, the applets' own names are its
// hosts (those known here; with none of them ever seen, its word is taken).
constexpr const char* IndicatorService = "org.ayatana.indicator.application";

bool IsIndicatorHostName(const QString& name) {
  return name == QLatin1String("org.mate.panel.applet.IndicatorAppletFactory") ||
         name == QLatin1String("org.mate.panel.applet.IndicatorAppletCompleteFactory");
}

// A timer whose start() slot takes a bus signal: its timeout runs action
// from the loop, so that no meta-object compiler is needed.
QTimer* SignalReceiver(std::function<void()> action) {
  auto* receiver = new QTimer();
  receiver->setSingleShot(true);
  receiver->setInterval(0);
  QObject::connect(receiver, &QTimer::timeout, receiver, std::move(action));
  return receiver;
}

// The address without the server's id (guid=): a bus started again at the
// same place has another id and is just as good.
QString WithoutServerId(const QString& address) {
  QStringList kept;
  for (const QString& server : address.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    QStringList parts = server.split(QLatin1Char(','));
    parts.erase(std::remove_if(parts.begin(), parts.end(),
                               [](const QString& part) { return part.startsWith(QLatin1String("guid=")); }),
                parts.end());
    kept.append(parts.join(QLatin1Char(',')));
  }
  return kept.join(QLatin1Char(';'));
}

} // namespace

const char* TrayKindName(TTrayKind kind) {
  switch (kind) {
  case TTrayKind::StatusNotifierItem:
    return "StatusNotifierItem";
  case TTrayKind::XEmbed:
    return "XEmbed";
  case TTrayKind::None:
    break;
  }
  return "";
}

struct TTrayWatch::TState {
  TTrayWatchNotices Notices;
  std::optional<QString> Address; // a bus of its own, or the session's
  bool Connected = false;
  QString BusName;
  int BusConnections = 0; // connections made, for their names
  int BusGeneration = 0;  // the connection that the notice of a lost bus concerns
  // Answers to questions about an earlier watcher or bus are dropped.
  int WatchGeneration = 0;
  // Whether a watcher owns its name, as the watch of the name says.
  QPointer<QDBusServiceWatcher> WatcherWatch;
  bool WatcherPresent = false;
  QString WatcherOwner; // its unique name, as last seen
  // What the watcher says of its hosts (false until it has answered), and
  // the hosts' own names on the bus, followed until they go.
  bool HostRegistered = false;
  std::set<QString> HostNames;
  bool HostNamesSeen = false; // the hosts here have names of their own
  // Whether the watcher is the indicator service, and the indicator
  // applets' names.
  bool IndicatorIsWatcher = false;
  std::set<QString> IndicatorHosts;
  bool IndicatorHostsSeen = false;
  QPointer<QDBusServiceWatcher> HostWatch;
  // The receivers of the bus's signals and the answers still to come.
  std::unique_ptr<QObject> BusSignals;
  // Hears the X server's notices that a tray manager may have gone (a
  // window destroyed) or come (the manager's announcement, a client
  // message); it lets every event pass to Qt.
  TX11Subscription XEvents;
  // The XEmbed tray manager that made an item of its own of an icon: a
  // proxy for a StatusNotifierItem host, where the program's own item shows
  // the program's title, tip and menu instead.
  std::uint32_t ProxyManager = 0;

  void Changed() const {
    if (Notices.Changed) {
      Notices.Changed();
    }
  }

  QDBusConnection Bus() const { return QDBusConnection(BusName); }

  // Asks the watcher whether it has a host, and the bus which hosts' names
  // are there; the answers of an earlier watcher or bus are dropped.
  void AskAboutHosts() {
    if (!Connected || !WatcherPresent) {
      return;
    }
    QDBusConnection bus = Bus();
    const int generation = WatchGeneration;
    QDBusMessage get =
        QDBusMessage::createMethodCall(QLatin1String(WatcherService), QLatin1String(WatcherPath),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QLatin1String(WatcherInterface) << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(get, BusAnswerLimitMs), BusSignals.get());
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, answer,
                     [this, generation](QDBusPendingCallWatcher* w) {
                       w->deleteLater();
                       if (generation != WatchGeneration) {
                         return;
                       }
                       const QDBusMessage reply = w->reply();
                       // A watcher that does not know the property is taken at its word; one
                       // that does not answer in time is no tray.
                       bool registered = reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NoReply") &&
                                         reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.Timeout");
                       if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("v")) {
                         const QVariant value = qvariant_cast<QDBusVariant>(reply.arguments()[0]).variant();
                         registered = value.typeId() != QMetaType::Bool || value.toBool();
                       }
                       HostRegistered = registered;
                       Changed();
                     });
    QDBusMessage list =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    auto* names = new QDBusPendingCallWatcher(bus.asyncCall(list, BusAnswerLimitMs), BusSignals.get());
    QObject::connect(names, &QDBusPendingCallWatcher::finished, names, [this, generation](QDBusPendingCallWatcher* w) {
      w->deleteLater();
      const QDBusMessage reply = w->reply();
      if (generation != WatchGeneration || reply.type() != QDBusMessage::ReplyMessage ||
          reply.signature() != QLatin1String("as")) {
        return;
      }
      // The answer holds the names as they were when it was sent; the bus's
      // notices of names that came or went since arrive after it.
      HostNames.clear();
      IndicatorHosts.clear();
      const QStringList listed = reply.arguments()[0].toStringList();
      for (const QString& name : listed) {
        NoteName(name, true);
      }
      if (listed.contains(QLatin1String(IndicatorService))) {
        AskWhetherIndicatorIsWatcher();
      } else {
        IndicatorIsWatcher = false;
      }
      Changed();
    });
  }

  // A host's or an indicator applet's name came (present) or went.
  void NoteName(const QString& name, bool present) {
    std::set<QString>* names = nullptr;
    if (IsHostName(name)) {
      names = &HostNames;
      HostNamesSeen = HostNamesSeen || present;
    } else if (IsIndicatorHostName(name)) {
      names = &IndicatorHosts;
      IndicatorHostsSeen = IndicatorHostsSeen || present;
    } else {
      return;
    }
    if (present) {
      names->insert(name);
    } else {
      names->erase(name);
    }
  }

  // Asks whether the indicator service's process is the watcher's (the two
  // names are on connections of their own); the answers of an earlier
  // watcher or bus are dropped.
  void AskWhetherIndicatorIsWatcher() {
    const int generation = WatchGeneration;
    const auto askPid = [this](const char* name, std::function<void(const QDBusMessage&)> answered) {
      QDBusMessage call = QDBusMessage::createMethodCall(
          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
      call << QLatin1String(name);
      auto* pending = new QDBusPendingCallWatcher(Bus().asyncCall(call, BusAnswerLimitMs), BusSignals.get());
      QObject::connect(pending, &QDBusPendingCallWatcher::finished, pending,
                       [answered = std::move(answered)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         answered(w->reply());
                       });
    };
    const auto pidOf = [](const QDBusMessage& reply) -> qint64 {
      return reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("u")
                 ? static_cast<qint64>(reply.arguments()[0].toUInt())
                 : -1;
    };
    askPid(IndicatorService, [this, askPid, pidOf, generation](const QDBusMessage& service) {
      if (generation != WatchGeneration) {
        return;
      }
      askPid(WatcherService, [this, pidOf, generation, servicePid = pidOf(service)](const QDBusMessage& watcher) {
        if (generation != WatchGeneration) {
          return;
        }
        IndicatorIsWatcher = servicePid > 0 && servicePid == pidOf(watcher);
        Changed();
      });
    });
  }

  void WatcherOwnerChanged(const QString& owner) {
    if (owner == WatcherOwner) {
      return; // known already: the items registered with this one
    }
    WatcherOwner = owner;
    WatcherPresent = !owner.isEmpty();
    // What the last watcher said of its hosts does not hold for this one.
    ++WatchGeneration;
    HostRegistered = false;
    AskAboutHosts();
    if (Notices.WatcherChanged) {
      Notices.WatcherChanged(WatcherPresent);
    }
  }

  // Follows the watcher's name, its notices of hosts, its hosts' names and
  // the connection's own notice that the bus has gone.
  void Follow(QDBusConnection bus) {
    const int generation = ++WatchGeneration;
    BusSignals.reset(SignalReceiver([] {}));
    // libdbus tells its own connection that the bus has gone.
    QTimer* lost = SignalReceiver([this, busGeneration = ++BusGeneration] {
      if (busGeneration == BusGeneration && Notices.BusLost) {
        Notices.BusLost();
      }
    });
    lost->setParent(BusSignals.get());
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), QStringLiteral("org.freedesktop.DBus.Local"),
                QStringLiteral("Disconnected"), lost, SLOT(start()));
    QTimer* hosts = SignalReceiver([this] { AskAboutHosts(); });
    hosts->setParent(BusSignals.get());
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
      bus.connect(QLatin1String(WatcherService), QLatin1String(WatcherPath), QLatin1String(WatcherInterface),
                  QLatin1String(signal), hosts, SLOT(start()));
    }
    auto* watch = new QDBusServiceWatcher(QLatin1String(WatcherService), bus, QDBusServiceWatcher::WatchForOwnerChange,
                                          QCoreApplication::instance());
    QObject::connect(
        watch, &QDBusServiceWatcher::serviceOwnerChanged, watch,
        [this](const QString&, const QString&, const QString& newOwner) { WatcherOwnerChanged(newOwner); });
    WatcherWatch = watch;
    // The hosts' names, as they come and go: a watcher need not say that a
    // host came (kded's says nothing of a panel that is back, and keeps
    // saying it has a host throughout).
    auto* hostWatch =
        new QDBusServiceWatcher(QString(), bus, QDBusServiceWatcher::WatchForOwnerChange, QCoreApplication::instance());
    hostWatch->setWatchedServices({QStringLiteral("org.kde*"), QStringLiteral("org.freedesktop*"),
                                   QStringLiteral("org.mate.panel.applet*"), QLatin1String(IndicatorService)});
    QObject::connect(hostWatch, &QDBusServiceWatcher::serviceOwnerChanged, hostWatch,
                     [this](const QString& name, const QString&, const QString& newOwner) {
                       if (name == QLatin1String(IndicatorService)) {
                         IndicatorIsWatcher = false;
                         if (!newOwner.isEmpty()) {
                           AskWhetherIndicatorIsWatcher();
                         }
                         Changed();
                         return;
                       }
                       if (!IsHostName(name) && !IsIndicatorHostName(name)) {
                         return;
                       }
                       NoteName(name, !newOwner.isEmpty());
                       if (!newOwner.isEmpty()) {
                         // What the watcher says of its hosts may have changed with it.
                         AskAboutHosts();
                       }
                       Changed();
                     });
    HostWatch = hostWatch;
    // Who owns the watcher's name now, asked once; from then on the watch of
    // the name says it.
    QDBusMessage getOwner =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    getOwner << QLatin1String(WatcherService);
    auto* owner = new QDBusPendingCallWatcher(bus.asyncCall(getOwner, BusAnswerLimitMs), BusSignals.get());
    QObject::connect(owner, &QDBusPendingCallWatcher::finished, owner, [this, generation](QDBusPendingCallWatcher* w) {
      w->deleteLater();
      const QDBusMessage reply = w->reply();
      if (generation == WatchGeneration && WatcherOwner.isEmpty() && reply.type() == QDBusMessage::ReplyMessage &&
          reply.signature() == QLatin1String("s")) {
        WatcherOwnerChanged(reply.arguments()[0].toString());
      }
    });
  }
};

TTrayWatch::TTrayWatch(TTrayWatchNotices notices) : F(std::make_unique<TState>()) { F->Notices = std::move(notices); }

TTrayWatch::~TTrayWatch() { Drop(); }

void TTrayWatch::SetBusAddress(std::optional<std::string> address) {
  F->Address.reset();
  if (address) {
    F->Address = QString::fromStdString(*address);
  }
}

bool TTrayWatch::Connect() {
  TState& state = *F;
  if (state.Connected) {
    return true;
  }
  if (!QCoreApplication::instance()) {
    return false;
  }
  state.BusName = QStringLiteral("%1-%2").arg(QLatin1String(TrayBusName)).arg(++state.BusConnections);
  const QString address =
      WithoutServerId(state.Address ? *state.Address : qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
  QDBusConnection bus = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, state.BusName)
                                          : QDBusConnection::connectToBus(address, state.BusName);
  if (!bus.isConnected()) {
    QDBusConnection::disconnectFromBus(state.BusName);
    return false;
  }
  state.Connected = true;
  state.Follow(bus);
  return true;
}

bool TTrayWatch::Connected() const { return F->Connected; }

void TTrayWatch::Drop() {
  TState& state = *F;
  ++state.WatchGeneration;
  ++state.BusGeneration;
  delete state.WatcherWatch.data();
  delete state.HostWatch.data();
  state.BusSignals.reset();
  state.WatcherPresent = false;
  state.WatcherOwner.clear();
  state.HostRegistered = false;
  state.HostNames.clear();
  state.HostNamesSeen = false;
  state.IndicatorIsWatcher = false;
  state.IndicatorHosts.clear();
  state.IndicatorHostsSeen = false;
  if (state.Connected) {
    QDBusConnection::disconnectFromBus(state.BusName);
  }
  state.Connected = false;
}

bool TTrayWatch::WatcherPresent() const { return F->WatcherPresent; }

bool TTrayWatch::HostPresent() const {
  const TState& state = *F;
  // A host's own name on the bus is a host, whatever the watcher says; where
  // the hosts have names, the last one's going is the end of them.
  if (!state.WatcherPresent) {
    return false;
  }
  if (state.IndicatorHostsSeen && state.IndicatorIsWatcher) {
    return !state.IndicatorHosts.empty() || !state.HostNames.empty();
  }
  return state.HostNamesSeen ? !state.HostNames.empty() : state.HostRegistered;
}

bool TTrayWatch::XEmbedTrayPresent() const { return QtTalksX11() && XEmbedTrayManager() != 0; }

void TTrayWatch::FollowXEmbedTrays() {
  TState& state = *F;
  if (state.XEvents.Active()) {
    return;
  }
  state.XEvents = SubscribeX11Events([&state](const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7F;
    if (type == XCB_DESTROY_NOTIFY || (type == XCB_CLIENT_MESSAGE && IsTrayManagerAnnouncement(&event))) {
      state.Changed();
    }
    return false;
  });
}

void TTrayWatch::FilterClientMessages() const {
  if (QtTalksX11()) {
    desktop::FilterClientMessages();
  }
}

TTrayKind TTrayWatch::Choice() const {
  const bool host = HostPresent();
  const bool xembed = XEmbedTrayPresent();
  const bool proxy = host && F->ProxyManager != 0 && F->ProxyManager == XEmbedTrayManager();
  if (xembed && !WaylandSession() && !proxy) {
    return TTrayKind::XEmbed;
  }
  if (host) {
    return TTrayKind::StatusNotifierItem;
  }
  return xembed ? TTrayKind::XEmbed : TTrayKind::None;
}

void TTrayWatch::NoteProxy(std::uint32_t manager) { F->ProxyManager = manager; }

std::unique_ptr<TStatusNotifierItem> TTrayWatch::NewItem(const QString& id, const QString& title,
                                                         TStatusNotifierCallbacks callbacks) const {
  return std::make_unique<TStatusNotifierItem>(F->Bus(), id, title, std::move(callbacks));
}

std::unique_ptr<TXEmbedProxyWatch> TTrayWatch::NewProxyWatch(std::uint32_t window, std::function<void()> found) const {
  return std::make_unique<TXEmbedProxyWatch>(F->Bus(), window, std::move(found));
}

} // namespace desktop
