// The tray icon component on the offscreen platform: the owner hook, the tip,
// the shell requests, the callback, the menu reference, the icon image, the
// stored layout and the ways it ends. What reaches the shell is read from
// its probe (ShellIcons, ShellRequestCounts); what reaches the owner window
// from a recording procedure installed in front of the form's own.

#include "components/OrbexShellTrayIcon.h"

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/controls/Control.h"
#include "platform/vcl/controls/Form.h"
#include "platform/vcl/controls/Graphics.h"
#include "platform/vcl/layout/LayoutReader.h"
#include "platform/vcl/runtime/Application.h"
#include "platform/win32/user/User.h"
#include "platform/win32/user/testing/Win32Testing.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using win32::HWND;
using win32::LPARAM;
using win32::LRESULT;
using win32::UINT;
using win32::WNDPROC;
using win32::WPARAM;

// A menu that records where it was asked to open instead of running a
// nested menu loop.
class TRecordingPopupMenu : public vcl::TPopupMenu {
public:
  using vcl::TPopupMenu::TPopupMenu;
  // The point is noted before the callback runs, so it is on record whatever the callback does,
  // including freeing the tray component.
  void Popup(int x, int y) override {
    Points.push_back({x, y});
    if (WhileOpen) WhileOpen();
  }
  std::vector<vcl::TPoint> Points;
  // Runs inside Popup, at the moment a real menu would be open; may be left empty.
  std::function<void()> WhileOpen;
};

// The component with its state in reach: whether its icon counts as shown,
// and the record it keeps for the shell between calls.
class TTestTrayIcon : public TOrbexShellTrayIcon {
public:
  using TOrbexShellTrayIcon::IconData;
  using TOrbexShellTrayIcon::IconShown;
  using TOrbexShellTrayIcon::TOrbexShellTrayIcon;
};

// One colour throughout, so a single sampled pixel tells which image is shown.
QImage FilledImage(QColor color) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

// Gives the image in the form a layout stores binary data: two upper-case hexadecimal digits for
// each byte, to be put between braces.
std::string HexOfPng(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toHex().toUpper().toStdString();
}

// A handle without an image gives an invalid colour, which equals none of the test colours, so the
// comparison fails instead of a pixel being read from a null image.
QColor ColorOfHandle(win32::HICON icon) {
  QImage image = win32::IconImage(icon);
  return image.isNull() ? QColor() : image.pixelColor(0, 0);
}

// The count is in pieces, not bytes: 61 times "ä" makes 122 bytes.
std::string Repeat(const std::string& piece, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += piece;
  return result;
}

// The result the recording procedure gives for the tray's callback message,
// so that a test sees it come back as the message's result.
constexpr LRESULT RecorderResult = 4711;

// The comparison lets a test check a whole sequence of messages at once, including that nothing
// else was in it.
struct TSeenMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  bool operator==(const TSeenMessage&) const = default;
};

class TrayIconTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The platform's windows, icons and counters outlive a single test, so they are cleared before
    // the application object exists.
    win32::ResetUserStateForTesting();
    FApplication = std::make_unique<vcl::TApplication>();
    // The component finds the title and icon through this global pointer, so it has to be the
    // object made here.
    ASSERT_EQ(vcl::Application, FApplication.get());
    FApplication->SetExceptionReporter(
        [this](const std::string&, const std::string& text) { Reports.push_back(text); });
    FApplication->SetTitle("Uhr");
    FApplication->Icon()->SetImage(FilledImage(Qt::green));
  }

  // The order matters. Freeing the application destroys its forms, whose windows may still send
  // messages through the recorders; these are unregistered after that, and the platform is reset
  // last.
  void TearDown() override {
    FApplication.reset();
    for (WNDPROC procedure : FRecorders) win32::UnregisterWindowProcedure(procedure);
    win32::ResetUserStateForTesting();
  }

  // The main form, made as the program makes it.
  vcl::TForm* CreateMainForm() {
    vcl::TForm* form = nullptr;
    FApplication->CreateForm(form);
    return form;
  }

  // Puts a recording procedure in front of hwnd's current one: it notes
  // every message, hands it on, and answers the tray's callback with
  // RecorderResult.
  void InstallRecorder(HWND hwnd) {
    // The recorder has to be registered before SetWindowLongA can return the procedure it
    // replaces. The shared cell lets the stored lambda see the value that is filled in afterwards.
    auto previous = std::make_shared<WNDPROC>(0);
    WNDPROC recorder = win32::RegisterWindowProcedure([this, previous](HWND h, UINT msg, WPARAM w, LPARAM l) {
      // Noted before it is handed on, so messages sent from within the earlier procedure appear
      // after the one that caused them.
      Seen.push_back({msg, w, l});
      LRESULT result = win32::CallWindowProcA(*previous, h, msg, w, l);
      // The earlier procedure still runs for the callback message; only its result is replaced.
      return msg == WM_TRAYICON ? RecorderResult : result;
    });
    FRecorders.push_back(recorder);
    *previous =
        static_cast<WNDPROC>(win32::SetWindowLongA(hwnd, win32::GWL_WNDPROC, static_cast<win32::LONG>(recorder)));
  }

  // The recorder also notes ordinary window traffic such as showing and hiding, which would make a
  // plain count of Seen unreliable.
  std::vector<TSeenMessage> SeenTrayMessages() const {
    std::vector<TSeenMessage> result;
    for (const TSeenMessage& seen : Seen)
      if (seen.Msg == WM_TRAYICON) result.push_back(seen);
    return result;
  }

  static WNDPROC CurrentProcedure(HWND hwnd) {
    return static_cast<WNDPROC>(win32::GetWindowLongA(hwnd, win32::GWL_WNDPROC));
  }

  std::unique_ptr<vcl::TApplication> FApplication;
  std::vector<WNDPROC> FRecorders;
  std::vector<TSeenMessage> Seen;
  std::vector<std::string> Reports;
};

