// The notification area: its rules, the tip field and the callbacks of the
// tray's mouse activity, without a tray.

#include "ShellFixture.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace win32::test {
namespace {

// Exercises the notification area through Shell_NotifyIconA and reads the outcome back from
// ShellIcons, the request counts and the messages that the test windows record. An icon is found
// by its window and id together, so tests that reuse a pair must delete it before adding it again.
// Mouse activity is simulated and posted as the icon's callback message, so it reaches a window
// procedure only when ProcessPendingMessages runs. The last two tests force a tray to be
// available; the others check what holds when none is.
TEST_F(ShellTest, RecordHasTheFirstLayout) {
  // The tip starts at 24 and takes 64 bytes, which makes 88. The four fields before
  // uCallbackMessage fill 16 bytes only while a window handle is four bytes wide.
  EXPECT_EQ(sizeof(NOTIFYICONDATAA), 88u);
  EXPECT_EQ(offsetof(NOTIFYICONDATAA, uCallbackMessage), 16u);
  EXPECT_EQ(offsetof(NOTIFYICONDATAA, szTip), 24u);
}

TEST_F(ShellTest, AddModifyDeleteByWindowAndId) {
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd, "Freitag 01. März 2024 - 12:00:00");
  EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  std::vector<TShellIcon> icons = ShellIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].hWnd, hwnd);
  EXPECT_EQ(icons[0].uID, 1u);
  EXPECT_EQ(icons[0].CallbackMessage, WM_TRAYICON);
  EXPECT_EQ(icons[0].Icon, Icon);
  EXPECT_EQ(icons[0].Tip, "Freitag 01. März 2024 - 12:00:00");
  EXPECT_FALSE(icons[0].ShownInTray);

  // Only the fields that uFlags names change.
  NOTIFYICONDATAA tipOnly = Record(hwnd, "neu", NIF_TIP);
  // The zeros show whether uFlags is obeyed: a modify that copied the whole record would lose the
  // icon and the callback message checked below.
  tipOnly.uCallbackMessage = 0;
  tipOnly.hIcon = 0;
  EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &tipOnly));
  icons = ShellIcons();
  EXPECT_EQ(icons[0].Tip, "neu");
  EXPECT_EQ(icons[0].Icon, Icon);
  EXPECT_EQ(icons[0].CallbackMessage, WM_TRAYICON);

  // A second id on the same window is another icon.
  NOTIFYICONDATAA second = Record(hwnd, "zwei");
  second.uID = 2;
  EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &second));
  EXPECT_EQ(ShellIcons().size(), 2u);

  EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
  icons = ShellIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].uID, 2u);
  const TShellRequests counts = ShellRequestCounts();
  EXPECT_EQ(counts.Add, 2);
  EXPECT_EQ(counts.Modify, 1);
  EXPECT_EQ(counts.Delete, 1);
  ResetShellRequestCounts();
  EXPECT_EQ(ShellRequestCounts().Add, 0);
}

