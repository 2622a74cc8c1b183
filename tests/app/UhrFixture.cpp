/*
 * Builds the program for each test and supplies the measurements by which it is judged. The
 * constructor loads the locale texts and redirects reports before it starts the program, so
 * start-up already runs under the test's conditions. Clock readings are counted on their way
 * through, and ReadingsDuring takes the difference. Grab and Expected produce images of the same
 * client area, which SameRows compares band by band.
 */
#include "UhrFixture.h"

#include "app/Program.h"
#include "platform/vcl/controls/Graphics.h"
#include "timekeeping/ClockTexts.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QWidget>

namespace uhr::test {

namespace {

// A locale that yields no names and ":" as separator: the built-in German
// names apply, whatever locales this machine has.
const win32::TLocaleTable& BuiltInNames() {
  static const win32::TLocaleTable table = win32::TLocaleTable::WithSeparator(":");
  return table;
}

} // namespace

win32::SYSTEMTIME TTestClock::LocalTime() {
  // Taken before the hook runs, so a hook that shifts the clock affects the next reading and not
  // this one.
  const win32::SYSTEMTIME time = Manual.LocalTime();
  ++Readings;
  if (AfterReading) AfterReading();
  return time;
}

std::int64_t TTestClock::SinceBootMs() {
  const std::int64_t ms = Manual.SinceBootMs();
  ++Readings;
  if (AfterReading) AfterReading();
  return ms;
}

UhrTest::UhrTest() : FLocale(BuiltInNames()) {
  LoadLocaleTexts();
  App = std::make_unique<vcl::TApplication>();
  App->SetExceptionReporter(
      [this](const std::string& caption, const std::string& text) { Reports.push_back({caption, text}); });
  StartUhr(*App);
  Form = frmMain;
}

UhrTest::~UhrTest() {
  // The hook may refer to locals of the test body, which no longer exist here.
  Clock.AfterReading = nullptr;
  App.reset();
  frmMain = nullptr;
}

void UhrTest::ShowWindow() {
  Form->Show();
  ProcessEvents();
}

void UhrTest::ProcessEvents() {
  // Handling one event can queue another, so a single pass may leave some behind.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

QImage UhrTest::Grab() const { return Form->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

QImage UhrTest::Expected(int x, int y, const std::string& text) const {
  // Starting from a grab gives the size and format that the comparison needs; the content is then
  // painted over.
  QImage image = Grab();
  image.fill(vcl::ToQColor(Form->Color()));
  vcl::TCanvas canvas(&image);
  canvas.Font()->Assign(Form->Canvas()->Font());
  canvas.Brush()->Assign(Form->Canvas()->Brush());
  canvas.TextOut(x, y, text);
  return image;
}

bool UhrTest::SameRows(const QImage& a, const QImage& b, int y, int height) {
  return a.copy(0, y, a.width(), height) == b.copy(0, y, b.width(), height);
}

int UhrTest::LineHeight() const { return Form->Canvas()->TextHeight("0"); }

int UhrTest::ReadingsDuring(const std::function<void()>& f) {
  const int before = Clock.Readings;
  f();
  return Clock.Readings - before;
}

} // namespace uhr::test
