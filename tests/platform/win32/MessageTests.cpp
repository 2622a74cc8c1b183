// Window records, sent and posted messages, dead windows, close requests,
// and the loop: quit in the main loop and in ProcessPendingMessages, delivery
// in nested loops.

#include "UserFixture.h"

#include "platform/rtl/Exceptions.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace win32::test {
namespace {

using WindowTest = UserTest;
using LoopTest = UserTest;

constexpr UINT WM_ONE = WM_USER + 1;
constexpr UINT WM_TWO = WM_USER + 2;
constexpr UINT WM_THREE = WM_USER + 3;

std::vector<UINT> Messages(const std::vector<TSeen>& seen) {
  std::vector<UINT> result;
  for (const TSeen& s : seen) {
    result.push_back(s.Msg);
  }
  return result;
}

TEST_F(WindowTest, RecordKeepsClassTextAndWidget) {
  QWidget widget;
  const HWND hwnd = MakeWindow(&widget);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(WindowClassName(hwnd), "TTestWindow");
  EXPECT_EQ(GetWindowText(hwnd), "test");
  EXPECT_TRUE(SetWindowText(hwnd, "Uhr"));
  EXPECT_EQ(GetWindowText(hwnd), "Uhr");
  EXPECT_EQ(WindowWidget(hwnd), &widget);
  EXPECT_EQ(WindowWidget(MakeWindow()), nullptr);
}

TEST_F(WindowTest, SentMessageArrivesAtOncePostedOneWhenALoopRuns) {
  const HWND hwnd = MakeWindow(nullptr, [](const TSeen& seen) -> LRESULT { return seen.Msg == WM_ONE ? 11 : 0; });
  EXPECT_TRUE(PostMessageA(hwnd, WM_TWO, 2, 20));
  EXPECT_FALSE(PostMessageA(0, WM_ONE, 0, 0));
  EXPECT_TRUE(Seen.empty());
  EXPECT_EQ(SendMessageA(hwnd, WM_ONE, 1, 10), 11);
  EXPECT_EQ(Seen, (std::vector<TSeen>{{hwnd, WM_ONE, 1, 10}}));

  // Any Qt loop delivers posted messages, in the order of posting.
  EXPECT_TRUE(PostMessageA(hwnd, WM_THREE, 3, 30));
  QEventLoop loop;
  QTimer::singleShot(0, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(Seen, (std::vector<TSeen>{{hwnd, WM_ONE, 1, 10}, {hwnd, WM_TWO, 2, 20}, {hwnd, WM_THREE, 3, 30}}));
}

TEST_F(WindowTest, HandlerThatKeepsPostingLetsQtEventsRunBetweenRounds) {
  // The pump delivers what was queued when it started; a message posted on
  // the way waits for the next round, so Qt's own events are not starved.
  bool stop = false;
  HWND hwnd = 0;
  hwnd = MakeWindow(nullptr, [&](const TSeen&) -> LRESULT {
    if (stop) {
      PostQuitMessage(0);
    } else {
      PostMessageA(hwnd, WM_ONE, 0, 0);
    }
    return 0;
  });
  PostMessageA(hwnd, WM_ONE, 0, 0);
  QMetaObject::invokeMethod(qApp, [&] { stop = true; }, Qt::QueuedConnection);
  TLoopGuard guard;
  EXPECT_EQ(RunMessageLoop(), 0);
  EXPECT_FALSE(guard.Fired());
  EXPECT_GE(Seen.size(), 2u);
}

TEST_F(WindowTest, DestroyedWindowIsDeadForEveryService) {
  const HWND hwnd = MakeWindow();
  const HWND other = MakeWindow();
  PostMessageA(hwnd, WM_ONE, 0, 0);
  PostMessageA(other, WM_TWO, 0, 0);
  ASSERT_TRUE(SetTimer(hwnd, 1, 100));
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(Messages(Seen), std::vector<UINT>{WM_DESTROY});

  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(DestroyWindow(hwnd));
  EXPECT_EQ(SendMessageA(hwnd, WM_ONE, 0, 0), 0);
  EXPECT_FALSE(PostMessageA(hwnd, WM_ONE, 0, 0));
  EXPECT_EQ(SetTimer(hwnd, 1, 100), 0u);
  EXPECT_EQ(ActiveTimerCount(), 0);
  EXPECT_EQ(GetWindowText(hwnd), "");

  // Its queued message is gone; the other window's still arrives.
  Clock.Advance(1000);
  ProcessPendingMessages();
  EXPECT_EQ(Messages(Seen), (std::vector<UINT>{WM_DESTROY, WM_TWO}));
  EXPECT_EQ(Seen.back().Window, other);

  // A new window does not get the dead one's handle.
  EXPECT_NE(MakeWindow(), hwnd);
}

// What a subscriber of the window-destroyed notice saw: the handle and
// whether it was still a window then. Subscriptions last for the process, so
// the record is the test program's, emptied by each test that reads it.
struct TDestroyedNotice {
  HWND Window;
  bool StillAWindow;
  friend bool operator==(const TDestroyedNotice&, const TDestroyedNotice&) = default;
};
std::vector<TDestroyedNotice>& DestroyedNotices() {
  static std::vector<TDestroyedNotice> notices;
  static const bool subscribed = [] {
    SubscribeWindowDestroyed([](HWND hwnd) { notices.push_back({hwnd, IsWindow(hwnd) != FALSE}); });
    return true;
  }();
  (void)subscribed;
  return notices;
}

TEST_F(WindowTest, DestroyedNoticeComesOnceForEveryWayOfDestroyingAfterDestroyIsHandled) {
  DestroyedNotices().clear();
  std::size_t noticesInDestroy = 99;
  HWND byCall = 0;
  byCall = MakeWindow(nullptr, [&](const TSeen& seen) -> LRESULT {
    if (seen.Msg == WM_DESTROY && seen.Window == byCall) {
      noticesInDestroy = DestroyedNotices().size();
    }
    return 0;
  });
  const HWND byClose = CreateWindowRecord("TTestWindow", "closed", 0); // the default procedure
  const HWND byTeardown = MakeWindow();

  DestroyWindow(byCall);
  DestroyWindow(byCall);
  SendMessageA(byClose, WM_CLOSE, 0, 0);
  DestroyAllWindows();

  EXPECT_EQ(noticesInDestroy, 0u);
  EXPECT_EQ(DestroyedNotices(),
            (std::vector<TDestroyedNotice>{{byCall, false}, {byClose, false}, {byTeardown, false}}));
}

TEST_F(WindowTest, WindowIsAliveWhileItHandlesDestroy) {
  HWND hwnd = 0;
  bool aliveInDestroy = false;
  bool secondDestroy = true;
  hwnd = MakeWindow(nullptr, [&](const TSeen& seen) -> LRESULT {
    if (seen.Msg == WM_DESTROY) {
      aliveInDestroy = IsWindow(hwnd) && SendMessageA(hwnd, WM_ONE, 0, 0) == 1;
      secondDestroy = DestroyWindow(hwnd);
      PostMessageA(hwnd, WM_TWO, 0, 0); // dropped with the window
    }
    return seen.Msg == WM_ONE ? 1 : 0;
  });
  DestroyWindow(hwnd);
  EXPECT_TRUE(aliveInDestroy);
  EXPECT_FALSE(secondDestroy);
  ProcessPendingMessages();
  EXPECT_EQ(Messages(Seen), (std::vector<UINT>{WM_DESTROY, WM_ONE}));
}

TEST_F(WindowTest, CloseRequestOfTheWidgetGoesThroughTheProcedureChain) {
  QWidget widget;
  bool allow = false;
  const HWND hwnd = MakeWindow(&widget, [&](const TSeen& seen) -> LRESULT {
    if (seen.Msg == WM_CLOSE && allow) {
      return DefWindowProcA(seen.Window, seen.Msg, seen.WParam, seen.LParam);
    }
    return 0;
  });
  const auto original = static_cast<WNDPROC>(GetWindowLongA(hwnd, GWL_WNDPROC));
  int hookCloses = 0;
  const WNDPROC hook = MakeObjectInstance([&](TMessage& m) {
    hookCloses += m.Msg == WM_CLOSE;
    m.Result = CallWindowProcA(original, hwnd, m.Msg, m.WParam, m.LParam);
  });
  SetWindowLongA(hwnd, GWL_WNDPROC, static_cast<LONG>(hook));
  widget.show();

  // Refused by the procedure: the widget stays.
  EXPECT_FALSE(widget.close());
  EXPECT_TRUE(widget.isVisible());
  EXPECT_EQ(hookCloses, 1);
  EXPECT_EQ(SeenOf(WM_CLOSE).size(), 1u);
  EXPECT_TRUE(IsWindow(hwnd));

  // Handed to the default procedure: hidden, the window destroyed, the
  // widget itself left to its owner.
  allow = true;
  widget.close();
  EXPECT_FALSE(widget.isVisible());
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(SeenOf(WM_DESTROY).size(), 1u);

  // With the window gone, Qt closes the widget on its own terms again.
  widget.show();
  EXPECT_TRUE(widget.close());
  EXPECT_EQ(hookCloses, 2);
  FreeObjectInstance(hook);
}

TEST_F(WindowTest, WidgetDeletedBeforeItsWindowLeavesAWindowWithoutFace) {
  auto widget = std::make_unique<QWidget>();
  const HWND hwnd = MakeWindow(widget.get());
  widget.reset();
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(WindowWidget(hwnd), nullptr);
  SendMessageA(hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(LoopTest, MainLoopEndsWhenItFetchesTheQuitMessage) {
  const HWND hwnd = MakeWindow();
  TLoopGuard guard;
  PostMessageA(hwnd, WM_ONE, 0, 0);
  PostQuitMessage(7);
  PostMessageA(hwnd, WM_TWO, 0, 0);
  EXPECT_FALSE(MessageLoopRunning());
  bool runningInside = false;
  QTimer::singleShot(0, [&] { runningInside = MessageLoopRunning(); });

  EXPECT_EQ(RunMessageLoop(), 7);
  EXPECT_FALSE(guard.Fired());
  EXPECT_TRUE(runningInside);
  EXPECT_FALSE(MessageLoopRunning());
  // What was posted after the quit waits for the next loop.
  EXPECT_EQ(Messages(Seen), std::vector<UINT>{WM_ONE});
  EXPECT_FALSE(ProcessPendingMessages());
  EXPECT_EQ(Messages(Seen), (std::vector<UINT>{WM_ONE, WM_TWO}));
}

TEST_F(LoopTest, QuitMessageWaitsInTheQueueUntilALoopTakesIt) {
  const HWND hwnd = MakeWindow();
  PostQuitMessage(3);
  PostMessageA(hwnd, WM_ONE, 0, 0);
  // A plain Qt loop delivers the message behind it but leaves the quit.
  QEventLoop plain;
  QTimer::singleShot(0, &plain, &QEventLoop::quit);
  plain.exec();
  EXPECT_EQ(Messages(Seen), std::vector<UINT>{WM_ONE});

  // The loop that takes it ends with its exit code.
  TLoopGuard guard;
  EXPECT_EQ(RunMessageLoop(), 3);
  EXPECT_FALSE(guard.Fired());
}

TEST_F(LoopTest, ProcessPendingMessagesTakesTheQuitAndReportsIt) {
  const HWND hwnd = MakeWindow();
  PostMessageA(hwnd, WM_ONE, 0, 0);
  PostQuitMessage(0);
  PostMessageA(hwnd, WM_TWO, 0, 0);
  EXPECT_TRUE(ProcessPendingMessages());
  // Every message waiting is dispatched, also those behind the quit.
  EXPECT_EQ(Messages(Seen), (std::vector<UINT>{WM_ONE, WM_TWO}));
  // Taken once: the next call has nothing to report.
  EXPECT_FALSE(ProcessPendingMessages());
}

TEST_F(LoopTest, QuitMetByProcessPendingMessagesEndsTheMainLoopAfterwards) {
  HWND hwnd = 0;
  bool reported = false;
  bool afterReported = false;
  hwnd = MakeWindow(nullptr, [&](const TSeen& seen) -> LRESULT {
    if (seen.Msg == WM_ONE) {
      PostQuitMessage(5);
      PostMessageA(hwnd, WM_TWO, 0, 0);
      reported = ProcessPendingMessages();
      afterReported = MessageLoopRunning();
    }
    return 0;
  });
  PostMessageA(hwnd, WM_ONE, 0, 0);
  TLoopGuard guard;
  EXPECT_EQ(RunMessageLoop(), 5);
  EXPECT_FALSE(guard.Fired());
  EXPECT_TRUE(reported);
  EXPECT_TRUE(afterReported); // the main loop ends once control is back with it
  EXPECT_EQ(Messages(Seen), (std::vector<UINT>{WM_ONE, WM_TWO}));
}

TEST_F(LoopTest, RunMessageLoopRefusesToNest) {
  HWND hwnd = 0;
  std::string refusal;
  hwnd = MakeWindow(nullptr, [&](const TSeen& seen) -> LRESULT {
    if (seen.Msg == WM_ONE) {
      try {
        RunMessageLoop();
      } catch (const rtl::Exception& e) {
        refusal = e.Message();
      }
      PostQuitMessage(0);
    }
    return 0;
  });
  PostMessageA(hwnd, WM_ONE, 0, 0);
  TLoopGuard guard;
  EXPECT_EQ(RunMessageLoop(), 0);
  EXPECT_FALSE(refusal.empty());
}

// Posted messages and the quit message in the loop of a popup menu and of a
// message box, opened from a handler in the main loop.
enum class TNested { Menu, MessageBox };

class NestedLoopTest : public UserTest, public ::testing::WithParamInterface<TNested> {};

// The quit is taken inside the nested loop: that closes the menu or the box,
// whose loop returns, and the main loop ends with the quit's code. Nothing
// here closes them otherwise (the guard would, after ten seconds, and fail).
TEST_P(NestedLoopTest, QuitTakenInsideTheNestedLoopClosesItAndEndsTheMainLoop) {
  HWND hwnd = 0;
  bool nestedOpenAtTwo = false;
  bool nestedOpenAfterQuit = false;
  bool returnedFromNested = false;
  bool mainLoopRanAfterNested = false;
  hwnd = MakeWindow(nullptr, [&](const TSeen& seen) -> LRESULT {
    switch (seen.Msg) {
    case WM_ONE:
      PostMessageA(hwnd, WM_TWO, 0, 0);
      if (GetParam() == TNested::Menu) {
        QMenu menu;
        menu.addAction("Anzeigen");
        menu.exec(QPoint(10, 10));
      } else {
        QMessageBox box(QMessageBox::Critical, "Uhr", "Text");
        box.exec();
      }
      returnedFromNested = true;
      // The main loop has taken its quit: it delivers nothing more.
      PostMessageA(hwnd, WM_ONE + 100, 0, 0);
      break;
    case WM_TWO:
      nestedOpenAtTwo = QApplication::activePopupWidget() || QApplication::activeModalWidget();
      PostQuitMessage(9);
      PostMessageA(hwnd, WM_THREE, 0, 0);
      break;
    case WM_THREE:
      nestedOpenAfterQuit = QApplication::activePopupWidget() || QApplication::activeModalWidget();
      break;
    case WM_ONE + 100:
      mainLoopRanAfterNested = true;
      break;
    default:
      break;
    }
    return 0;
  });
  PostMessageA(hwnd, WM_ONE, 0, 0);
  TLoopGuard guard;
  EXPECT_EQ(RunMessageLoop(), 9);
  EXPECT_FALSE(guard.Fired());
  EXPECT_TRUE(nestedOpenAtTwo);
  EXPECT_FALSE(nestedOpenAfterQuit);
  EXPECT_TRUE(returnedFromNested);
  EXPECT_FALSE(mainLoopRanAfterNested);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Popups stacked on a modal dialog, and a plain modal window that is no
// dialog: all of them close, the topmost first.
TEST_F(LoopTest, QuitClosesStackedPopupsAndModalWindows) {
  HWND hwnd = 0;
  std::vector<std::string> returned;
  hwnd = MakeWindow(nullptr, [&](const TSeen& seen) -> LRESULT {
    if (seen.Msg == WM_ONE) {
      PostMessageA(hwnd, WM_TWO, 0, 0);
      QDialog dialog;
      QTimer::singleShot(0, &dialog, [&] {
        QMenu menu(&dialog);
        menu.addAction("Beenden");
        QTimer::singleShot(0, &menu, [&] {
          QMenu inner(&menu);
          inner.addAction("Anzeigen");
          QTimer::singleShot(0, [] { PostQuitMessage(4); });
          inner.exec(QPoint(30, 30));
          returned.push_back("inner menu");
        });
        menu.exec(QPoint(20, 20));
        returned.push_back("menu");
      });
      dialog.exec();
      returned.push_back("dialog");
    }
    return 0;
  });
  PostMessageA(hwnd, WM_ONE, 0, 0);
  TLoopGuard guard;
  EXPECT_EQ(RunMessageLoop(), 4);
  EXPECT_FALSE(guard.Fired());
  EXPECT_EQ(returned, (std::vector<std::string>{"inner menu", "menu", "dialog"}));
}

INSTANTIATE_TEST_SUITE_P(MenuAndMessageBox, NestedLoopTest, ::testing::Values(TNested::Menu, TNested::MessageBox),
                         [](const auto& info) { return info.param == TNested::Menu ? "Menu" : "MessageBox"; });

// An exception that no handler takes ends the program with its message:
// without a handler, and when the handler fails itself.
TEST(DispatchGuardDeathTest, AnExceptionNothingHandlesEndsTheProgramWithItsMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct TCase {
    const char* Name;
    std::function<void()> Handler;
    const char* Expected;
  };
  const TCase cases[] = {
      {"no handler", nullptr, "escaped a window procedure: Timer fehlt\n"},
      {"a failing handler", [] { throw std::runtime_error("second"); },
       "escaped a window procedure: Timer fehlt; its handler failed too"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_DEATH(
        {
          SetDispatchExceptionHandler(c.Handler);
          detail::GuardedDispatch([] { throw rtl::EOutOfResources("Timer fehlt"); });
        },
        c.Expected);
  }
}

TEST_F(LoopTest, ExceptionFromAProcedureInsideQtGoesToTheHandler) {
  HWND hwnd = 0;
  hwnd = MakeWindow(nullptr, [&](const TSeen& seen) -> LRESULT {
    if (seen.Msg == WM_ONE) {
      throw rtl::EOutOfResources("Nicht genügend Timer verfügbar");
    }
    return 0;
  });
  std::vector<std::string> reported;
  struct TRestore {
    ~TRestore() { SetDispatchExceptionHandler(nullptr); }
  } restore;
  SetDispatchExceptionHandler([&] {
    try {
      throw;
    } catch (const rtl::Exception& e) {
      reported.push_back(e.Message());
    }
  });
  PostMessageA(hwnd, WM_ONE, 0, 0);
  PostMessageA(hwnd, WM_TWO, 0, 0);
  PostQuitMessage(0);
  TLoopGuard guard;
  EXPECT_EQ(RunMessageLoop(), 0);
  EXPECT_EQ(reported, std::vector<std::string>{"Nicht genügend Timer verfügbar"});
  // The loop went on with the next message.
  EXPECT_EQ(Messages(Seen), (std::vector<UINT>{WM_ONE, WM_TWO}));
}

} // namespace
} // namespace win32::test
