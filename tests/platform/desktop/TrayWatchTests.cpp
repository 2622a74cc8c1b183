// The watch of the StatusNotifierItem trays on a private bus, with a watcher
// of the test's that sends no signal unless the test says so: a host is found
// however the watcher tells of it, by its signal, by its property, or by the
// host's own name on the bus alone, and a host that goes and comes back (a
// panel restarted under a watcher that never says so) is found again; under
// the Ayatana indicator service, by the indicator applets' names.

#include "platform/desktop/StatusNotifierItem.h"
#include "platform/desktop/TrayWatch.h"
#include "platform/desktop/testing/FakeWatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>

#include <functional>
#include <memory>

namespace desktop::test {
namespace {

class TrayWatchTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!TFakeSessionBus::DaemonInstalled()) GTEST_SKIP() << "dbus-daemon (package dbus-daemon) is not installed";
    QString why;
    ASSERT_TRUE(Bus.Start(&why)) << why.toStdString();
    Watch = std::make_unique<TTrayWatch>(TTrayWatchNotices{[this] { ++Changes; }, nullptr, nullptr});
    Watch->SetBusAddress(Bus.Address.toStdString());
  }

  void TearDown() override { Watch.reset(); }

  // The watcher takes its name and the watch connects; true once the watch
  // has seen the watcher and its answer about hosts.
  bool WatcherComes() {
    if (!Bus.Peer->registerService(WatcherService) || !Watch->Connect()) return false;
    return Eventually([&] { return Watch->WatcherPresent() && Bus.Watcher.HostQuestions > 0; });
  }
  // A host of a panel, by its own name on the bus.
  bool HostComes(const QString& name) const { return Bus.Peer->registerService(name); }
  bool HostGoes(const QString& name) const { return Bus.Peer->unregisterService(name); }
  void Signal(const char* member) const {
    Bus.Peer->send(QDBusMessage::createSignal(WatcherPath, WatcherInterface, QLatin1String(member)));
  }

  // Waits, with a bound, for what the bus brings to the loop.
  static bool Eventually(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10'000); }

  TFakeSessionBus Bus;
  std::unique_ptr<TTrayWatch> Watch;
  int Changes = 0;
};