// A main form with a recorder in front of its own procedure, the component
// hooked in front of that, and a recording menu, all owned by the form in
// the order of the program's layout.
class ShownTrayTest : public TrayIconTest {
protected:
  // The order builds the chain: the recorder goes in first, so the component hooks in front of it
  // and hands messages on to it. The menu is created after the component, which decides the order
  // in which the form destroys them. The counters are cleared last, so each test counts its own
  // requests alone.
  void SetUp() override {
    TrayIconTest::SetUp();
    Form = CreateMainForm();
    Window = Form->Handle();
    InstallRecorder(Window);
    // The procedure that must be current again once the component has gone.
    Recorder = CurrentProcedure(Window);
    Tray = new TTestTrayIcon(Form);
    Menu = new TRecordingPopupMenu(Form);
    Tray->SetPopupMenu(Menu);
    win32::ResetShellRequestCounts();
  }

  vcl::TForm* Form = nullptr;
  HWND Window = 0;
  WNDPROC Recorder = 0;
  TTestTrayIcon* Tray = nullptr;
  TRecordingPopupMenu* Menu = nullptr;
};

// ---- Construction and the owner hook ----

TEST_F(TrayIconTest, ConstructionTakesApplicationIconAndWholeTitle) {
  // Seventy two-byte characters, 140 bytes: beyond the sixty characters that SetTipText keeps and
  // beyond the 63 bytes of the record, so any cut made in the constructor would show.
  const std::string title = Repeat("Ä", 70);
  FApplication->SetTitle(title);
  vcl::TForm* form = CreateMainForm();
  auto* tray = new TTestTrayIcon(form);
  EXPECT_EQ(tray->TipText(), title);
  EXPECT_EQ(tray->Icon()->Image().pixelColor(0, 0), QColor(Qt::green));
  // The component holds an icon object of its own, so assigning to it leaves the application's
  // icon alone.
  EXPECT_NE(tray->Icon(), FApplication->Icon());
  EXPECT_FALSE(tray->IconShown());
  EXPECT_EQ(tray->PopupMenu(), nullptr);
}

TEST_F(TrayIconTest, RunTimeConstructionHooksTheOwnerFormAndDestructionPutsTheOldProcedureBack) {
  vcl::TForm* form = CreateMainForm();
  const HWND window = form->Handle();
  InstallRecorder(window);
  // Taken after the recorder went in, since this is what the component replaces and has to put
  // back.
  const WNDPROC before = CurrentProcedure(window);

  auto* tray = new TTestTrayIcon(form);
  auto* menu = new TRecordingPopupMenu(form);
  tray->SetPopupMenu(menu);
  const WNDPROC installed = CurrentProcedure(window);
  EXPECT_NE(installed, before);
  // In front of the form's procedure: the right click opens the menu and
  // still reaches the form, whose answer is the result.
  EXPECT_EQ(win32::SendMessageA(window, WM_TRAYICON, 1, win32::WM_RBUTTONDOWN), RecorderResult);
  EXPECT_EQ(menu->Points.size(), 1u);
  // Exactly once: the hook neither swallows the message nor hands it on twice.
  EXPECT_EQ(SeenTrayMessages().size(), 1u);

  delete tray;
  EXPECT_EQ(CurrentProcedure(window), before);
  // The released procedure reaches nothing any more.
  const int refused = win32::RefusedProcedureCallCount();
  // The platform refuses a released procedure, answers 0 and counts the attempt, which makes a
  // stale call visible without a crash.
  EXPECT_EQ(win32::CallWindowProcA(installed, window, WM_TRAYICON, 1, win32::WM_RBUTTONDOWN), 0);
  EXPECT_EQ(win32::RefusedProcedureCallCount(), refused + 1);
}

// A form made directly has no window until something asks for its handle; the component's
// constructor does, because there is no procedure to replace without one.
TEST_F(TrayIconTest, HookMakesTheWindowOfAFormThatHasNoneYet) {
  auto* form = new vcl::TForm(FApplication.get());
  auto* tray = new TTestTrayIcon(form);
  ASSERT_TRUE(form->HandleAllocated());
  auto* menu = new TRecordingPopupMenu(form);
  tray->SetPopupMenu(menu);
  win32::SendMessageA(form->Handle(), WM_TRAYICON, 1, win32::WM_RBUTTONDOWN);
  EXPECT_EQ(menu->Points.size(), 1u);
}

TEST_F(TrayIconTest, DesignModeInstallsNoHookAndItsDestructionRemovesNone) {
  vcl::TForm* form = CreateMainForm();
  const HWND window = form->Handle();
  // Has to be set before the component is constructed, because the constructor is where the hook
  // is installed.
  form->SetDesigning(true);
  const WNDPROC before = CurrentProcedure(window);

  auto* tray = new TTestTrayIcon(form);
  auto* menu = new TRecordingPopupMenu(form);
  tray->SetPopupMenu(menu);
  EXPECT_EQ(CurrentProcedure(window), before);
  win32::SendMessageA(window, WM_TRAYICON, 1, win32::WM_RBUTTONDOWN);
  EXPECT_TRUE(menu->Points.empty());

  // A procedure installed later by someone else stays where it is.
  InstallRecorder(window);
  const WNDPROC recorder = CurrentProcedure(window);
  // With no hook installed there is nothing to put back. Writing back a procedure here would throw
  // out the recorder that came later.
  delete tray;
  EXPECT_EQ(CurrentProcedure(window), recorder);
}

// ---- The tip ----

struct TTipCase {
  const char* Name;
  std::string Given;
  std::string Stored;   // TipText afterwards
  std::string InRecord; // what szTip holds
};