TEST_F(ShellTest, RefusedRequestsChangeNothingAndAreCounted) {
  const HWND hwnd = MakeWindow();
  const HWND dead = MakeWindow();
  // The handle did belong to a window, so the add is refused because that window is gone.
  DestroyWindow(dead);
  NOTIFYICONDATAA shown = Record(hwnd, "da");
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &shown));
  // Keeps the successful add above out of the totals at the end.
  ResetShellRequestCounts();

  NOTIFYICONDATAA again = Record(hwnd, "zweimal");
  NOTIFYICONDATAA missing = Record(hwnd, "fehlt");
  missing.uID = 5;
  NOTIFYICONDATAA forDead = Record(dead);
  NOTIFYICONDATAA badSize = Record(hwnd, "Größe");
  // Only the size is wrong here: window and id name the existing icon, so without the size check
  // the modify would replace its tip.
  badSize.cbSize = 504;
  struct TCase {
    const char* What;
    DWORD Message;
    const NOTIFYICONDATAA* Data;
  };
  const TCase cases[] = {
      {"add of an icon that exists", NIM_ADD, &again},
      {"add for a dead window", NIM_ADD, &forDead},
      {"modify of an icon that does not exist", NIM_MODIFY, &missing},
      {"delete of an icon that does not exist", NIM_DELETE, &missing},
      {"a record of another size", NIM_MODIFY, &badSize},
      {"no record", NIM_DELETE, nullptr},
  };
  for (const TCase& c : cases) {
    EXPECT_FALSE(Shell_NotifyIconA(c.Message, c.Data)) << c.What;
    const std::vector<TShellIcon> icons = ShellIcons();
    ASSERT_EQ(icons.size(), 1u) << c.What;
    EXPECT_EQ(icons[0].Tip, "da") << c.What;
  }
  EXPECT_FALSE(Shell_NotifyIconA(3, &shown)); // no such request: not counted
  // Two refusals of each kind: adds for the existing icon and the dead window, modifies with the
  // missing id and the wrong size, deletes with the missing id and no record. The null record
  // still counts, by its message alone.
  const TShellRequests counts = ShellRequestCounts();
  EXPECT_EQ(counts.Add, 2);
  EXPECT_EQ(counts.Modify, 2);
  EXPECT_EQ(counts.Delete, 2);
}

TEST_F(ShellTest, IconOutlivesItsWindowUntilDeleted) {
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  DestroyWindow(hwnd);
  EXPECT_EQ(ShellIcons().size(), 1u);
  // A callback for the dead window is dropped.
  SimulateTrayMouseForTesting(hwnd, 1, WM_RBUTTONDOWN);
  // Without this the check below would pass even for a callback still waiting in the queue.
  ProcessPendingMessages();
  EXPECT_TRUE(SeenOf(WM_TRAYICON).empty());
  // The shell still finds the icon by window and id.
  EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
  EXPECT_TRUE(ShellIcons().empty());
}

TEST_F(ShellTest, TipIsReadWithinItsFieldAndNeverSplitsACharacter) {
  struct TCase {
    const char* What;
    std::string Field; // the 64 bytes as far as given; the rest is zero
    std::string Tip;
  };
  const std::string a63(63, 'a');
  // At most 63 bytes are kept, and a character cut by that limit goes entirely. 62 bytes plus a
  // two-byte character make 64; the cut would leave half of it, so 62 remain. With 60 plus a
  // three-byte character the limit falls right behind it, so it stays and only the x is lost. The
  // explicit length 8 keeps the bytes behind the embedded zero in the field.
  const TCase cases[] = {
      {"terminated", std::string("Uhr\0Rest", 8), "Uhr"},
      {"empty", std::string(), ""},
      {"63 bytes and the zero", a63, a63},
      {"no zero: 63 bytes", std::string(64, 'b'), std::string(63, 'b')},
      {"no zero, two-byte character across the end", std::string(62, 'c') + "ä", std::string(62, 'c')},
      {"no zero, three-byte character across the end", std::string(61, 'd') + "€", std::string(61, 'd')},
      {"no zero, three-byte character at the end", std::string(60, 'e') + "€" + "x", std::string(60, 'e') + "€"},
  };
  const HWND hwnd = MakeWindow();
  for (const TCase& c : cases) {
    NOTIFYICONDATAA data = Record(hwnd, "");
    ASSERT_LE(c.Field.size(), sizeof data.szTip) << c.What;
    // Copied by length, since a string copy would stop at the embedded zero and would add a
    // terminator to the full fields.
    std::memcpy(data.szTip, c.Field.data(), c.Field.size());
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data)) << c.What;
    EXPECT_EQ(ShellIcons().at(0).Tip, c.Tip) << c.What;
    // The next case uses the same window and id, and its add would be refused while this icon
    // exists.
    Shell_NotifyIconA(NIM_DELETE, &data);
  }
}

