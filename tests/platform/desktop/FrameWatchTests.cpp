// The watch of a window's properties, fed X11 events as Qt feeds its
// native event filters: no X server is needed.

#include "platform/desktop/FrameWatch.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QCoreApplication>
#include <QObject>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace desktop::test {
namespace {

// An X11 event of 32 bytes, aligned as xcb aligns its events: its code, and
// the window it reports at byte 4.
struct alignas(std::uint32_t) TXEvent {
  std::array<unsigned char, 32> Bytes{};
};

TXEvent XEvent(std::uint8_t code, std::uint32_t window) {
  TXEvent event;
  event.Bytes[0] = code;
  std::memcpy(event.Bytes.data() + 4, &window, sizeof window);
  return event;
}

// Hands an event to the application's native-event filters as Qt does: true
// when one keeps it from Qt.
bool FilterNativeEvent(const char* type, TXEvent& event) {
  qintptr result = 0;
  return QAbstractEventDispatcher::instance()->filterNativeEvent(QByteArray(type), event.Bytes.data(), &result);
}

TEST(FrameWatchTest, AnswersAPropertyChangeOfItsOwnWindowAfterTheEvent) {
  constexpr std::uint32_t Watched = 0x2a00007;
  struct TCase {
    const char* Type;
    std::uint8_t Code;
    std::uint32_t Window;
    int Calls;
  };
  const TCase cases[] = {
      {"xcb_generic_event_t", 28, Watched, 1},        // PropertyNotify of the window
      {"xcb_generic_event_t", 28 | 0x80, Watched, 1}, // the same, sent by another client
      {"xcb_generic_event_t", 28, Watched + 1, 0},    // of another window
      {"xcb_generic_event_t", 22, Watched, 0},        // ConfigureNotify
      {"windows_generic_MSG", 28, Watched, 0},        // not X11
  };
  for (const TCase& c : cases) {
    int calls = 0;
    QObject context;
    TFrameWatch watch(Watched, &context, [&calls] { ++calls; });
    TXEvent event = XEvent(c.Code, c.Window);
    EXPECT_FALSE(FilterNativeEvent(c.Type, event));
    // Qt takes the event in before the form looks at the frame again.
    EXPECT_EQ(calls, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, c.Calls) << c.Type << " " << int(c.Code) << " " << c.Window;
  }

  // Nothing reaches a context that has gone in the meantime.
  int calls = 0;
  auto context = std::make_unique<QObject>();
  TFrameWatch watch(Watched, context.get(), [&calls] { ++calls; });
  TXEvent event = XEvent(28, Watched);
  FilterNativeEvent("xcb_generic_event_t", event);
  context.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace desktop::test