class TipTextTest : public TrayIconTest, public ::testing::WithParamInterface<TTipCase> {};

// Follows one text through its two cuts: SetTipText shortens it to sixty characters, and AddIcon
// fills the record from that. The shell must then hold the same bytes as the record.
TEST_P(TipTextTest, KeepsSixtyCharactersAndTheRecordAtMostSixtyThreeBytes) {
  const TTipCase& c = GetParam();
  vcl::TForm* form = CreateMainForm();
  auto* tray = new TTestTrayIcon(form);
  // AddIcon raises without a menu, so even a test about the tip needs one.
  tray->SetPopupMenu(new TRecordingPopupMenu(form));
  tray->SetTipText(c.Given);
  EXPECT_EQ(tray->TipText(), c.Stored);

  tray->AddIcon();
  const win32::NOTIFYICONDATAA& data = tray->IconData();
  // The length is bounded by the field, so a missing terminator shows up as a wrong text instead
  // of a read past the end.
  EXPECT_EQ(std::string(data.szTip, strnlen(data.szTip, sizeof(data.szTip))), c.InRecord);
  EXPECT_EQ(data.szTip[sizeof(data.szTip) - 1], '\0');
  ASSERT_EQ(win32::ShellIcons().size(), 1u);
  EXPECT_EQ(win32::ShellIcons()[0].Tip, c.InRecord);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TipTextTest,
    ::testing::Values(TTipCase{"Empty", "", "", ""},
                      TTipCase{"SixtyKeptWhole", Repeat("a", 60), Repeat("a", 60), Repeat("a", 60)},
                      TTipCase{"SixtyOneCutToSixty", Repeat("a", 59) + "bc", Repeat("a", 59) + "b",
                               Repeat("a", 59) + "b"},
                      // Characters, not bytes, count: 60 two-byte characters stay, and the
                      // record takes the 31 that fit into 63 bytes.
                      TTipCase{"SixtyOneUmlauts", Repeat("ä", 61), Repeat("ä", 60), Repeat("ä", 31)},
                      // Three-byte characters: 21 take 63 bytes exactly.
                      TTipCase{"ThreeByteCharacters", Repeat("€", 30), Repeat("€", 30), Repeat("€", 21)}),
    [](const ::testing::TestParamInfo<TTipCase>& info) { return std::string(info.param.Name); });

TEST_F(TrayIconTest, LongTitleFillsTheRecordUpToACharacterBoundary) {
  struct TTitleCase {
    std::string Title;
    std::string InRecord;
  };
  // The title is taken whole; the record takes the longest part that fits
  // into 63 bytes without splitting a character.
  const TTitleCase cases[] = {
      {Repeat("v", 100), Repeat("v", 63)},
      // The umlaut would end at byte 64 and stays out.
      {Repeat("t", 62) + "ä" + Repeat("u", 40), Repeat("t", 62)},
      {Repeat("t", 61) + "ä" + Repeat("u", 40), Repeat("t", 61) + "ä"},
  };
  vcl::TForm* form = CreateMainForm();
  auto* menu = new TRecordingPopupMenu(form);
  // The title is taken when a component is constructed, so each title needs a new component.
  for (const TTitleCase& c : cases) {
    SCOPED_TRACE(c.Title);
    FApplication->SetTitle(c.Title);
    auto* tray = new TTestTrayIcon(form);
    tray->SetPopupMenu(menu);
    tray->AddIcon();
    EXPECT_EQ(tray->TipText(), c.Title);
    EXPECT_EQ(std::string(tray->IconData().szTip), c.InRecord);
    ASSERT_EQ(win32::ShellIcons().size(), 1u);
    EXPECT_EQ(win32::ShellIcons()[0].Tip, c.InRecord);
    // The next component uses the same window and the same icon number, and the shell would refuse
    // its add while this icon is still there.
    delete tray;
  }
}

TEST_F(ShownTrayTest, TipWhileHiddenSendsNothingAndTheNextAddTakesIt) {
  Tray->SetTipText("Montag");
  // Two assignments in a row show that the last text wins and that none is queued for later.
  Tray->SetTipText("Dienstag");
  EXPECT_EQ(win32::ShellRequestCounts().Modify, 0);
  EXPECT_EQ(win32::ShellRequestCounts().Add, 0);
  EXPECT_TRUE(win32::ShellIcons().empty());

  Tray->AddIcon();
  ASSERT_EQ(win32::ShellIcons().size(), 1u);
  const win32::TShellIcon icon = win32::ShellIcons()[0];
  EXPECT_EQ(icon.Tip, "Dienstag");
  EXPECT_EQ(icon.hWnd, Window);
  EXPECT_EQ(icon.uID, 1u);
  EXPECT_EQ(icon.CallbackMessage, 1025u);
  // The shell gets the handle of the component's own icon; the check for zero below rules out that
  // both are merely empty.
  EXPECT_EQ(icon.Icon, Tray->Icon()->Handle());
  EXPECT_NE(icon.Icon, 0u);

  const win32::NOTIFYICONDATAA& data = Tray->IconData();
  // Six fields of four bytes and a tip of 64 bytes: 6 * 4 + 64 = 88.
  EXPECT_EQ(data.cbSize, 88u);
  // Message, icon and tip are all marked as valid: 1 + 2 + 4 = 7.
  EXPECT_EQ(data.uFlags, 7u);
  EXPECT_EQ(data.uID, 1u);
  // WM_TRAYICON, the first number after WM_USER: 1024 + 1.
  EXPECT_EQ(data.uCallbackMessage, 1025u);
  EXPECT_EQ(data.hWnd, Window);
}