TEST_F(ShellTest, CallbacksArePostedToTheWindow) {
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd);
  data.uID = 4;
  Shell_NotifyIconA(NIM_ADD, &data);
  SimulateTrayMouseForTesting(hwnd, 4, WM_RBUTTONDOWN);
  EXPECT_TRUE(SeenOf(WM_TRAYICON).empty()); // posted, not sent
  ProcessPendingMessages();
  EXPECT_EQ(SeenOf(WM_TRAYICON), (std::vector<TSeen>{{hwnd, WM_TRAYICON, 4, WM_RBUTTONDOWN}}));

  // No callback for an icon that was added without one, or does not exist.
  NOTIFYICONDATAA silent = Record(hwnd, "still", NIF_ICON | NIF_TIP);
  silent.uID = 6;
  Shell_NotifyIconA(NIM_ADD, &silent);
  SimulateTrayMouseForTesting(hwnd, 6, WM_RBUTTONDOWN);
  SimulateTrayMouseForTesting(hwnd, 9, WM_RBUTTONDOWN);
  ProcessPendingMessages();
  // The one message is still the callback of id 4, as Seen was not cleared.
  EXPECT_EQ(SeenOf(WM_TRAYICON).size(), 1u);
}

TEST_F(ShellTest, DuringACallbackTheCursorIsWhereTheTrayWasClicked) {
  std::vector<POINT> cursors;
  const HWND hwnd = MakeWindow(nullptr, [&](const TSeen& seen) -> LRESULT {
    POINT point{};
    GetCursorPos(&point);
    // Runs for every message, so the first entry belongs to the callback and the second to the
    // message it posts.
    cursors.push_back(point);
    // A message that this handler posts sees its own cursor, not the click's.
    if (seen.Msg == WM_TRAYICON) PostMessageA(seen.Window, WM_USER + 7, 0, 0);
    return 0;
  });
  NOTIFYICONDATAA data = Record(hwnd);
  Shell_NotifyIconA(NIM_ADD, &data);
  SetCursorPosForTesting(POINT{1, 2});
  SimulateTrayClickForTesting(hwnd, 1, WM_RBUTTONDOWN, POINT{-40, 750});
  ProcessPendingMessages();
  ASSERT_EQ(cursors.size(), 2u);
  EXPECT_EQ(cursors[0].x, -40);
  EXPECT_EQ(cursors[0].y, 750);
  // The posted message is handled after the callback has returned, when the cursor is back at 1,
  // 2.
  EXPECT_EQ(cursors[1].x, 1);
  POINT after{};
  GetCursorPos(&after);
  EXPECT_EQ(after.y, 2);
}

TEST_F(ShellTest, WithoutATrayNoIconWindowIsMadeButTheIconIsKept) {
  const HWND hwnd = MakeWindow();
  NOTIFYICONDATAA data = Record(hwnd);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  EXPECT_FALSE(TrayAvailable());
  EXPECT_EQ(ShellTrayIcon(hwnd, 1), nullptr);
  // A tray that turns up later shows the icon at its next change.
  ForceTrayAvailableForTesting(true);
  // The unchanged record is enough: the modify request itself makes the icon window that the add
  // could not.
  EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &data));
  EXPECT_NE(ShellTrayIcon(hwnd, 1), nullptr);
  EXPECT_TRUE(ShellIcons().at(0).ShownInTray);
}

TEST_F(ShellTest, TrayAvailabilityIsTheDesktopsUnlessForced) {
  // Offscreen, with no watcher on a bus and no X display: none.
  ForceTrayAvailableForTesting(std::nullopt);
  // With the override lifted by nullopt, the answer comes from the desktop itself.
  EXPECT_FALSE(TrayAvailable());
  ForceTrayAvailableForTesting(true);
  EXPECT_TRUE(TrayAvailable());
}

} // namespace
} // namespace win32::test
