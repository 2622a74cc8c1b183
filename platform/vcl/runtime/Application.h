#pragma once

#include "platform/vcl/Component.h"
#include "platform/vcl/controls/Form.h"
#include "platform/vcl/controls/Icon.h"
#include "platform/vcl/runtime/EventExceptions.h"
#include "platform/vcl/runtime/FormHost.h"
#include "platform/win32/kernel/Types.h"

#include <functional>
#include <memory>
#include <string>

// The application object.
namespace vcl {

class TApplication : public TComponent, private TFormHost {
public:
  // Loads the application icon from the Qt resource ":/MAINICON" (an icon
  // file gives every size it holds; any other image format Qt reads gives
  // one; without the resource the icon stays empty) and creates
  // the application's own window (Handle), which has no face. Installs
  // itself as the global Application when none is installed; that one also
  // receives the exceptions that escape window procedures dispatched from
  // Qt's loop (win32::SetDispatchExceptionHandler).
  TApplication();
  // Destroys the forms and components it owns, the last created first, then
  // its window; uninstalls itself as the global Application.
  ~TApplication() override;

  // The program installs no start-up hook, so this does nothing.
  void Initialize() {}

  // The title is the text of the application's window; it captions the
  // exception reports. It starts as the program's name.
  std::string Title() const;
  void SetTitle(const std::string& title);
  // The application icon; never null.
  TIcon* Icon() const { return FIcon.get(); }
  // The first form created with CreateForm, until it is destroyed.
  TForm* MainForm() const { return FMainForm; }
  // The application's own window: it receives WM_WININICHANGE and calls the
  // settings-change handler then.
  win32::HWND Handle() const { return FHandle; }

  // Creates a form of class T owned by the application, puts it into
  // reference, makes it the main form when it is the first, and reads its
  // layout from the resource named after the class (TfrmMain: ":/TFRMMAIN")
  // unless T is TForm itself. When reading fails the form is destroyed,
  // reference is nullptr again, and the exception goes on.
  template <typename T>
  void CreateForm(T*& reference) {
    T* form = new T(this);
    reference = form;
    try {
      FormCreated(form);
      if (form->ClassName() != "TForm") {
        form->CreateFromResource();
      }
    } catch (...) {
      reference = nullptr;
      delete form;
      throw;
    }
  }

  // Shows the main form (when there is one) and runs the message loop until
  // it fetches the quit message; Terminated is true then.
  void Run();
  // Posts the quit message (PostQuitMessage(0)) and returns at once. There
  // are no terminate procedures to ask first.
  void Terminate();
  // True once a quit message has been fetched: by the loop of Run, or by
  // ProcessMessages.
  bool Terminated() const { return FTerminated; }
  // Dispatches every waiting message until none is left. A quit message met
  // on the way only marks the application as terminated.
  void ProcessMessages();

  // Reports the exception being handled (call it inside a catch block) with
  // the exception reporter: caption Title, text ExceptionText of its message.
  // Then the program goes on. While one report is shown, a further one is
  // dropped, so reports never pile up in nested loops of message boxes.
  void HandleException(TObject* sender);
  // The text of a report: message with a full stop appended when its last
  // character sorts after "." ("Nicht genügend Timer verfügbar." but "No
  // PopupMenu available!"); an empty message stays empty.
  static std::string ExceptionText(const std::string& message);

  // Shows a report. The default reporter shows a modal error message box
  // (QMessageBox::critical) captioned with caption; its loop keeps posted
  // messages and timers flowing. Tests install one that records the report;
  // an empty function puts the default back.
  using TExceptionReporter = std::function<void(const std::string& caption, const std::string& text)>;
  void SetExceptionReporter(TExceptionReporter reporter);

  // The handler of the settings-change broadcast that the program installs
  // at start-up (it re-reads the locale texts).
  void SetSettingsChangeHandler(std::function<void()> handler) { FOnSettingsChange = std::move(handler); }

  // Minimises the whole application: its main form goes to its task-bar
  // entry. Restore brings it back.
  void Minimize();
  void Restore();

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  bool IsMainForm(const TCustomForm* form) const override;
  void TerminateFromForm() override { Terminate(); }
  void MinimizeFromForm() override { Minimize(); }
  void FormCreated(TForm* form);
  void WndProc(win32::TMessage& message);

  std::unique_ptr<TIcon> FIcon;
  TForm* FMainForm = nullptr;
  win32::HWND FHandle = 0;
  win32::WNDPROC FObjectInstance = 0;
  bool FTerminated = false;
  bool FReporting = false;
  TExceptionReporter FReporter;
  std::function<void()> FOnSettingsChange;
};

// The application object of the program (see TPlatformRuntime), or of a
// test; nullptr while there is none.
extern TApplication* Application;

} // namespace vcl