// The component does not compare the new text with the old one, so an unchanged text costs a
// request as well. A caller that sets the tip on each tick sends one modify per tick while the
// icon is shown.
TEST_F(ShownTrayTest, EveryTipWhileShownIsOneModifyAlsoTheSameText) {
  Tray->AddIcon();
  win32::ResetShellRequestCounts();
  Tray->SetTipText("12:00:00");
  EXPECT_EQ(win32::ShellRequestCounts().Modify, 1);
  Tray->SetTipText("12:00:00");
  EXPECT_EQ(win32::ShellRequestCounts().Modify, 2);
  Tray->SetTipText("12:00:01");
  EXPECT_EQ(win32::ShellRequestCounts().Modify, 3);
  EXPECT_EQ(win32::ShellRequestCounts().Add, 0);
  ASSERT_EQ(win32::ShellIcons().size(), 1u);
  EXPECT_EQ(win32::ShellIcons()[0].Tip, "12:00:01");
}

TEST_F(ShownTrayTest, ShorterTipLeavesNothingOfTheLongerOneInTheRecord) {
  Tray->SetTipText(Repeat("z", 60));
  Tray->AddIcon();
  Tray->SetTipText("ab");
  const win32::NOTIFYICONDATAA& data = Tray->IconData();
  // Bytes 0 and 1 hold "ab". Checking all the rest, and not just the terminator at byte 2, proves
  // that the field is cleared before it is filled.
  for (std::size_t i = 2; i < sizeof(data.szTip); ++i) EXPECT_EQ(data.szTip[i], '\0') << "byte " << i;
}

// ---- Add, modify, delete ----

TEST_F(ShownTrayTest, AddTwiceIsOneAddAndModifyOrDeleteWithoutIconSendNothing) {
  // Before any add, both calls find no icon counted as shown and return without a request; the
  // same holds again after the delete further down.
  Tray->ModifyIcon();
  Tray->DeleteIcon();
  EXPECT_EQ(win32::ShellRequestCounts().Modify, 0);
  EXPECT_EQ(win32::ShellRequestCounts().Delete, 0);

  Tray->AddIcon();
  Tray->AddIcon();
  EXPECT_EQ(win32::ShellRequestCounts().Add, 1);
  EXPECT_TRUE(Tray->IconShown());

  Tray->DeleteIcon();
  Tray->DeleteIcon();
  EXPECT_EQ(win32::ShellRequestCounts().Delete, 1);
  EXPECT_FALSE(Tray->IconShown());
  EXPECT_TRUE(win32::ShellIcons().empty());
  Tray->ModifyIcon();
  EXPECT_EQ(win32::ShellRequestCounts().Modify, 0);
}

TEST_F(ShownTrayTest, AddWithoutMenuRaisesAndLeavesNoIconMinimizeLeavesTheFormHidden) {
  Tray->SetPopupMenu(nullptr);
  // Shown first, so that the hiding done by MinimizeToTray below can be observed.
  Form->Show();
  try {
    Tray->AddIcon();
    FAIL() << "AddIcon without a menu did not raise";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "No PopupMenu available!");
  }
  EXPECT_FALSE(Tray->IconShown());
  EXPECT_EQ(win32::ShellRequestCounts().Add, 0);

  // MinimizeToTray hides the form before it adds the icon. When the add raises, the form is not
  // shown again, so the caller is left with neither window nor icon.
  EXPECT_THROW(Tray->MinimizeToTray(), rtl::Exception);
  EXPECT_FALSE(Form->Visible());
  EXPECT_FALSE(Tray->IconShown());
  EXPECT_TRUE(win32::ShellIcons().empty());
  EXPECT_EQ(win32::ShellRequestCounts().Add, 0);
}

TEST_F(ShownTrayTest, RefusedAddStillCountsAsShownAndIsDeletedLater) {
  // Another icon with the same key makes the shell refuse the add.
  win32::NOTIFYICONDATAA other{};
  other.cbSize = sizeof(other);
  other.hWnd = Window;
  other.uID = 1;
  // Goes straight to the shell with the window and number that the component will use, so the
  // component knows nothing of this icon.
  ASSERT_TRUE(win32::Shell_NotifyIconA(win32::NIM_ADD, &other));
  win32::ResetShellRequestCounts();

  Tray->AddIcon();
  // The component does not take the shell's refusal into account: its icon counts as shown after
  // the request. That is why the later DeleteIcon still sends its request instead of returning
  // early.
  EXPECT_TRUE(Tray->IconShown());
  Tray->DeleteIcon();
  EXPECT_EQ(win32::ShellRequestCounts().Delete, 1);
  EXPECT_FALSE(Tray->IconShown());
}

TEST_F(ShownTrayTest, MinimizeHidesTheMainFormAndAddsRestoreShowsItAndDeletes) {
  Form->Show();
  Tray->SetTipText("Mo 1.1.2024 12:00:00");
  Tray->MinimizeToTray();
  EXPECT_FALSE(Form->Visible());
  ASSERT_EQ(win32::ShellIcons().size(), 1u);
  EXPECT_EQ(win32::ShellIcons()[0].Tip, "Mo 1.1.2024 12:00:00");

  // The counts below cover the whole round trip: one add from minimising and one delete from
  // restoring, with no modify needed for the tip that was set before.
  Tray->RestoreFromTray();
  EXPECT_TRUE(Form->Visible());
  EXPECT_TRUE(win32::ShellIcons().empty());
  EXPECT_EQ(win32::ShellRequestCounts().Add, 1);
  EXPECT_EQ(win32::ShellRequestCounts().Delete, 1);
}

