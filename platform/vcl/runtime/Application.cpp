#include "platform/vcl/runtime/Application.h"

#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/controls/Accessibility.h"
#include "platform/vcl/controls/Screen.h"
#include "platform/vcl/layout/StandardClasses.h"
#include "platform/win32/user/User.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QString>

#include <cstdio>
#include <exception>

namespace vcl {

TApplication* Application = nullptr;

namespace {

void ShowErrorBox(const std::string& caption, const std::string& text) {
  QMessageBox::critical(nullptr, QString::fromUtf8(caption), QString::fromUtf8(text));
}

} // namespace

TApplication::TApplication() : TComponent(nullptr), FIcon(std::make_unique<TIcon>()) {
  // The forms that this application creates may name the library's classes.
  RegisterStandardClasses();
  // Its controls and their texts can be read by a screen reader.
  InstallAccessibleInterfaces();
  if (Application == nullptr) {
    Application = this;
    Screen->Reset();
    // An exception that escapes a window procedure where Qt's loop called in
    // is reported like one from any handler, and the program goes on.
    win32::SetDispatchExceptionHandler([] { HandleEventException(nullptr); });
    SetEventExceptionHandler([this](TObject* sender) { HandleException(sender); });
    SetFormHost(this);
    // The shell names the program by the title it holds.
    win32::SetApplicationTitleSource([this] { return Title(); });
  }
  // The application's icon is every window's icon that has none of its own,
  // with every size it was drawn at: the window manager and the task bar
  // take the rendering of the size they show.
  FIcon->OnChange = [this](TObject*) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
      return;
    }
    QIcon icon;
    for (const QImage& image : FIcon->Images()) {
      icon.addPixmap(QPixmap::fromImage(image));
    }
    QApplication::setWindowIcon(icon);
  };
  FIcon->LoadFromResource(":/MAINICON");
  std::string title;
  if (QCoreApplication::instance() != nullptr) {
    title = QCoreApplication::applicationName().toStdString();
  }
  FObjectInstance = win32::MakeObjectInstance([this](win32::TMessage& message) {
    try {
      WndProc(message);
    } catch (...) {
      HandleException(this);
    }
  });
  FHandle = win32::CreateWindowRecord("TApplication", title, FObjectInstance);
}

TApplication::~TApplication() {
  Destroying();
  // The forms go the last created first; the main form is forgotten before
  // it goes, so nothing reaches it half destroyed.
  while (ComponentCount() > 0) {
    TComponent* component = Components(ComponentCount() - 1);
    RemoveComponent(component);
    if (component == FMainForm) {
      FMainForm = nullptr;
    }
    delete component;
  }
  win32::DestroyWindow(FHandle);
  win32::FreeObjectInstance(FObjectInstance);
  FIcon->OnChange = nullptr;
  if (Application == this) {
    win32::SetDispatchExceptionHandler(nullptr);
    SetEventExceptionHandler(nullptr);
    SetFormHost(nullptr);
    win32::SetApplicationTitleSource(nullptr);
    Application = nullptr;
  }
}

std::string TApplication::Title() const { return win32::GetWindowText(FHandle); }

void TApplication::SetTitle(const std::string& title) { win32::SetWindowText(FHandle, title); }

void TApplication::FormCreated(TForm* form) {
  if (FMainForm == nullptr) {
    FMainForm = form;
  }
}

void TApplication::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FMainForm) {
    FMainForm = nullptr;
  }
}

void TApplication::Run() {
  if (FMainForm != nullptr) {
    FMainForm->Show();
  }
  if (!FTerminated) {
    win32::RunMessageLoop();
  }
  FTerminated = true;
}

bool TApplication::IsMainForm(const TCustomForm* form) const {
  return form != nullptr && static_cast<const TCustomForm*>(FMainForm) == form;
}

void TApplication::Terminate() { win32::PostQuitMessage(0); }

void TApplication::ProcessMessages() {
  if (win32::ProcessPendingMessages()) {
    FTerminated = true;
  }
}

std::string TApplication::ExceptionText(const std::string& message) { return ExceptionReportText(message); }

void TApplication::HandleException(TObject*) {
  if (!std::current_exception()) {
    return;
  }
  std::string text = ExceptionText(CurrentExceptionMessage());
  if (FReporting) {
    return;
  }
  FReporting = true;
  const rtl::TScopeExit reported([this] { FReporting = false; });
  if (FReporter) {
    FReporter(Title(), text);
  } else {
    ShowErrorBox(Title(), text);
  }
}

void TApplication::SetExceptionReporter(TExceptionReporter reporter) { FReporter = std::move(reporter); }

void TApplication::Minimize() {
  if (FMainForm != nullptr) {
    FMainForm->SetWindowState(wsMinimized);
  }
}

void TApplication::Restore() {
  if (FMainForm == nullptr) {
    return;
  }
  FMainForm->SetWindowState(wsNormal);
  FMainForm->BringToFront();
}

void TApplication::WndProc(win32::TMessage& message) {
  switch (message.Msg) {
  case win32::WM_WININICHANGE:
    if (FOnSettingsChange) {
      FOnSettingsChange();
    }
    message.Result = 0;
    return;
  case win32::WM_CLOSE:
    if (FMainForm != nullptr) {
      FMainForm->Close();
    }
    message.Result = 0;
    return;
  case win32::WM_SYSCOMMAND:
    switch (message.WParam & 0xFFF0) {
    case win32::SC_MINIMIZE:
      Minimize();
      message.Result = 0;
      return;
    case win32::SC_RESTORE:
      Restore();
      message.Result = 0;
      return;
    case win32::SC_CLOSE:
      win32::SendMessageA(FHandle, win32::WM_CLOSE, 0, 0);
      message.Result = 0;
      return;
    default:
      break;
    }
    break;
  case win32::WM_QUERYENDSESSION:
    message.Result = 1;
    return;
  default:
    break;
  }
  message.Result = win32::DefWindowProcA(FHandle, message.Msg, message.WParam, message.LParam);
}

} // namespace vcl
