// Forms: the stored size and frame, first placement, the outer frame,
// close requests through the window procedure, focus, minimising, the order
// of destruction.

#include "VclFixture.h"

#include "platform/vcl/controls/Form.h"
#include "platform/vcl/controls/Screen.h"
#include "platform/vcl/layout/LayoutReader.h"
#include "platform/win32/user/testing/Win32Testing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace vcl::test {
namespace {

// Checks a form against the window behind it: what the layout text stores, where the first showing
// places the frame, and how requests to close, minimise or end the session reach the form's own
// handlers. The fixture creates the probe form without showing it, so a test can set up the
// screen, a handle or watching objects first. Requests enter as method calls, win32 messages or Qt
// widget calls, and the probe's Events list and AllowClose flag record and steer the answer. Tests
// that need a window handle before showing ask for it explicitly.
class FormTest : public VclTest {
protected:
  FormTest() { App->CreateForm(Form); }

  // Has to run before the first Show, which is when the form is placed. For 1600 by 700 the
  // primary display spans 0 to 800 and the virtual screen -100 to 1500.
  void SetVirtualScreen(int width, int height) {
    // The primary display is part of it; the origin of the virtual screen
    // lies left of it and must not matter.
    win32::SetScreenLayoutForTesting(
        win32::TScreenLayout{win32::RECT{0, 0, width / 2, height}, win32::RECT{-100, 0, width - 100, height}});
  }