TEST_F(TrayIconTest, MinimizeAndRestoreBeforeAMainFormOnlyAddAndDeleteTheIcon) {
  auto* form = new vcl::TForm(FApplication.get()); // not made by CreateForm: no main form
  ASSERT_EQ(FApplication->MainForm(), nullptr);
  form->Show();
  auto* tray = new TTestTrayIcon(form);
  tray->SetPopupMenu(new TRecordingPopupMenu(form));

  tray->MinimizeToTray();
  // Without a main form there is nothing to hide, and the owner is not taken in its place.
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(win32::ShellIcons().size(), 1u);
  tray->RestoreFromTray();
  EXPECT_TRUE(win32::ShellIcons().empty());
}

TEST_F(TrayIconTest, MinimizeActsOnTheMainFormWhateverTheOwner) {
  vcl::TForm* mainForm = CreateMainForm();
  mainForm->Show();
  auto* other = new vcl::TForm(FApplication.get());
  other->Show();
  auto* tray = new TTestTrayIcon(other);
  tray->SetPopupMenu(new TRecordingPopupMenu(other));

  tray->MinimizeToTray();
  EXPECT_FALSE(mainForm->Visible());
  EXPECT_TRUE(other->Visible());
  ASSERT_EQ(win32::ShellIcons().size(), 1u);
  // Two different windows are involved: the main form is the one hidden, while the icon and its
  // callback belong to the owner's window.
  EXPECT_EQ(win32::ShellIcons()[0].hWnd, other->Handle());
}

// ---- The callback ----

TEST_F(ShownTrayTest, RightPressOpensTheMenuAtTheCursorAndIsPassedOn) {
  win32::SetCursorPosForTesting(win32::POINT{321, 654});
  Tray->AddIcon();
  // Drops what the set-up and the add may have sent, so the recorded messages belong to the press
  // alone.
  Seen.clear();
  EXPECT_EQ(win32::SendMessageA(Window, WM_TRAYICON, 1, win32::WM_RBUTTONDOWN), RecorderResult);
  // The position comes from the cursor, since the message sent here carries none.
  EXPECT_EQ(Menu->Points, (std::vector<vcl::TPoint>{{321, 654}}));
  EXPECT_EQ(SeenTrayMessages(), (std::vector<TSeenMessage>{{WM_TRAYICON, 1, win32::WM_RBUTTONDOWN}}));

  // wParam is not looked at.
  EXPECT_EQ(win32::SendMessageA(Window, WM_TRAYICON, 7, win32::WM_RBUTTONDOWN), RecorderResult);
  EXPECT_EQ(Menu->Points.size(), 2u);
}

TEST_F(ShownTrayTest, OtherMouseMessagesOpenNothingAndArePassedOn) {
  Tray->AddIcon();
  // The release of the right button is among them: the menu belongs to the press, and reacting to
  // both would open it twice for one click.
  for (UINT mouse : {win32::WM_LBUTTONDOWN, win32::WM_LBUTTONDBLCLK, win32::WM_RBUTTONUP, win32::WM_MOUSEMOVE}) {
    SCOPED_TRACE(mouse);
    Seen.clear();
    EXPECT_EQ(win32::SendMessageA(Window, WM_TRAYICON, 1, static_cast<LPARAM>(mouse)), RecorderResult);
    EXPECT_EQ(SeenTrayMessages(), (std::vector<TSeenMessage>{{WM_TRAYICON, 1, static_cast<LPARAM>(mouse)}}));
  }
  // WM_RBUTTONDOWN under another message number is no tray press either.
  Seen.clear();
  // The next number after the tray's message, with the same lParam: the message number has to
  // match as well as the mouse event.
  win32::SendMessageA(Window, win32::WM_USER + 2, 1, win32::WM_RBUTTONDOWN);
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0], (TSeenMessage{win32::WM_USER + 2, 1, win32::WM_RBUTTONDOWN}));
  EXPECT_TRUE(Menu->Points.empty());
}

TEST_F(ShownTrayTest, ShellCallbackArrivesThroughTheQueue) {
  win32::SetCursorPosForTesting(win32::POINT{10, 20});
  Tray->AddIcon();
  win32::SimulateTrayMouseForTesting(Window, 1, win32::WM_RBUTTONDOWN);
  // The simulated click is posted, not sent, so nothing happens until the queue is processed.
  EXPECT_TRUE(Menu->Points.empty());
  FApplication->ProcessMessages();
  EXPECT_EQ(Menu->Points, (std::vector<vcl::TPoint>{{10, 20}}));
}

TEST_F(ShownTrayTest, RightPressAfterTheMenuHasGoneOpensNothingAndIsPassedOn) {
  Tray->AddIcon();
  delete Menu;
  Menu = nullptr;
  // The menu's destruction has cleared the reference, so the press below finds no menu and skips
  // the opening but not the handing on.
  EXPECT_EQ(Tray->PopupMenu(), nullptr);
  Seen.clear();
  EXPECT_EQ(win32::SendMessageA(Window, WM_TRAYICON, 1, win32::WM_RBUTTONDOWN), RecorderResult);
  EXPECT_EQ(SeenTrayMessages().size(), 1u);
  EXPECT_TRUE(Tray->IconShown());
}

TEST_F(ShownTrayTest, ComponentFreedFromItsOwnMenuStillPassesTheMessageOn) {
  // A menu item's handler may free the component while the menu is open;
  // the press still reaches the form's procedure and nothing touches the
  // freed component (the sanitizer build watches).
  Tray->AddIcon();
  // Popup runs this inside the hook's own handling of the press. When it returns, the component is
  // gone, so what the hook needs to pass the message on must not be read from the component any
  // more.
  Menu->WhileOpen = [this] {
    delete Tray;
    Tray = nullptr;
  };
  Seen.clear();
  EXPECT_EQ(win32::SendMessageA(Window, WM_TRAYICON, 1, win32::WM_RBUTTONDOWN), RecorderResult);
  EXPECT_EQ(SeenTrayMessages().size(), 1u);
  // The destructor has put the old procedure back in the middle of the message, and it stays in
  // place after the hook's call has ended.
  EXPECT_EQ(CurrentProcedure(Window), Recorder);
  EXPECT_TRUE(win32::ShellIcons().empty());
}

