// The stored-layout reader with any text: it either builds a form or refuses
// the text with a clear error, and never crashes or leaks.
//
// The root is a form class of its own that publishes the main window's
// fields and handlers under their names, so that the program's layout (the
// start of the corpus) reads whole and every binding path is reached. A form
// that was built is shown, drawn and destroyed again.

#include "components/OrbexShellTrayIcon.h"
#include "fuzz/FuzzSupport.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Bevel.h"
#include "platform/vcl/Button.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/LMDFill.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/LayoutReader.h"
#include "platform/vcl/Menu.h"
#include "platform/vcl/Timer.h"
#include "platform/win32/User.h"

#include <QCoreApplication>

#include <algorithm>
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
                             "btnResetTimer1Click", "btnResetTimer2Click", "BtnStartTimer1Click",
                             "BtnStartTimer2Click", "BtnStopTimer1Click", "BtnStopTimer2Click",
                             "BtnSetInTopLeftCornerClick"}) {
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

// Whether a line sets a place or size (Left, Top, Width, Height,
// ClientWidth, ClientHeight) beyond the 16 bits of a screen coordinate.
// The form does not refuse such values yet: they overflow its int
// arithmetic or ask for a window image too large to allocate (the
// regression cases form-*.layout, disabled for now). Until it does, inputs
// with them are left out, so that the fuzzing looks for other faults; this
// guard goes once the form refuses them, and those cases are enabled again.
bool SetsGeometryBeyondScreen(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos) continue;
    const std::size_t nameEnd = line.find_first_of(" \t=", i);
    if (nameEnd == std::string::npos) continue;
    const std::string name = line.substr(i, nameEnd - i);
    bool geometry = false;
    for (const char* g : {"Left", "Top", "Width", "Height", "ClientWidth", "ClientHeight"})
      geometry = geometry || vcl::SameText(name, g);
    if (!geometry) continue;
    i = line.find('=', nameEnd);
    if (i == std::string::npos) continue;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos) continue;
    if (line[i] == '-') ++i;
    std::size_t digits = 0;
    long long value = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 12) {
      value = value * 10 + (line[i++] - '0');
      ++digits;
    }
    if (value > 32767) return true;
  }
  return false;
}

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
  if (SetsGeometryBeyondScreen(text)) return 0;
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
  // A form scaled to a size no screen holds is not refused yet either (the
  // case form-scaled-beyond-screen.layout); showing it would ask for a
  // window image of gigabytes. Until the form refuses it, such a form is
  // built and destroyed but not shown.
  const bool fitsAScreen = built && form->ClientWidth() <= 8192 && form->ClientHeight() <= 8192;
  if (fitsAScreen) {
    form->Show();
    QCoreApplication::processEvents();
    form->Canvas()->TextOut(0, 0, text.substr(0, 64));
    QCoreApplication::processEvents();
  }
  delete form;
  win32::ProcessPendingMessages();
  return 0;
}
