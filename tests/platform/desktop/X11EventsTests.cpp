// The dispatcher of the X connection's events, fed as Qt feeds its native
// event filters. Each test makes its own application object, as a process
// may make several one after another; none needs an X server.

#include "platform/desktop/X11Events.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QCoreApplication>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace desktop {
namespace {

xcb_generic_event_t Event(std::uint8_t code) {
  xcb_generic_event_t event{};
  event.response_type = code;
  return event;
}

// What Qt does with an event it read: true when a filter keeps it.
bool Feed(xcb_generic_event_t& event, const char* type = "xcb_generic_event_t") {
  qintptr result = 0;
  return QAbstractEventDispatcher::instance()->filterNativeEvent(QByteArray(type), &event, &result);
}

class X11EventsTest : public ::testing::Test {
protected:
  void StartApplication() { Application.emplace(Argc, Argv.data()); }
  void EndApplication() { Application.reset(); }

  // Subscribes a handler that notes its name and the event's code in Seen
  // and answers take.
  TX11Subscription Note(std::string name, bool take = false) {
    return SubscribeX11Events([this, name = std::move(name), take](const xcb_generic_event_t& event) {
      Seen.push_back(name + ":" + std::to_string(event.response_type));
      return take;
    });
  }

  int Argc = 1;
  std::string Name = "x11_events_tests";
  std::vector<char*> Argv{Name.data(), nullptr};
  std::optional<QCoreApplication> Application;
  std::vector<std::string> Seen;
};

TEST_F(X11EventsTest, EveryHandlerSeesEachX11EventInOrderAndOneThatTakesItKeepsItFromQt) {
  StartApplication();
  TX11Subscription first = Note("first");
  TX11Subscription taker = Note("taker", true);
  TX11Subscription last = Note("last");

  xcb_generic_event_t event = Event(XCB_CLIENT_MESSAGE);
  EXPECT_TRUE(Feed(event));
  EXPECT_EQ(Seen, (std::vector<std::string>{"first:33", "taker:33", "last:33"}));

  // Nobody takes it: Qt has it.
  Seen.clear();
  taker.Reset();
  EXPECT_FALSE(taker.Active());
  event = Event(XCB_PROPERTY_NOTIFY);
  EXPECT_FALSE(Feed(event));
  EXPECT_EQ(Seen, (std::vector<std::string>{"first:28", "last:28"}));

  // Events of another kind, and none at all, reach no handler.
  Seen.clear();
  EXPECT_FALSE(Feed(event, "windows_generic_MSG"));
  qintptr result = 0;
  EXPECT_FALSE(QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", nullptr, &result));
  EXPECT_TRUE(Seen.empty());
}

TEST_F(X11EventsTest, AHandlerTakenOffOrAddedDuringADispatchIsCalledNoMoreOrFromTheNextEventOn) {
  StartApplication();
  TX11Subscription self;
  TX11Subscription later;
  TX11Subscription added;
  auto captured = std::make_shared<int>(0);
  // Takes itself off and then still uses what it holds (freed memory would
  // show under the sanitizers); takes the next handler off; adds one.
  self = SubscribeX11Events([&, captured](const xcb_generic_event_t&) {
    self.Reset();
    ++*captured;
    later.Reset();
    added = Note("added");
    Seen.push_back("self");
    return false;
  });
  later = Note("later");
  TX11Subscription after = Note("after");

  xcb_generic_event_t event = Event(XCB_DESTROY_NOTIFY);
  EXPECT_FALSE(Feed(event));
  EXPECT_EQ(Seen, (std::vector<std::string>{"self", "after:17"}));
  // The function taken off is gone once the dispatch is over.
  EXPECT_EQ(captured.use_count(), 1);
  EXPECT_EQ(*captured, 1);

  Seen.clear();
  EXPECT_FALSE(Feed(event));
  EXPECT_EQ(Seen, (std::vector<std::string>{"after:17", "added:17"}));
}

TEST_F(X11EventsTest, ADispatchFromWithinAHandlerLeavesTheOuterOneWhole) {
  StartApplication();
  TX11Subscription inner;
  bool nested = false;
  // A handler that runs an event loop of its own sees the loop's events
  // before it returns; a handler taken off in there is called no more.
  TX11Subscription outer = SubscribeX11Events([&](const xcb_generic_event_t&) {
    if (!nested) {
      nested = true;
      xcb_generic_event_t other = Event(XCB_MAP_NOTIFY);
      EXPECT_TRUE(Feed(other));
      nested = false;
    }
    return false;
  });
  inner = SubscribeX11Events([&](const xcb_generic_event_t& event) {
    Seen.push_back("inner:" + std::to_string(event.response_type));
    inner.Reset();
    return true;
  });
  TX11Subscription last = Note("last");

  xcb_generic_event_t event = Event(XCB_UNMAP_NOTIFY);
  EXPECT_FALSE(Feed(event));
  EXPECT_EQ(Seen, (std::vector<std::string>{"inner:19", "last:19", "last:18"}));
}

TEST_F(X11EventsTest, AMovedSubscriptionCarriesItsHandlerAndTheOneItReplacesIsTakenOff) {
  StartApplication();
  TX11Subscription moved = Note("a");
  TX11Subscription holder(std::move(moved));
  EXPECT_FALSE(moved.Active()); // NOLINT(bugprone-use-after-move): a moved-from subscription is inactive
  EXPECT_TRUE(holder.Active());
  moved.Reset(); // takes nothing off

  TX11Subscription other = Note("b");
  other = std::move(holder); // "b" is taken off
  holder = TX11Subscription();
  xcb_generic_event_t event = Event(XCB_KEY_PRESS);
  Feed(event);
  EXPECT_EQ(Seen, (std::vector<std::string>{"a:2"}));

  // An empty handler makes no subscription.
  EXPECT_FALSE(SubscribeX11Events(TX11EventHandler()).Active());
  {
    TX11Subscription ended = std::move(other);
  }
  Seen.clear();
  Feed(event);
  EXPECT_TRUE(Seen.empty());
}

TEST_F(X11EventsTest, ASubscriptionHearsTheEventsOfEveryApplicationObjectFromTheFirstOn) {
  // Made before there is an application.
  TX11Subscription early = Note("early");
  StartApplication();
  xcb_generic_event_t event = Event(XCB_EXPOSE);
  Feed(event);
  EndApplication();

  // The next application object gets the filter too.
  StartApplication();
  TX11Subscription late = Note("late");
  Feed(event);
  EXPECT_EQ(Seen, (std::vector<std::string>{"early:12", "early:12", "late:12"}));
  EndApplication();
  // Taken off after its application has gone.
  early.Reset();
  late.Reset();
}

} // namespace
} // namespace desktop