// ---- The menu reference ----

TEST_F(ShownTrayTest, MenuDestroyedUnderTheSameOwnerIsForgottenAndTheNextAddRaises) {
  // Form owns both the menu and the component. The component must drop its reference when the menu
  // goes, and then behaves as if no menu had ever been set.
  delete Menu;
  Menu = nullptr;
  EXPECT_EQ(Tray->PopupMenu(), nullptr);
  EXPECT_THROW(Tray->AddIcon(), rtl::Exception);
  EXPECT_EQ(win32::ShellRequestCounts().Add, 0);
}

TEST_F(ShownTrayTest, MenuWithAnotherOwnerOrNoneIsForgottenToo) {
  auto* otherOwners = new vcl::TComponent(nullptr);
  // With a foreign owner or none, no notice can come through the component's own owner; the menu
  // itself has to tell the component. The cast gives both list entries one type, which a bare
  // nullptr would not have.
  for (vcl::TComponent* owner : {otherOwners, static_cast<vcl::TComponent*>(nullptr)}) {
    auto* menu = new TRecordingPopupMenu(owner);
    Tray->SetPopupMenu(menu);
    ASSERT_EQ(Tray->PopupMenu(), menu);
    delete menu;
    EXPECT_EQ(Tray->PopupMenu(), nullptr);
  }
  delete otherOwners;
}

TEST_F(ShownTrayTest, MenuTakenOutOfTheOwnerIsForgotten) {
  // Removal alone counts as leaving, although the menu is still alive. From here on the form no
  // longer frees it, so the test does.
  Form->RemoveComponent(Menu);
  EXPECT_EQ(Tray->PopupMenu(), nullptr);
  delete Menu;
  Menu = nullptr;
}

TEST_F(ShownTrayTest, ReplacedMenuNoLongerConcernsTheComponent) {
  auto* first = new TRecordingPopupMenu(nullptr);
  Tray->SetPopupMenu(first);
  // Replacing the menu must also end the interest in the first one. Otherwise the deletion of the
  // first would clear the reference to the second.
  Tray->SetPopupMenu(Menu);
  delete first;
  EXPECT_EQ(Tray->PopupMenu(), Menu);
}

TEST_F(ShownTrayTest, ComponentDestroyedBeforeItsMenuLeavesTheMenuAlone) {
  auto* menu = new TRecordingPopupMenu(nullptr);
  Tray->SetPopupMenu(menu);
  delete Tray;
  Tray = nullptr;
  delete menu; // would touch the freed component if the notice were still registered
}

// ---- The icon image ----

TEST_F(ShownTrayTest, IconAssignedWhileShownKeepsTheOldImageUntilTheNextModify) {
  vcl::TIcon red;
  red.SetImage(FilledImage(Qt::red));
  Tray->SetIcon(&red);
  Tray->AddIcon();
  ASSERT_EQ(win32::ShellIcons().size(), 1u);
  // Kept to tell two things apart below: whether the shell still uses the old handle, and whether
  // that handle still carries the old image.
  const win32::HICON shownHandle = win32::ShellIcons()[0].Icon;
  EXPECT_EQ(ColorOfHandle(shownHandle), QColor(Qt::red));

  vcl::TIcon blue;
  blue.SetImage(FilledImage(Qt::blue));
  Tray->SetIcon(&blue);
  EXPECT_EQ(Tray->Icon()->Image().pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_EQ(win32::ShellRequestCounts().Modify, 0);
  // Assigning an icon sends no request, unlike assigning a tip, so the shell goes on with the
  // handle it was given by the add.
  EXPECT_EQ(win32::ShellIcons()[0].Icon, shownHandle);

  Tray->ModifyIcon();
  EXPECT_NE(win32::ShellIcons()[0].Icon, shownHandle);
  EXPECT_EQ(ColorOfHandle(win32::ShellIcons()[0].Icon), QColor(Qt::blue));
}

TEST_F(ShownTrayTest, TrayShowsTheOldImageUntilTheNextTipAssignment) {
  // With a tray present there is a widget to grab, so the test sees the drawn image and not just
  // the handle in the shell's record.
  win32::ForceTrayAvailableForTesting(true);
  const auto trayColor = [this] {
    // No widget gives an invalid colour, so a missing tray icon fails the comparison.
    QWidget* shown = win32::ShellTrayIcon(Window, 1);
    return shown == nullptr ? QColor() : shown->grab().toImage().pixelColor(8, 8);
  };
  vcl::TIcon red;
  red.SetImage(FilledImage(Qt::red));
  Tray->SetIcon(&red);
  Tray->AddIcon();
  EXPECT_EQ(trayColor(), QColor(Qt::red));

  vcl::TIcon blue;
  blue.SetImage(FilledImage(Qt::blue));
  Tray->SetIcon(&blue);
  EXPECT_EQ(trayColor(), QColor(Qt::red));
  // The modify sent for the tip carries the current icon as well, so a new image needs no call of
  // its own if a tip follows.
  Tray->SetTipText("blau"); // as the next clock tick does
  EXPECT_EQ(trayColor(), QColor(Qt::blue));
}

// ---- Owners that are no form, and none ----

TEST_F(TrayIconTest, WindowedOwnerThatIsNoFormIsHookedButRefusedByTheShellCalls) {
  // A windowed control has a handle, which is enough for the hook. The shell calls need the owner
  // to be a form and raise on the cast.
  auto* control = new vcl::TWinControl(FApplication.get());
  const HWND window = control->Handle();
  InstallRecorder(window);
  const WNDPROC recorder = CurrentProcedure(window);
  auto* tray = new TTestTrayIcon(control);
  auto* menu = new TRecordingPopupMenu(control);
  tray->SetPopupMenu(menu);
  EXPECT_NE(CurrentProcedure(window), recorder);

  EXPECT_THROW(tray->AddIcon(), rtl::EInvalidCast);
  EXPECT_FALSE(tray->IconShown());
  EXPECT_EQ(win32::ShellRequestCounts().Add, 0);

  Seen.clear();
  // The failed add leaves the hook in place: messages still pass through it, and a right press
  // still opens the menu.
  EXPECT_EQ(win32::SendMessageA(window, WM_TRAYICON, 1, win32::WM_LBUTTONDOWN), RecorderResult);
  EXPECT_EQ(SeenTrayMessages().size(), 1u);
  EXPECT_TRUE(menu->Points.empty());
  EXPECT_EQ(win32::SendMessageA(window, WM_TRAYICON, 1, win32::WM_RBUTTONDOWN), RecorderResult);
  EXPECT_EQ(menu->Points.size(), 1u);
  // The control owns the component and the menu, so both go with it.
  delete control;
}

TEST_F(TrayIconTest, ComponentWithoutOwnerHooksNothingAndRefusesToAdd) {
  auto* tray = new TTestTrayIcon(nullptr);
  // Owned by the component itself, so the menu is freed with it. With a menu set, the missing
  // owner is the one reason left for AddIcon to raise.
  tray->SetPopupMenu(new TRecordingPopupMenu(tray));
  try {
    tray->AddIcon();
    FAIL() << "AddIcon without an owner did not raise";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "No owner form available!");
  }
  EXPECT_FALSE(tray->IconShown());
  tray->ModifyIcon();
  tray->DeleteIcon();
  // Counts are not negative, so a sum of 0 means that each of the three is 0.
  EXPECT_EQ(win32::ShellRequestCounts().Add + win32::ShellRequestCounts().Modify + win32::ShellRequestCounts().Delete,
            0);
  delete tray;
}

