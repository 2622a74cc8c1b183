// What the window system says of a form's window where Qt talks no X11 (the
// offscreen platform): Qt's own state is all there is, and every request is
// left alone. The X11 answers are the end-to-end tests' (tests/e2e).

#include "platform/desktop/NativeWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPoint>
#include <QWidget>

namespace desktop::test {
namespace {

TEST(NativeWindowTest, OffX11AWindowIsOnTheScreenWhenQtShowsItAndNotMinimised) {
  EXPECT_FALSE(OnScreen(nullptr));
  QWidget widget;
  widget.resize(50, 40);
  EXPECT_FALSE(OnScreen(&widget)); // never shown
  widget.show();
  EXPECT_TRUE(OnScreen(&widget));
  widget.showMinimized();
  QCoreApplication::processEvents();
  ASSERT_TRUE(widget.isMinimized());
  EXPECT_FALSE(OnScreen(&widget));
  widget.showNormal();
  EXPECT_TRUE(OnScreen(&widget));
  widget.hide();
  EXPECT_FALSE(OnScreen(&widget));
}

TEST(NativeWindowTest, OffX11EveryRequestIsLeftAloneAndNoFrameIsAnnounced) {
  QWidget widget;
  widget.setGeometry(30, 20, 50, 40);
  widget.show();
  (void)widget.winId();
  const QPoint before = widget.pos();
  EXPECT_FALSE(HasFrameExtents(&widget));
  EXPECT_FALSE(HasFrameExtents(nullptr));
  EXPECT_TRUE(ManagedByWindowManager(&widget)); // nothing to wait for
  MoveClientArea(&widget, QPoint(200, 150));
  QCoreApplication::processEvents();
  EXPECT_EQ(widget.pos(), before);
  ClearIconicStart(&widget);
  ClearIconicStart(nullptr);
  int destroyed = 0;
  WatchOutsideDestruction(&widget, [&destroyed] { ++destroyed; });
  widget.close();
  QCoreApplication::processEvents();
  EXPECT_EQ(destroyed, 0);
  ForgetOutsideDestruction(&widget);
}

} // namespace
} // namespace desktop::test
