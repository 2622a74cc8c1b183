// The stored-layout reader with any text: it either builds a form or refuses
// the text with a clear error, and never crashes or leaks.
//
// The root is a form class of its own that publishes the main window's
// fields and handlers under their names, so that the program's layout (the
// start of the corpus) reads whole and every binding path is reached. A form
// that was built is shown, drawn and destroyed again.

#include "components/OrbexShellTrayIcon.h"
#include "fuzz/FuzzSupport.h"
#include "platform/vcl/controls/Bevel.h"
#include "platform/vcl/controls/Button.h"
#include "platform/vcl/controls/Form.h"
#include "platform/vcl/controls/LMDFill.h"
#include "platform/vcl/controls/Label.h"
#include "platform/vcl/controls/Menu.h"
#include "platform/vcl/controls/Timer.h"
#include "platform/vcl/layout/LayoutReader.h"
#include "platform/vcl/runtime/Application.h"
#include "platform/win32/user/User.h"

#include <QCoreApplication>

#include <string>

namespace {

class TFuzzForm : public vcl::TForm {
public:
  explicit TFuzzForm(vcl::TComponent* owner) : vcl::TForm(owner) {
    PublishField("Timer", Timer);
    PublishField("OrbexShellTrayIcon", OrbexShellTrayIcon);
    PublishField("ButtonHide", ButtonHide);
    PublishField("PopupMenuShellTray", PopupMenuShellTray);
    PublishField("PpMnuShow", PpMnuShow);
    PublishField("Bevel1", Bevel1);
    PublishField("LMDFillDateTime", LMDFillDateTime);
    PublishField("lbStopTime1", lbStopTime1);
    for (const char* name : {"FormCreate", "TimerTimer", "PpMnuTerminateClick", "PpMnuShowClick", "ButtonHideClick",
                             "btnResetTimer1Click", "btnResetTimer2Click", "BtnStartTimer1Click", "BtnStartTimer2Click",
                             "BtnStopTimer1Click", "BtnStopTimer2Click", "BtnSetInTopLeftCornerClick"}) {
      PublishHandler(name, &TFuzzForm::Notify);
    }
    PublishHandler("FormCloseQuery", &TFuzzForm::CloseQuery);
  }

  void Notify(vcl::TObject*) { ++Events; }
  void CloseQuery(vcl::TObject*, bool& canClose) { canClose = false; }

  vcl::TTimer* Timer;
  TOrbexShellTrayIcon* OrbexShellTrayIcon;
  vcl::TButton* ButtonHide;
  vcl::TPopupMenu* PopupMenuShellTray;
  vcl::TMenuItem* PpMnuShow;
  vcl::TBevel* Bevel1;
  vcl::TLMDFill* LMDFillDateTime;
  vcl::TLabel* lbStopTime1;
  int Events = 0;
};

vcl::TApplication* GApplication = nullptr;

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  uhr::fuzz::StartQtOffscreen();
  // Lives as long as the process, like the program's own.
  GApplication = new vcl::TApplication();
  GApplication->SetExceptionReporter([](const std::string&, const std::string&) {});
  RegisterTrayIconComponents();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto* form = new TFuzzForm(GApplication);
  bool built = false;
  try {
    form->CreateFromLayout(text);
    built = true;
  } catch (const vcl::EReadError& e) {
    UHR_FUZZ_CHECK(e.Line() >= 1, "a layout error names a line");
    UHR_FUZZ_CHECK(StartsWith(e.Message(), "Zeile " + std::to_string(e.Line()) + ": ") &&
                       e.Message().size() > ("Zeile " + std::to_string(e.Line()) + ": ").size(),
                   "a layout error says where and what");
  } catch (const rtl::Exception& e) {
    // A property setter's refusal, such as a bad component name.
    UHR_FUZZ_CHECK(!e.Message().empty(), "a refusal says why");
  }
  if (built) {
    form->Show();
    QCoreApplication::processEvents();
    form->Canvas()->TextOut(0, 0, text.substr(0, 64));
    QCoreApplication::processEvents();
  }
  delete form;
  win32::ProcessPendingMessages();
  return 0;
}
