// An icon's life in the notification area, on a private bus with the fake
// watcher and the area's timers on the test's clock: a watcher that comes,
// goes, restarts, refuses or drops the item, hosts that come and go, and a
// bus that ends; the grace before an icon counts as lost, and the tries
// again at growing intervals.

#include "TrayBus.h"
#include "platform/desktop/NotificationArea.h"
#include "platform/desktop/testing/ManualAreaTimers.h"
#include "platform/desktop/testing/TraySeams.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QTest>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <vector>

namespace desktop::test {
namespace {

constexpr unsigned Grace = TNotificationArea::LostGraceMs;

class NotificationAreaTest : public TrayBusTest {
protected:
  void SetUp() override {
    TrayBusTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SetTrayBusOverride(Bus.Address.toStdString());
    Area = std::make_unique<TNotificationArea>(Timers.Maker());
  }
  void TearDown() override {
    Icon.reset();
    Area.reset();
    SetTrayBusOverride(std::nullopt);
    TrayBusTest::TearDown();
  }

  // The watcher takes its name; with a host, the area knows it as a tray
  // once the bus has told it (nothing of the area waits for the bus).
  void WatcherComes() {
    ASSERT_TRUE(Bus.WatcherComes());
    Area->Watch();
    if (Bus.Watcher.HostRegistered) {
      ASSERT_TRUE(Eventually([&] { return Area->Available(); })) << "the watcher is not known";
    }
  }
  void WatcherGoes() { ASSERT_TRUE(Bus.WatcherGoes()); }

  // The icon, shown, with its losses counted.
  void Add() {
    TIconNotices notices;
    notices.Lost = [this] { ++Lost; };
    Icon = std::make_unique<TNotificationIcon>(*Area, std::move(notices));
    Icon->Show({QCoreApplication::applicationName(), "Uhr", {RedImage()}, "Uhr"});
  }
  bool Shown() const { return Icon->Place().Taken; }
  QString Service() const { return QString::fromStdString(Icon->Place().Name); }

  // The icon has lost its tray and the area has taken it in: the grace runs
  // (the area's only timer here), so that advancing the clock by the grace
  // tells the owner. The area looks at its icons from the loop, after the
  // notice that made it look, so the item's own state changes first.
  bool GraceRuns() const { return !Shown() && Timers.Active() == 1; }