TEST_F(ShownTrayTest, ComponentTakenFromItsOwnerKeepsServingItsShownIcon) {
  Tray->SetTipText("vorher");
  Tray->AddIcon();
  // The form neither owns nor frees the component from here on. The icon's requests still go out
  // for the same window, so they do not depend on the owner link once the icon is shown.
  Form->RemoveComponent(Tray);
  Tray->SetTipText("nachher");
  ASSERT_EQ(win32::ShellIcons().size(), 1u);
  EXPECT_EQ(win32::ShellIcons()[0].Tip, "nachher");
  EXPECT_EQ(win32::ShellIcons()[0].hWnd, Window);

  // The window's messages do not reach the component once it is gone.
  const WNDPROC installed = CurrentProcedure(Window);
  // Freed by hand, since the form no longer does it. The destructor still deletes the icon and
  // releases the procedure.
  delete Tray;
  Tray = nullptr;
  EXPECT_TRUE(win32::ShellIcons().empty());
  const int refused = win32::RefusedProcedureCallCount();
  win32::CallWindowProcA(installed, Window, WM_TRAYICON, 1, win32::WM_RBUTTONDOWN);
  EXPECT_EQ(win32::RefusedProcedureCallCount(), refused + 1);
  EXPECT_TRUE(Menu->Points.empty());
}

// ---- The end ----

TEST_F(ShownTrayTest, DestructionWithTheOwnerAliveRemovesIconAndHook) {
  Tray->AddIcon();
  delete Tray;
  Tray = nullptr;
  EXPECT_TRUE(win32::ShellIcons().empty());
  EXPECT_EQ(win32::ShellRequestCounts().Delete, 1);
  EXPECT_EQ(CurrentProcedure(Window), Recorder);
  // The press now goes straight to the recorder: the same answer as with the hook, but no menu
  // opens.
  EXPECT_EQ(win32::SendMessageA(Window, WM_TRAYICON, 1, win32::WM_RBUTTONDOWN), RecorderResult);
  EXPECT_TRUE(Menu->Points.empty());
}

TEST_F(ShownTrayTest, DestructionProcessesPendingMessagesAfterIconAndHookHaveGone) {
  Tray->AddIcon();
  struct TObserved {
    std::size_t Icons;
    WNDPROC Procedure;
  };
  std::vector<TObserved> observed;
  // A second window whose procedure looks at the state from inside the message processing. After
  // the deletion it would be too late to tell in which order things happened.
  const HWND helper = win32::CreateWindowRecord(
      "THelper", "", win32::RegisterWindowProcedure([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == win32::WM_USER + 9) observed.push_back({win32::ShellIcons().size(), CurrentProcedure(Window)});
        return 0;
      }));
  // Left waiting in the queue. The test never processes messages itself, so the helper sees this
  // one only if the component's destructor does.
  ASSERT_TRUE(win32::PostMessageA(helper, win32::WM_USER + 9, 0, 0));
  delete Tray;
  Tray = nullptr;
  ASSERT_EQ(observed.size(), 1u);
  // No icon and the old procedure: a message handled during the destruction can no longer reach
  // the half-destroyed component through either of them.
  EXPECT_EQ(observed[0].Icons, 0u);
  EXPECT_EQ(observed[0].Procedure, Recorder);
}

