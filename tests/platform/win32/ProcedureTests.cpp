// Window procedures, the procedure chain of a window, and object instances.

#include "UserFixture.h"
#include "platform/win32/user/testing/Win32Testing.h"

#include <memory>

namespace win32::test {
namespace {

using ProcedureTest = UserTest;

TEST_F(ProcedureTest, SubclassSeesMessagesFirstPassesThemOnAndRestoreEndsIt) {
  const HWND hwnd = MakeWindow(nullptr, [](const TSeen& seen) -> LRESULT { return seen.Msg == WM_USER ? 40 : 0; });
  const auto original = static_cast<WNDPROC>(GetWindowLongA(hwnd, GWL_WNDPROC));
  ASSERT_NE(original, 0u);

  std::vector<UINT> hookSaw;
  const WNDPROC hook = MakeObjectInstance([&](TMessage& message) {
    hookSaw.push_back(message.Msg);
    message.Result = CallWindowProcA(original, hwnd, message.Msg, message.WParam, message.LParam) + 2;
  });
  EXPECT_EQ(SetWindowLongA(hwnd, GWL_WNDPROC, static_cast<LONG>(hook)), static_cast<LONG>(original));
  EXPECT_EQ(static_cast<WNDPROC>(GetWindowLongA(hwnd, GWL_WNDPROC)), hook);

  // The old procedure's result travels back through the hook to the sender.
  EXPECT_EQ(SendMessageA(hwnd, WM_USER, 5, -6), 42);
  EXPECT_EQ(hookSaw, std::vector<UINT>{WM_USER});
  EXPECT_EQ(Seen, (std::vector<TSeen>{{hwnd, WM_USER, 5, -6}}));

  EXPECT_EQ(SetWindowLongA(hwnd, GWL_WNDPROC, static_cast<LONG>(original)), static_cast<LONG>(hook));
  FreeObjectInstance(hook);
  EXPECT_EQ(SendMessageA(hwnd, WM_USER, 0, 0), 40);
  EXPECT_EQ(hookSaw.size(), 1u);
  EXPECT_EQ(RefusedProcedureCallCount(), 0);
}

TEST_F(ProcedureTest, WindowLongKnowsOnlyTheProcedureOfALiveWindow) {
  const HWND hwnd = MakeWindow();
  const LONG procedure = GetWindowLongA(hwnd, GWL_WNDPROC);
  EXPECT_EQ(GetWindowLongA(hwnd, -21), 0); // GWL_USERDATA is not kept
  EXPECT_EQ(SetWindowLongA(hwnd, -21, 7), 0);
  EXPECT_EQ(GetWindowLongA(hwnd, GWL_WNDPROC), procedure);
  DestroyWindow(hwnd);
  EXPECT_EQ(GetWindowLongA(hwnd, GWL_WNDPROC), 0);
  EXPECT_EQ(SetWindowLongA(hwnd, GWL_WNDPROC, procedure), 0);
}

TEST_F(ProcedureTest, ObjectInstancePacksTheArgumentsAndReturnsTheResult) {
  TMessage got{};
  const WNDPROC instance = MakeObjectInstance([&](TMessage& message) {
    got = message;
    if (message.Msg == WM_USER + 1) {
      message.Result = -123456;
    }
  });
  ASSERT_NE(instance, 0u);
  EXPECT_EQ(CallWindowProcA(instance, 0, WM_USER + 1, 0xFFFFFFFFu, -2147483647 - 1), -123456);
  EXPECT_EQ(got.Msg, WM_USER + 1);
  EXPECT_EQ(got.WParam, 0xFFFFFFFFu);
  EXPECT_EQ(got.LParam, -2147483647 - 1);
  EXPECT_EQ(got.Result, 0); // what the method found on entry
  // A method that sets no result answers 0.
  EXPECT_EQ(CallWindowProcA(instance, 0, WM_USER + 2, 1, 2), 0);
  FreeObjectInstance(instance);
}

TEST_F(ProcedureTest, CallOfAFreedIdIsRefusedAndReachesNothing) {
  int calls = 0;
  const WNDPROC instance = MakeObjectInstance([&](TMessage& message) {
    ++calls;
    message.Result = 1;
  });
  FreeObjectInstance(instance);
  EXPECT_EQ(CallWindowProcA(instance, 0, WM_USER, 0, 0), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(RefusedProcedureCallCount(), 1);

  // A window whose procedure was freed behind its back gets nothing either.
  const HWND hwnd = MakeWindow();
  SetWindowLongA(hwnd, GWL_WNDPROC, static_cast<LONG>(instance));
  EXPECT_EQ(SendMessageA(hwnd, WM_USER, 0, 0), 0);
  EXPECT_EQ(RefusedProcedureCallCount(), 2);

  // Ids are not handed out again: the next instance has a new one.
  const WNDPROC next = MakeObjectInstance([](TMessage&) {});
  EXPECT_NE(next, instance);
  EXPECT_EQ(CallWindowProcA(instance, 0, WM_USER, 0, 0), 0);
  FreeObjectInstance(next);
}

TEST_F(ProcedureTest, FreeingTakesBackOnlyItsOwnKind) {
  int plainCalls = 0;
  const WNDPROC plain = RegisterWindowProcedure([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++plainCalls; });
  FreeObjectInstance(plain); // not an object instance: left alone
  EXPECT_EQ(CallWindowProcA(plain, 0, WM_USER, 0, 0), 1);
  UnregisterWindowProcedure(plain);
  EXPECT_EQ(CallWindowProcA(plain, 0, WM_USER, 0, 0), 0);
  EXPECT_EQ(plainCalls, 1);
}

TEST_F(ProcedureTest, InstanceThatFreesItselfWhileItRunsFinishesSafely) {
  auto alive = std::make_shared<int>(5);
  WNDPROC self = 0;
  self = MakeObjectInstance([&self, alive](TMessage& message) {
    FreeObjectInstance(self);
    // The callable and what it holds are still there until it returns.
    message.Result = *alive;
  });
  EXPECT_EQ(CallWindowProcA(self, 0, WM_USER, 0, 0), 5);
  EXPECT_EQ(alive.use_count(), 1); // the freed callable is gone now
  EXPECT_EQ(CallWindowProcA(self, 0, WM_USER, 0, 0), 0);
}

TEST_F(ProcedureTest, ProcedureZeroIsTheDefaultProcedure) {
  const HWND hwnd = CreateWindowRecord("TPlain", "", 0);
  EXPECT_EQ(SendMessageA(hwnd, WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_EQ(CallWindowProcA(0, hwnd, WM_USER, 0, 0), 0);
  SendMessageA(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(RefusedProcedureCallCount(), 0);
}

} // namespace
} // namespace win32::test