  TManualAreaTimers Timers;
  std::unique_ptr<TNotificationArea> Area;
  std::unique_ptr<TNotificationIcon> Icon;
  int Lost = 0;
};

TEST_F(NotificationAreaTest, ABusWithoutAWatcherHasNoTrayAndOneWithAWatcherTakesTheIcon) {
  EXPECT_FALSE(Area->Available());
  WatcherComes();
  ASSERT_TRUE(Area->Available());
  Add();
  EXPECT_EQ(Icon->Place().Tray, "StatusNotifierItem");
  ASSERT_TRUE(Eventually([&] { return Shown(); })) << "the watcher's answer did not come";
  EXPECT_EQ(Bus.Watcher.Registrations(), std::vector<QString>{Service()});
  EXPECT_EQ(Icon->Window(), nullptr);
  // Removed, the item leaves the bus and nothing is left running.
  const QString service = Service();
  Icon->Remove();
  EXPECT_TRUE(Eventually([&] { return !Bus.Peer->interface()->isServiceRegistered(service).value(); }));
  EXPECT_EQ(Timers.Active(), 0);
}

TEST_F(NotificationAreaTest, AWatcherThatRestartsGetsTheItemAgainAndOneThatStaysAwayLeavesANotice) {
  WatcherComes();
  Add();
  ASSERT_TRUE(Eventually([&] { return Shown(); }));

  // Gone and back within the grace period: registered again, no notice.
  WatcherGoes();
  ASSERT_TRUE(Eventually([&] { return GraceRuns(); })) << "the watcher's end went unnoticed";
  Timers.Advance(Grace - 1);
  WatcherComes();
  ASSERT_TRUE(Eventually([&] { return Bus.Watcher.Registrations().size() == 2; })) << "not registered again";
  EXPECT_TRUE(Eventually([&] { return Shown(); }));
  Timers.Advance(3 * Grace);
  EXPECT_EQ(Lost, 0);

  // Gone for good: one notice when the grace period is over, none before.
  WatcherGoes();
  ASSERT_TRUE(Eventually([&] { return GraceRuns(); })) << "the watcher's end went unnoticed";
  Timers.Advance(Grace - 1);
  EXPECT_EQ(Lost, 0);
  Timers.Advance(1);
  EXPECT_EQ(Lost, 1);
  Timers.Advance(3 * Grace);
  EXPECT_EQ(Lost, 1);
  EXPECT_FALSE(Area->Available());

  // A watcher that comes later takes the icon still kept, and is a tray for
  // the next hide.
  WatcherComes();
  EXPECT_TRUE(Eventually([&] { return Bus.Watcher.Registrations().size() == 3; }));
  EXPECT_TRUE(Area->Available());
  EXPECT_EQ(Timers.Active(), 0);
}

TEST_F(NotificationAreaTest, AWatcherThatDropsTheItemIsAskedTwiceMoreThenTheOwnerIsTold) {
  WatcherComes();
  Bus.Watcher.ListsItems = false;
  Add();
  ASSERT_TRUE(Eventually([&] { return Shown(); }));
  const QString service = Service();
  for (size_t asked = 2; asked <= 3; ++asked) {
    Bus.ItemUnregistered(service);
    ASSERT_TRUE(Eventually([&] { return Bus.Watcher.Registrations().size() == asked; })) << "not asked again";
    ASSERT_TRUE(Eventually([&] { return Shown(); }));
  }
  Bus.ItemUnregistered(service);
  ASSERT_TRUE(Eventually([&] { return GraceRuns(); })) << "the dropped item counts as shown, or no grace runs";
  Timers.Advance(Grace);
  EXPECT_EQ(Lost, 1);
  EXPECT_EQ(Bus.Watcher.Registrations().size(), 3u);

  // A watcher that lists it: a notice about another item changes nothing.
  Bus.Watcher.ListsItems = true;
  Icon->Remove();
  Icon.reset();
  Add();
  ASSERT_TRUE(Eventually([&] { return Shown(); }));
  const size_t before = Bus.Watcher.Registrations().size();
  Bus.ItemUnregistered(service);
  QTest::qWait(0);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(Shown());
  EXPECT_EQ(Bus.Watcher.Registrations().size(), before);
}

TEST_F(NotificationAreaTest, AWatcherWithoutAHostIsNoTray) {
  Bus.Watcher.HostRegistered = false;
  WatcherComes();
  QCoreApplication::processEvents();
  EXPECT_FALSE(Area->Available());
  Bus.Watcher.HostRegistered = true;
  Bus.HostChanged();
  EXPECT_TRUE(Eventually([&] { return Area->Available(); }));
  Bus.Watcher.HostRegistered = false;
  Bus.HostChanged();
  EXPECT_TRUE(Eventually([&] { return !Area->Available(); }));
}

// A watcher that refuses the item (as one that is still starting does) is
// asked again at growing intervals while it lives; meanwhile no tray shows
// the icon, and once the grace is over the owner is told, as for a tray that
// went. A later acceptance shows it.
TEST_F(NotificationAreaTest, ARefusedRegistrationIsTriedAgainAtGrowingIntervalsAndCountsAsNoTray) {
  WatcherComes();
  Bus.Watcher.Refusals = 100;
  Add();
  const auto registrations = [&] { return Bus.Watcher.Registrations().size(); };
  ASSERT_TRUE(Eventually([&] { return registrations() == 1 && Timers.Active() == 2; }))
      << "no retry timer beside the grace";
  EXPECT_FALSE(Shown());
  // 1 s, then 2 s, then 4 s: one registration each, none in between.
  for (const unsigned interval : {1000u, 2000u, 4000u}) {
    const std::size_t before = registrations();
    Timers.Advance(interval - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(registrations(), before) << interval;
    Timers.Advance(1);
    // Asked again, and the refusal taken in: the next try is set (beside the
    // grace while it runs, five seconds from the show).
    const int timers = interval == 4000u ? 1 : 2;
    EXPECT_TRUE(Eventually([&] { return registrations() == before + 1 && Timers.Active() == timers; })) << interval;
    if (interval == 4000u) {
      // 7 s have passed: the grace is over and the owner told, once.
      EXPECT_EQ(Lost, 1);
    }
  }
  Bus.Watcher.Refusals = 0;
  Timers.Advance(8000);
  EXPECT_TRUE(Eventually([&] { return Shown(); }));
  // Shown: the retries end.
  const std::size_t shown = registrations();
  Timers.Advance(64000);
  QCoreApplication::processEvents();
  EXPECT_EQ(registrations(), shown);
  EXPECT_EQ(Timers.Active(), 0);
}

// A watcher whose hosts (followed by their own names on the bus) have all
// gone is no tray, even though it still says that it has a host.
TEST_F(NotificationAreaTest, AWatcherWhoseHostsNamesHaveGoneIsNoTray) {
  ASSERT_TRUE(Bus.Peer->registerService("org.kde.StatusNotifierHost-4242"));
  WatcherComes();
  Add();
  ASSERT_TRUE(Eventually([&] { return Shown(); }));
  QCoreApplication::processEvents();
  ASSERT_TRUE(Bus.Peer->unregisterService("org.kde.StatusNotifierHost-4242"));
  // No tray: the grace runs.
  EXPECT_TRUE(Eventually([&] { return !Area->Available() && Timers.Active() == 1; }));
  Timers.Advance(Grace);
  EXPECT_EQ(Lost, 1);

  // A host that comes says so through the watcher.
  ASSERT_TRUE(Bus.Peer->registerService("org.kde.StatusNotifierHost-4343"));
  Bus.HostChanged();
  EXPECT_TRUE(Eventually([&] { return Area->Available(); }));
}

// The bus ends while the icon is shown: the owner is told after the grace,
// and the area looks for the bus until it is back.
TEST_F(NotificationAreaTest, ABusThatEndsLosesTheIconAndIsLookedFor) {
  WatcherComes();
  Add();
  ASSERT_TRUE(Eventually([&] { return Shown(); }));

  Bus.Kill();
  // The item gone with the bus, the grace and the look for the bus running.
  ASSERT_TRUE(Eventually([&] { return Service().isEmpty() && Timers.Active() == 2; }))
      << "the bus's end went unnoticed";
  EXPECT_FALSE(Area->Available());
  Timers.Advance(Grace);
  EXPECT_EQ(Lost, 1);

  // The area looks for the bus at growing intervals, at most 32 s apart,
  // and only while it is gone (the end-to-end tests bring a bus back).
  EXPECT_EQ(Timers.Active(), 1);
  Timers.Advance(10 * 32000);
  QCoreApplication::processEvents();
  EXPECT_EQ(Timers.Active(), 1);
}

// A tray the test forces is a window of the icon's own, whatever the desktop
// has; a forced absence is no tray at all, and the icon waits on none.
TEST_F(NotificationAreaTest, AForcedTrayIsTheIconsOwnWindowAndAForcedAbsenceIsNone) {
  WatcherComes();
  SetTrayOverride(true);
  Add();
  EXPECT_TRUE(Area->Available());
  EXPECT_EQ(Icon->Place().Tray, "XEmbed");
  EXPECT_TRUE(Icon->Place().Taken);
  ASSERT_NE(Icon->Window(), nullptr);
  EXPECT_TRUE(Icon->Window()->isVisible());
  Icon.reset();
  SetTrayOverride(false);
  EXPECT_FALSE(Area->Available());
  Add();
  EXPECT_EQ(Icon->Place().Tray, "");
  EXPECT_EQ(Icon->Window(), nullptr);
  EXPECT_EQ(Timers.Active(), 0);
  SetTrayOverride(std::nullopt);
}

} // namespace
} // namespace desktop::test
