// The end of a session and the termination signals.

#include "UserFixture.h"

#include <QWidget>

#include <csignal>

namespace win32::test {
namespace {

using SessionTest = UserTest;

TEST_F(SessionTest, EveryWindowWithAFaceIsAskedUntilOneRefuses) {
  QWidget shown;
  QWidget hidden;
  QWidget third;
  shown.show();
  bool hiddenAllows = true;
  const HWND a =
      MakeWindow(&shown, [](const TSeen& s) -> LRESULT { return DefWindowProcA(s.Window, s.Msg, s.WParam, s.LParam); });
  const HWND b = MakeWindow(&hidden, [&](const TSeen& s) -> LRESULT {
    return s.Msg == WM_QUERYENDSESSION ? (hiddenAllows ? TRUE : FALSE) : 0;
  });
  MakeWindow(); // no face: not asked
  const HWND c = MakeWindow(&third, [](const TSeen& s) -> LRESULT { return s.Msg == WM_QUERYENDSESSION; });

  EXPECT_TRUE(QueryEndSession());
  EXPECT_EQ(SeenOf(WM_QUERYENDSESSION),
            (std::vector<TSeen>{
                {a, WM_QUERYENDSESSION, 0, 0}, {b, WM_QUERYENDSESSION, 0, 0}, {c, WM_QUERYENDSESSION, 0, 0}}));
  Seen.clear();
  hiddenAllows = false;
  EXPECT_FALSE(QueryEndSession());
  EXPECT_EQ(SeenOf(WM_QUERYENDSESSION).size(), 2u); // the third is not asked
  // Only the window that agreed is told that the session goes on.
  EXPECT_EQ(SeenOf(WM_ENDSESSION), (std::vector<TSeen>{{a, WM_ENDSESSION, FALSE, 0}}));
}

class TerminationSignalTest : public UserTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminationSignalTest, SignalEndsTheMainLoopWithCodeZero) {
  InstallSessionEndHandlers();
  InstallSessionEndHandlers(); // once is enough; again does nothing
  const HWND hwnd = MakeWindow();
  PostMessageA(hwnd, WM_USER, 0, 0);
  ASSERT_EQ(std::raise(GetParam()), 0);
  TLoopGuard guard;
  EXPECT_EQ(RunMessageLoop(), 0);
  EXPECT_FALSE(guard.Fired());
  // The loop ended in order: what waited before was still delivered.
  EXPECT_EQ(SeenOf(WM_USER).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, TerminationSignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

} // namespace
} // namespace win32::test