// Each way a watcher can tell of its host finds it; a watcher that tells of
// none, with no host's name on the bus, is no tray.
TEST_F(TrayWatchTest, AHostIsFoundHoweverTheWatcherTellsOfIt) {
  enum class TWay { Property, Signal, NameWhileSayingNone, None };
  const struct {
    const char* Name;
    TWay Way;
    bool Found;
  } cases[] = {
      {"its property, read when the watcher comes", TWay::Property, true},
      {"its signal, after its property said none", TWay::Signal, true},
      {"the host's name alone, the watcher saying none", TWay::NameWhileSayingNone, true},
      {"nothing: no host", TWay::None, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Watch->Drop();
    Bus.Peer->unregisterService(WatcherService); // the last case's watcher, if any
    Bus.Watcher.HostRegistered = c.Way == TWay::Property;
    Bus.Watcher.HostQuestions = 0;
    ASSERT_TRUE(WatcherComes());
    const QString host = QStringLiteral("org.kde.StatusNotifierHost-%1").arg(static_cast<int>(c.Way) + 100);
    if (c.Way == TWay::Signal) {
      EXPECT_FALSE(Watch->HostPresent());
      Bus.Watcher.HostRegistered = true;
      Signal("StatusNotifierHostRegistered");
    } else if (c.Way == TWay::NameWhileSayingNone) {
      EXPECT_FALSE(Watch->HostPresent());
      ASSERT_TRUE(HostComes(host));
    }
    if (c.Found) {
      EXPECT_TRUE(Eventually([&] { return Watch->HostPresent(); }));
      EXPECT_EQ(Watch->Choice(), TTrayKind::StatusNotifierItem);
    } else {
      // The answer is in: nothing more is to come.
      EXPECT_FALSE(Watch->HostPresent());
      EXPECT_EQ(Watch->Choice(), TTrayKind::None);
    }
    if (c.Way == TWay::NameWhileSayingNone) {
      ASSERT_TRUE(HostGoes(host));
    }
  }
}

// A panel killed and started again under a watcher that keeps saying it has
// a host and never signals (kded's): the old host's name going is the end of
// the tray, the new one's coming is a tray again, each told as a change.
TEST_F(TrayWatchTest, APanelStartedAgainUnderASilentWatcherIsFoundByItsNewName) {
  ASSERT_TRUE(HostComes("org.kde.StatusNotifierHost-4242"));
  ASSERT_TRUE(WatcherComes());
  ASSERT_TRUE(Eventually([&] { return Watch->HostPresent(); }));

  int changes = Changes;
  ASSERT_TRUE(HostGoes("org.kde.StatusNotifierHost-4242"));
  EXPECT_TRUE(Eventually([&] { return !Watch->HostPresent(); })) << "the host's going was not seen";
  EXPECT_GT(Changes, changes);

  changes = Changes;
  ASSERT_TRUE(HostComes("org.kde.StatusNotifierHost-4343"));
  EXPECT_TRUE(Eventually([&] { return Watch->HostPresent(); })) << "the new host was not found";
  EXPECT_GT(Changes, changes);
  EXPECT_EQ(Watch->Choice(), TTrayKind::StatusNotifierItem);

  // Another program's name in the same namespaces is no host.
  ASSERT_TRUE(HostGoes("org.kde.StatusNotifierHost-4343"));
  ASSERT_TRUE(Eventually([&] { return !Watch->HostPresent(); }));
  ASSERT_TRUE(HostComes("org.kde.kglobalaccel"));
  ASSERT_TRUE(HostComes("org.freedesktop.Notifications"));
  ASSERT_TRUE(HostComes("org.freedesktop.StatusNotifierHost-77"));
  EXPECT_TRUE(Eventually([&] { return Watch->HostPresent(); }));
  ASSERT_TRUE(HostGoes("org.freedesktop.StatusNotifierHost-77"));
  EXPECT_TRUE(Eventually([&] { return !Watch->HostPresent(); })) << "a name that is not a host's was taken for one";
}

// The Ayatana indicator service is the watcher, says it has a host for as
// long as it runs, and owns a name of its own: its hosts are the panels'
// indicator applets, by their names. Until one has been seen, its word is
// taken (a host whose applet has no name known here).
TEST_F(TrayWatchTest, UnderTheIndicatorServiceTheIndicatorAppletsAreTheHosts) {
  const QString applet = "org.mate.panel.applet.IndicatorAppletFactory";
  ASSERT_TRUE(Bus.Peer->registerService("org.ayatana.indicator.application"));
  ASSERT_TRUE(WatcherComes());
  EXPECT_TRUE(Eventually([&] { return Watch->HostPresent(); })) << "the service's word was not taken";
  ASSERT_TRUE(HostComes(applet));
  ASSERT_TRUE(Eventually([&] { return Watch->HostPresent(); }));
  int changes = Changes;
  ASSERT_TRUE(HostGoes(applet));
  EXPECT_TRUE(Eventually([&] { return !Watch->HostPresent(); })) << "the panel's going was not seen";
  EXPECT_GT(Changes, changes);
  changes = Changes;
  ASSERT_TRUE(HostComes(applet));
  EXPECT_TRUE(Eventually([&] { return Watch->HostPresent(); })) << "the panel's return was not seen";
  EXPECT_GT(Changes, changes);

  // Under another watcher an applet's name is nothing.
  ASSERT_TRUE(HostGoes(applet));
  ASSERT_TRUE(Bus.Peer->unregisterService("org.ayatana.indicator.application"));
  EXPECT_TRUE(Eventually([&] { return Watch->HostPresent(); })) << "the watcher's word was not taken";
}

} // namespace
} // namespace desktop::test