  TfrmProbe* Form = nullptr;
};

TEST_F(FormTest, TheLayoutGivesAFixedClientAreaOf217By330AtNinetySixPixelsPerInch) {
  // The pixel counts below are the layout's own, unscaled, so the test stops here at any other
  // resolution.
  ASSERT_EQ(Screen->PixelsPerInch(), 96);
  EXPECT_EQ(Form->ClientWidth(), 217);
  EXPECT_EQ(Form->ClientHeight(), 330);
  QWidget* window = Form->Widget();
  EXPECT_EQ(window->size(), QSize(217, 330));
  // Equal minimum and maximum sizes are what make the client area fixed.
  EXPECT_EQ(window->minimumSize(), QSize(217, 330));
  EXPECT_EQ(window->maximumSize(), QSize(217, 330));
  Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(window->windowTitle(), "Uhr");
  EXPECT_EQ(Form->Left(), 393);
  EXPECT_EQ(Form->Top(), 144);
  EXPECT_EQ(Form->Font()->Height(), -11);
  EXPECT_EQ(Form->Color(), clBtnFace);
}

TEST_F(FormTest, APlaceOrSizeNoScreenCanHoldIsRefusedWithItsLine) {
  struct TCase {
    const char* Line;
    const char* Message;
  };
  // The values sit just past an edge or far beyond it: -32768 and 8193 are refused, while -32767
  // and 8192 are accepted further down.
  const TCase cases[] = {
      {"Left = 2147483647", "Zeile 2: ungültiger Wert für Left"},
      {"Top = -32768", "Zeile 2: ungültiger Wert für Top"},
      {"Width = -2147483648", "Zeile 2: ungültiger Wert für Width"},
      {"Height = -1", "Zeile 2: ungültiger Wert für Height"},
      {"ClientWidth = 2147483647", "Zeile 2: ungültiger Wert für ClientWidth"},
      {"ClientHeight = 8193", "Zeile 2: ungültiger Wert für ClientHeight"},
      {"PixelsPerInch = 1", "Zeile 2: ungültiger Wert für PixelsPerInch"},
      {"PixelsPerInch = 1201", "Zeile 2: ungültiger Wert für PixelsPerInch"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    // A new form for every case, so that nothing a refused layout left behind can affect the next.
    TForm form(nullptr);
    try {
      // The tested property stands on the second line of this text, hence "Zeile 2" in every
      // message.
      form.CreateFromLayout(std::string("object Probe: TForm\n  ") + c.Line + "\nend\n");
      ADD_FAILURE() << "accepted";
    } catch (const EReadError& error) {
      EXPECT_EQ(error.Message(), c.Message);
    }
  }
  // The edges of the range are places and sizes like any other.
  TForm form(nullptr);
  form.CreateFromLayout("object Probe: TForm\n  Left = -32767\n  ClientWidth = 8192\nend\n");
  EXPECT_EQ(form.ClientWidth(), 8192);
  // Scaling never takes the client area beyond what a screen can hold.
  form.SetClientWidth(4000);
  // 4000 times 4 would be 16000, so the result is cut to MaxExtent.
  form.ChangeScale(4, 1);
  EXPECT_EQ(form.ClientWidth(), MaxExtent);
}

TEST_F(FormTest, TheFirstShowingCentresTheFormOnTheVirtualScreenOnce) {
  SetVirtualScreen(1600, 700);
  Form->Show();
  // The outer width is centred, not the client width. With a frame that adds nothing this is (1600
  // - 217) / 2 = 691; the virtual screen's origin of -100 is not added.
  EXPECT_EQ(Form->Left(), (1600 - Form->Width()) / 2);
  EXPECT_EQ(Form->Top(), (700 - Form->Height()) / 2);
  EXPECT_GE(Form->Width(), 217);
  // A position set after the first showing survives hiding and showing again, because centring
  // happens only once.
  Form->SetLeft(10);
  Form->Hide();
  Form->Show();
  EXPECT_EQ(Form->Left(), 10);
}

// Plain centring would give a negative place: for the bare client area (200 - 217) / 2 = -8 and
// (150 - 330) / 2 = -90. Both are raised to 0.
TEST_F(FormTest, AVirtualScreenSmallerThanTheFormPlacesItAtZeroNeverBelow) {
  SetVirtualScreen(200, 150);
  Form->Show();
  EXPECT_EQ(Form->Left(), 0);
  EXPECT_EQ(Form->Top(), 0);
}

TEST_F(FormTest, LeftTopAndWidthAreTheOuterFrameAndMoveTheWindowAtOnce) {
  Form->Show();
  Form->SetLeft(0);
  EXPECT_EQ(Form->Left(), 0);
  // Read without running the event loop in between, so the setter itself must have moved the
  // window.
  EXPECT_EQ(Form->Widget()->frameGeometry().left(), 0);
  Form->SetTop(0);
  EXPECT_EQ(Form->Top(), 0);
  EXPECT_EQ(Form->Widget()->frameGeometry().top(), 0);
  EXPECT_EQ(Form->Width(), Form->Widget()->frameGeometry().width());
  EXPECT_EQ(Form->Height(), Form->Widget()->frameGeometry().height());
  Form->SetLeft(300);
  EXPECT_EQ(Form->Left(), 300);
  EXPECT_EQ(Form->ClientWidth(), 217);
}

// Three routes lead to the same question: the form's Close, a WM_CLOSE message and Qt's own close.
// The exact list of events also catches a route that asks twice or not at all.
TEST_F(FormTest, CloseRequestsGoThroughTheCloseQuery) {
  Form->Show();
  Form->AllowClose = false;
  Form->Close();
  win32::SendMessageA(Form->Handle(), win32::WM_CLOSE, 0, 0);
  Form->Widget()->close();
  App->ProcessMessages();
  EXPECT_EQ(Form->Events, (std::vector<std::string>{"FormCreate", "CloseQuery", "CloseQuery", "CloseQuery"}));
  EXPECT_TRUE(Form->Widget()->isVisible());
  EXPECT_FALSE(App->Terminated());

  Form->AllowClose = true;
  Form->Widget()->close();
  App->ProcessMessages();
  // Once the query agrees, closing the main form ends the application.
  EXPECT_TRUE(App->Terminated());
}

TEST_F(FormTest, TheEndOfTheSessionIsAnsweredByTheCloseQuery) {
  // Makes the window without showing it, since the message needs a handle to go to.
  Form->HandleNeeded();
  Form->AllowClose = false;
  // 0 refuses the end of the session and 1 agrees to it; QueryEndSession must come to the same
  // answer as the direct message.
  EXPECT_EQ(win32::SendMessageA(Form->Handle(), win32::WM_QUERYENDSESSION, 0, 0), 0);
  EXPECT_FALSE(win32::QueryEndSession());
  Form->AllowClose = true;
  EXPECT_EQ(win32::SendMessageA(Form->Handle(), win32::WM_QUERYENDSESSION, 0, 0), 1);
  // The form need not be shown.
  EXPECT_FALSE(Form->Visible());
  EXPECT_TRUE(win32::QueryEndSession());
}

TEST_F(FormTest, TheWindowHandleIsMadeOnDemandAndASubclassSeesTheFormsMessages) {
  EXPECT_FALSE(Form->HandleAllocated());
  win32::HWND handle = Form->Handle();
  EXPECT_TRUE(Form->HandleAllocated());
  EXPECT_EQ(win32::WindowWidget(handle), Form->Widget());
  EXPECT_EQ(win32::WindowClassName(handle), "TfrmProbe");

  std::vector<win32::UINT> seen;
  win32::WNDPROC previous = 0;
  // The hook captures previous by reference and reads it only when a message arrives, so it can be
  // registered before the old procedure is known.
  win32::WNDPROC hook = win32::RegisterWindowProcedure(
      [&](win32::HWND hwnd, win32::UINT msg, win32::WPARAM wParam, win32::LPARAM lParam) -> win32::LRESULT {
        seen.push_back(msg);
        return win32::CallWindowProcA(previous, hwnd, msg, wParam, lParam);
      });
  previous =
      static_cast<win32::WNDPROC>(win32::SetWindowLongA(handle, win32::GWL_WNDPROC, static_cast<win32::LONG>(hook)));
  Form->Show();
  Form->AllowClose = false;
  Form->Widget()->close();
  App->ProcessMessages();
  // Showing the form sent nothing through the chain; only Qt's close did, turned into WM_CLOSE.
  EXPECT_EQ(seen, (std::vector<win32::UINT>{win32::WM_CLOSE}));
  EXPECT_EQ(Form->Events.back(), "CloseQuery");
  // The close command of the system menu, to the form or to the
  // application's window, becomes WM_CLOSE through the chain as well.
  seen.clear();
  win32::SendMessageA(handle, win32::WM_SYSCOMMAND, win32::SC_CLOSE, 0);
  win32::SendMessageA(App->Handle(), win32::WM_SYSCOMMAND, win32::SC_CLOSE, 0);
  // The two commands add two close queries but only one WM_CLOSE here, so one of them reaches the
  // query without passing that message through the hook.
  EXPECT_EQ(seen, (std::vector<win32::UINT>{win32::WM_SYSCOMMAND, win32::WM_CLOSE}));
  EXPECT_EQ(Form->Events, (std::vector<std::string>{"FormCreate", "CloseQuery", "CloseQuery", "CloseQuery"}));
  // The old procedure goes back in before the hook is unregistered, or the window would still name
  // a procedure that is gone. The hook also refers to locals of this test, which end before the
  // fixture does.
  win32::SetWindowLongA(handle, win32::GWL_WNDPROC, static_cast<win32::LONG>(previous));
  win32::UnregisterWindowProcedure(hook);
}

TEST_F(FormTest, TheCaptionIsTheWindowsText) {
  // The handle is taken first, so the new caption has to reach a window that already exists.
  win32::HWND handle = Form->Handle();
  Form->SetCaption("Andere Uhr");
  EXPECT_EQ(win32::GetWindowText(handle), "Andere Uhr");
  EXPECT_EQ(Form->Widget()->windowTitle(), "Andere Uhr");
}

TEST_F(FormTest, ShowingGivesTheFocusToTheFirstControlInKeyboardOrder) {
  Form->Show();
  ProcessEvents();
  EXPECT_EQ(QApplication::focusWidget(), Form->ButtonHide->Widget());
  EXPECT_TRUE(Form->ButtonHide->Focused());
}

// A minimised form still counts as visible; only its window state changes. The application's call
// and the system command to the form's handle lead to the same state.
TEST_F(FormTest, MinimisingKeepsTheFormVisibleAndRestoringBringsItBack) {
  Form->Show();
  App->Minimize();
  EXPECT_EQ(Form->WindowState(), wsMinimized);
  EXPECT_TRUE(Form->Visible());
  App->Restore();
  EXPECT_EQ(Form->WindowState(), wsNormal);
  win32::SendMessageA(Form->Handle(), win32::WM_SYSCOMMAND, win32::SC_MINIMIZE, 0);
  EXPECT_EQ(Form->WindowState(), wsMinimized);
}

// Tells when it is destroyed and whether the form's window was still there.
class TDestroyWatch : public TGraphicControl {
public:
  // The form is both owner and parent, so the watch is destroyed as one of its controls. The log
  // is held by reference and must outlive the form.
  TDestroyWatch(TCustomForm* form, std::vector<std::string>& log) : TGraphicControl(form), FLog(log), FForm(form) {
    SetParent(form);
  }
  ~TDestroyWatch() override {
    // Asks a form that is itself being destroyed at this moment whether it still has its window.
    FLog.push_back(std::string("control, window ") + (FForm->HandleAllocated() ? "alive" : "gone"));
  }

private:
  std::vector<std::string>& FLog;
  TCustomForm* FForm;
};

// Has an owner but no parent, so its place in the log shows when plain components go, as opposed
// to controls.
class TComponentWatch : public TComponent {
public:
  TComponentWatch(TComponent* owner, std::vector<std::string>& log, std::string name)
      : TComponent(owner), FLog(log), FName(std::move(name)) {}
  ~TComponentWatch() override { FLog.push_back(FName); }

private:
  std::vector<std::string>& FLog;
  std::string FName;
};

// The control is created between the two components yet goes before both, so kind counts before
// age; among the components the later one goes first.
TEST_F(FormTest, DestructionGoesWindowThenControlsThenComponentsLastCreatedFirst) {
  std::vector<std::string> log;
  new TComponentWatch(Form, log, "first component");
  new TDestroyWatch(Form, log);
  new TComponentWatch(Form, log, "second component");
  // Forces the window into being, so that "gone" in the log means destroyed and not never made.
  win32::HWND handle = Form->Handle();
  Form->Show();
  delete Form;
  EXPECT_EQ(log, (std::vector<std::string>{"control, window gone", "second component", "first component"}));
  EXPECT_FALSE(win32::IsWindow(handle));
  // The application must drop its pointer to a main form deleted from outside.
  EXPECT_EQ(App->MainForm(), nullptr);
}

} // namespace
} // namespace vcl::test