TEST_F(ShownTrayTest, DestroyingTheOwnerFormWhileShownRemovesTheIconAndTouchesNothingStale) {
  Tray->AddIcon();
  // Kept so that the test can call the component's procedure after everything has gone and see it
  // refused.
  const WNDPROC installed = CurrentProcedure(Window);
  // A callback that waits in the queue for the window being destroyed.
  win32::SimulateTrayMouseForTesting(Window, 1, win32::WM_RBUTTONDOWN);
  win32::ResetShellRequestCounts();
  // The baseline for two checks: unchanged after the destruction, so the waiting callback did not
  // run into a released procedure, and one higher after the deliberate call.
  const int refused = win32::RefusedProcedureCallCount();

  // The form destroys its window, then the menu (created last) without
  // notice, then the component, whose menu reference is stale by then.
  delete Form;
  Form = nullptr;
  // The form has freed the component and the menu, so these pointers are cleared, not deleted.
  Tray = nullptr;
  Menu = nullptr;

  EXPECT_FALSE(win32::IsWindow(Window));
  EXPECT_TRUE(win32::ShellIcons().empty());
  // One delete, although the window was already destroyed when the component's turn came.
  EXPECT_EQ(win32::ShellRequestCounts().Delete, 1);
  EXPECT_EQ(win32::RefusedProcedureCallCount(), refused);
  // The procedure made for the component is released with it.
  win32::CallWindowProcA(installed, Window, WM_TRAYICON, 1, win32::WM_RBUTTONDOWN);
  EXPECT_EQ(win32::RefusedProcedureCallCount(), refused + 1);
  EXPECT_TRUE(Reports.empty());
}

// ---- The stored layout ----

class TrayLayoutTest : public TrayIconTest {
protected:
  void SetUp() override {
    TrayIconTest::SetUp();
    // The layout reader creates components by class name, so the class has to be registered before
    // any layout is read.
    RegisterTrayIconComponents();
  }

  // A form read from layout, as the program reads its main window.
  vcl::TForm* ReadForm(const std::string& trayProperties) {
    auto* form = new vcl::TForm(FApplication.get());
    try {
      form->CreateFromLayout(
          "object Form1: TForm\n"
          "  object OrbexShellTrayIcon: TOrbexShellTrayIcon\n" +
          trayProperties +
          "  end\n"
          "  object PopupMenuShellTray: TPopupMenu\n"
          "  end\n"
          "  object Other: TTimer\n"
          "  end\n"
          "end\n");
    } catch (...) {
      // Removes the partly read form before the error goes on to the test, so no component or hook
      // of it remains.
      delete form;
      throw;
    }
    return form;
  }

  static TOrbexShellTrayIcon* TrayOf(vcl::TForm* form) {
    // Gives null for a missing component as well as for one of another class, so a single check
    // covers both.
    return dynamic_cast<TOrbexShellTrayIcon*>(form->FindComponent("OrbexShellTrayIcon"));
  }
};

TEST_F(TrayLayoutTest, PropertiesAreReadIntoTheComponent) {
  ASSERT_TRUE(vcl::IsComponentClassRegistered("TOrbexShellTrayIcon"));
  vcl::TForm* form = ReadForm("    Icon.Data = {" + HexOfPng(FilledImage(Qt::red)) +
                              "}\n"
                              "    TipText = '" +
                              Repeat("a", 59) +
                              "bc'\n"
                              "    PopupMenu = PopupMenuShellTray\n"
                              "    Tag = 3\n");
  TOrbexShellTrayIcon* tray = TrayOf(form);
  ASSERT_NE(tray, nullptr);
  // The layout names the menu before the menu's own object appears, so the reference has to be
  // resolved after the later objects have been read.
  EXPECT_EQ(tray->PopupMenu(), form->FindComponent("PopupMenuShellTray"));
  // The text from the layout is cut like one set by a call: 59 times "a" and "bc" are 61
  // characters, and the "c" goes.
  EXPECT_EQ(tray->TipText(), Repeat("a", 59) + "b");
  EXPECT_EQ(tray->Icon()->Image().pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(tray->Tag(), 3);
  // The layout's component is hooked on the form's window, made while reading.
  EXPECT_NE(CurrentProcedure(form->Handle()), 0u);

  tray->AddIcon();
  ASSERT_EQ(win32::ShellIcons().size(), 1u);
  EXPECT_EQ(win32::ShellIcons()[0].hWnd, form->Handle());
  // Deleted with the icon still shown, to check that a component created by the reader cleans up
  // as one made in code does.
  delete form;
  EXPECT_TRUE(win32::ShellIcons().empty());
}

TEST_F(TrayLayoutTest, WithoutStoredPropertiesTheApplicationsIconAndTitleStay) {
  FApplication->SetTitle("Uhr");
  vcl::TForm* form = ReadForm("");
  TOrbexShellTrayIcon* tray = TrayOf(form);
  ASSERT_NE(tray, nullptr);
  // What the constructor took from the application stays, because the reader touches only the
  // properties that the layout stores.
  EXPECT_EQ(tray->TipText(), "Uhr");
  EXPECT_EQ(tray->Icon()->Image().pixelColor(0, 0), QColor(Qt::green));
  EXPECT_EQ(tray->PopupMenu(), nullptr);
  delete form;
}

TEST_F(TrayLayoutTest, BadValuesAreRefusedWithTheLine) {
  // In turn: a component of the wrong class, an unknown name, a number where a text belongs, an
  // unknown part of the icon, bytes that are no image, and an unknown property.
  for (const char* line : {"    PopupMenu = Other\n", "    PopupMenu = Missing\n", "    TipText = 12\n",
                           "    Icon.Size = 3\n", "    Icon.Data = {00FF}\n", "    Colour = 3\n"}) {
    SCOPED_TRACE(line);
    try {
      ReadForm(line);
      // Records the failure without leaving the test, so the remaining values are still tried.
      ADD_FAILURE() << "the layout was accepted";
    } catch (const vcl::EReadError& e) {
      // The form's line is 1, the component's is 2 and the bad value is on 3. This holds for the
      // two menu references as well, even though they are resolved later.
      EXPECT_EQ(e.Line(), 3);
    }
  }
}

} // namespace
