/*
 * Gives each test an application whose exception reports land in Reports, helpers that drain Qt's
 * events and turn a control into an image, and a probe form that logs what reaches it. The form
 * registers its handlers and fields by name at construction, so that loading the resource
 * afterwards can connect them. From then on its handlers append to Events in the order of the
 * calls, and tests steer it through AllowClose and ThrowInCreate.
 */
#include "VclFixture.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QWidget>

#include <stdexcept>

namespace vcl::test {

// The members are built before this body runs, so the application starts on a reset platform with
// the manual clock in force.
VclTest::VclTest() {
  App = std::make_unique<TApplication>();
  App->SetExceptionReporter(
      [this](const std::string& caption, const std::string& text) { Reports.push_back({caption, text}); });
}

// Reports is declared after App and would be destroyed first; resetting App here keeps it alive
// for a report made during shutdown.
VclTest::~VclTest() { App.reset(); }

void VclTest::ProcessEvents() {
  // Handling one event may post another, which a later pass picks up. The fixed count ends even if
  // handlers keep posting.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

QImage VclTest::Grab(TControl* control) {
  // Grabbing paints the widget, so paint counts must be read before it. RGB32 has no alpha, so
  // pixels compare equal to opaque colours.
  return control->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TfrmProbe::TfrmProbe(TComponent* owner) : TForm(owner) {
  PublishHandler("FormCreate", &TfrmProbe::FormCreate);
  PublishHandler("FormCloseQuery", &TfrmProbe::FormCloseQuery);
  PublishHandler("ButtonClick", &TfrmProbe::ButtonClick);
  PublishHandler("MenuClick", &TfrmProbe::MenuClick);
  PublishHandler("TimerTimer", &TfrmProbe::TimerTimer);
  // A new control needs its name here and an entry in FormCreate's array, or the count there
  // misses it.
  PublishField("Timer", Timer);
  PublishField("Bevel1", Bevel1);
  PublishField("Bevel2", Bevel2);
  PublishField("Bevel3", Bevel3);
  PublishField("LMDFillStopWatch", LMDFillStopWatch);
  PublishField("LMDFillDateTime", LMDFillDateTime);
  PublishField("Label1", Label1);
  PublishField("Label2", Label2);
  PublishField("lbStopTime1", lbStopTime1);
  PublishField("lbStopTime2", lbStopTime2);
  PublishField("ButtonHide", ButtonHide);
  PublishField("BtnStartTimer1", BtnStartTimer1);
  PublishField("BtnStopTimer1", BtnStopTimer1);
  PublishField("BtnStartTimer2", BtnStartTimer2);
  PublishField("BtnStopTimer2", BtnStopTimer2);
  PublishField("btnResetTimer1", btnResetTimer1);
  PublishField("btnResetTimer2", btnResetTimer2);
  PublishField("BtnSetInTopLeftCorner", BtnSetInTopLeftCorner);
  PublishField("PopupMenuShellTray", PopupMenuShellTray);
  PublishField("PpMnuShow", PpMnuShow);
  PublishField("PpMnuTerminate", PpMnuTerminate);
}

void TfrmProbe::FormCreate(TObject*) {
  Events.push_back("FormCreate");
  const void* fields[] = {Timer,
                          Bevel1,
                          Bevel2,
                          Bevel3,
                          LMDFillStopWatch,
                          LMDFillDateTime,
                          Label1,
                          Label2,
                          lbStopTime1,
                          lbStopTime2,
                          ButtonHide,
                          BtnStartTimer1,
                          BtnStopTimer1,
                          BtnStartTimer2,
                          BtnStopTimer2,
                          btnResetTimer1,
                          btnResetTimer2,
                          BtnSetInTopLeftCorner,
                          PopupMenuShellTray,
                          PpMnuShow,
                          PpMnuTerminate};
  // Starts from 0, as the initial -1 means FormCreate never ran; with everything connected it
  // reaches 21.
  FieldsFilledAtCreate = 0;
  for (const void* field : fields)
    if (field != nullptr) ++FieldsFilledAtCreate;
  // Thrown last, so the event and the count can still be read after a failed creation.
  if (ThrowInCreate) throw rtl::Exception("Aufbau gescheitert");
}

void TfrmProbe::FormCloseQuery(TObject*, bool& canClose) {
  Events.push_back("CloseQuery");
  canClose = AllowClose;
}

// Shared by the buttons, which the log tells apart by name. The cast is unchecked: the sender must
// be a TComponent.
void TfrmProbe::ButtonClick(TObject* sender) { Events.push_back("Click " + static_cast<TComponent*>(sender)->Name()); }

void TfrmProbe::MenuClick(TObject* sender) { Events.push_back("Menu " + static_cast<TComponent*>(sender)->Name()); }

void TfrmProbe::TimerTimer(TObject*) { Events.push_back("Timer"); }

} // namespace vcl::test
