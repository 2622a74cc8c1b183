// Shows the probe form with every kind of control, writes text on its canvas
// as the clock does, and saves what the display shows of its client area to
// the PNG file named by the first argument. Run it in an X server (Xvfb) to
// look at the real drawing; it is no test.

#include "VclFixture.h"

#include "platform/vcl/runtime/PlatformRuntime.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s picture.png\n", argv[0]);
    return 2;
  }
  const char* picture = argv[1];
  vcl::TPlatformRuntime runtime(argc, argv, {"grab-form", [](const desktop::TDesktopProblem&) {
                                               return std::string("grab-form: the desktop cannot show the form");
                                             }});
  vcl::Application->SetTitle("Uhr");
  vcl::test::TfrmProbe* form = nullptr;
  vcl::Application->CreateForm(form);

  vcl::TCanvas* canvas = form->Canvas();
  canvas->Brush()->SetStyle(vcl::bsSolid);
  canvas->Brush()->SetColor(static_cast<vcl::TColor>(vcl::ColorToRGB(vcl::clBtnFace)));
  canvas->Font()->SetName("Arial");
  canvas->Font()->SetSize(12);
  canvas->Font()->SetStyle({vcl::fsBold});
  form->lbStopTime1->SetCaption("0:00:12,345");
  form->lbStopTime2->SetCaption("0:00:00,000");

  form->Show();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  // A wider line first, then a narrower one over it: its tail stays.
  canvas->TextOut(10, 32, "Donnerstag 01. Jan. 2026");
  canvas->TextOut(10, 32, "Mittwoch 07. Jan. 2026");
  canvas->TextOut(10, 56, "12:34:56");
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

  QWidget* window = form->Widget();
  QImage shown = QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
  if (shown.isNull() || !shown.save(picture)) {
    std::fprintf(stderr, "could not save %s\n", picture);
    return 1;
  }
  std::printf("saved %s (%d x %d)\n", picture, shown.width(), shown.height());
  std::printf("form at %d, %d, outer size %d x %d; virtual screen %d x %d\n", form->Left(), form->Top(), form->Width(),
              form->Height(), win32::GetSystemMetrics(win32::SM_CXVIRTUALSCREEN),
              win32::GetSystemMetrics(win32::SM_CYVIRTUALSCREEN));
  // The whole screen as well, frame and placement included, when asked for.
  if (argc > 2) QGuiApplication::primaryScreen()->grabWindow(0).save(argv[2]);
  return 0;
}
