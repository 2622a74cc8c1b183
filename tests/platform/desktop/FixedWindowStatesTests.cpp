// A window of fixed size that the desktop gives another size in the normal
// state, on the offscreen platform: its own resize stands for the desktop's.

#include "platform/desktop/FixedWindowStates.h"

#include <QtCore/qtestsupport_core.h>
#include <QtGui/qtestsupport_gui.h>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSize>
#include <QWindow>

#include <gtest/gtest.h>

#include <vector>

namespace desktop::test {
namespace {

// Qt's own bound for a window's extent.
constexpr int Unbounded = (1 << 24) - 1;

// Every size the window is told of, in order.
class TSizeSpy : public QObject {
public:
  explicit TSizeSpy(QWindow* window) : FWindow(window) { window->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == FWindow && event->type() == QEvent::Resize) {
      Sizes.push_back(FWindow->size());
    }
    return false;
  }
  std::vector<QSize> Sizes;

private:
  QWindow* FWindow;
};

// Delivers what is queued now and what that queues in turn.
void Drain() {
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

TEST(FixedWindowStatesTest, AWindowInTheNormalStateKeepsItsFixedSizeWhateverSizeItIsGiven) {
  struct TCase {
    const char* Name;
    QSize Minimum;
    QSize Maximum;
    QSize Expected;
  };
  const QSize own(217, 330);
  const QSize given(1024, 768);
  const TCase cases[] = {
      {"of fixed size: it takes its own back", own, own, own},
      {"of free size: it keeps the size given", QSize(0, 0), QSize(Unbounded, Unbounded), given},
      {"with room to grow: the size given", own, given, given},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QWindow window;
    window.resize(own);
    window.setMinimumSize(c.Minimum);
    window.setMaximumSize(c.Maximum);
    KeepWindowStatesOfFixedSize(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TSizeSpy spy(&window);
    window.resize(given);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.Sizes.empty(); }));
    EXPECT_EQ(spy.Sizes.front(), given);
    Drain();
    EXPECT_EQ(window.size(), c.Expected);
  }
}

// The limits and size that the window's owner sets after the desktop's
// report are the owner's: the keeper undoes nothing of them.
TEST(FixedWindowStatesTest, AFixedSizeSetSinceIsTheOneKept) {
  QWindow window;
  window.resize(217, 330);
  window.setMinimumSize(QSize(217, 330));
  window.setMaximumSize(QSize(217, 330));
  KeepWindowStatesOfFixedSize(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  TSizeSpy spy(&window);
  window.resize(1024, 768);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.Sizes.empty(); }));
  // Scaled, as a form is for another pixel density.
  window.setMinimumSize(QSize(267, 406));
  window.setMaximumSize(QSize(267, 406));
  window.resize(267, 406);
  Drain();
  EXPECT_EQ(window.size(), QSize(267, 406));
}

} // namespace
} // namespace desktop::test
