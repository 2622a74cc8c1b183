// The main window as its stored layout and FormCreate leave it, before the
// message loop shows it.

#include "UhrFixture.h"

#include "components/OrbexShellTrayIcon.h"
#include "platform/vcl/controls/Bevel.h"
#include "platform/vcl/controls/Button.h"
#include "platform/vcl/controls/LMDFill.h"
#include "platform/vcl/controls/Label.h"
#include "platform/vcl/controls/Menu.h"
#include "platform/vcl/controls/Timer.h"
#include "timekeeping/ClockTime.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QSize>
#include <QString>

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace uhr::test {
namespace {

using LayoutTest = UhrTest;

// Checks the freshly built form against two sources: the layout resource, parsed here a second
// time, and literal values written into the tests. StoredComponents turns the resource into rows
// of name, class and bounds; one test walks them beside the form's component list, another
// compares their names with the form's fields. The other tests read properties of the form, its
// controls, its icons and its stop watches directly. The form stays hidden until the last test
// shows it, so values that showing could change are seen as creation left them.
struct TComponentRow {
  std::string Name;
  std::string Class;
  std::optional<vcl::TRect> Bounds; // client coordinates of a visual control
};

// Converts a size into edges, the form in which BoundsRect and FillRect are compared: At(0, 0,
// 201, 17) has its right edge at 201 and its bottom edge at 17.
constexpr vcl::TRect At(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

// Every component of the stored layout (the program's resource), in the
// order in which it stands there, read line by line on its own rather than
// by the component library's reader: an object's "object Name: TClass" line,
// its Left, Top, Width and Height, and its "end".
std::vector<TComponentRow> StoredComponents() {
  // A path starting with ":/" names a resource inside the program. The check is an EXPECT because
  // ASSERT macros return void and cannot stand in a function with a result; if opening fails, the
  // rows come back empty and the caller has to notice.
  QFile file(":/TFRMMAIN");
  EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << "the layout resource is missing";
  const QRegularExpression object(R"(^\s*object (\w+): (\w+)\s*$)");
  // Anchored at both ends, so a dotted property such as "Font.Height = -11" does not match and
  // cannot overwrite the control's own Height. The sign is optional because positions may be
  // negative.
  const QRegularExpression number(R"(^\s*(Left|Top|Width|Height) = (-?\d+)\s*$)");
  const QRegularExpression end(R"(^\s*end\s*$)");
  std::vector<TComponentRow> rows;
  // These two stacks follow the nesting. While the form is being read, open holds one entry more
  // than openRows: inside a button directly on the form, open has two entries and openRows has
  // one.
  std::vector<std::map<std::string, int>> open; // the numbers of each object being read
  std::vector<std::size_t> openRows;            // its row (the form itself has none)
  // Finishes the innermost object. Bounds are set if both Width and Height were read; an object
  // with just Left and Top keeps an empty Bounds, which marks it as not visual. When the form
  // itself closes, openRows is already empty, so its size goes into no row.
  const auto close = [&] {
    const std::map<std::string, int>& numbers = open.back();
    if (!openRows.empty() && openRows.back() < rows.size() && numbers.contains("Width") && numbers.contains("Height")) {
      rows[openRows.back()].Bounds =
          At(numbers.at("Left"), numbers.at("Top"), numbers.at("Width"), numbers.at("Height"));
    }
    open.pop_back();
    if (!openRows.empty()) openRows.pop_back();
  };
  for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
    if (const QRegularExpressionMatch match = object.match(line); match.hasMatch()) {
      // The outermost object is the form, which is not one of its own components. It still needs
      // an entry in open, so that its numbers and its "end" are matched up.
      if (!open.empty()) {
        // The index must be taken before the row is appended. Rows are added when an object opens
        // rather than when it closes, so a parent stands before its children.
        openRows.push_back(rows.size());
        rows.push_back({match.captured(1).toStdString(), match.captured(2).toStdString(), std::nullopt});
      }
      open.emplace_back();
    } else if (const QRegularExpressionMatch match = number.match(line); match.hasMatch() && !open.empty()) {
      // A number belongs to the innermost open object, so the size of a nested object never lands
      // in its parent.
      open.back()[match.captured(1).toStdString()] = match.captured(2).toInt();
    } else if (end.match(line).hasMatch() && !open.empty()) {
      close();
    }
  }
  // Every "end" pops one entry, so anything left over means the nesting was misread and the rows
  // cannot be relied on.
  EXPECT_TRUE(open.empty()) << "an object of the layout has no end";
  return rows;
}

TEST_F(LayoutTest, CreatesEveryComponentInOrderWithItsClassAndPlace) {
  const std::vector<TComponentRow> rows = StoredComponents();
  // A layout that this test could not read would leave it nothing to compare.
  ASSERT_FALSE(rows.empty());
  // This has to be an ASSERT: the loop below uses the row index to fetch components, and a shorter
  // component list would be indexed past its end.
  ASSERT_EQ(Form->ComponentCount(), static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].Name);
    vcl::TComponent* component = Form->Components(static_cast<int>(i));
    EXPECT_EQ(component->Name(), rows[i].Name);
    EXPECT_EQ(component->ClassName(), rows[i].Class);
    auto* control = dynamic_cast<vcl::TControl*>(component);
    // Being a TControl and having stored bounds must go together: a timer or a menu has neither, a
    // button has both.
    EXPECT_EQ(control != nullptr, rows[i].Bounds.has_value());
    if (control != nullptr && rows[i].Bounds) {
      EXPECT_EQ(control->BoundsRect(), *rows[i].Bounds);
      // All visual controls sit directly on the form, which is why their stored Left and Top can
      // be compared as client coordinates without adding a parent's offset.
      EXPECT_EQ(control->Parent(), Form);
    }
  }
}

TEST_F(LayoutTest, FillsEveryPublishedField) {
  // Each field of the form by its own name, so that the name cannot differ
  // from the field it is typed beside.
#define FIELD(name) std::pair<std::string, const vcl::TComponent*>(#name, Form->name)
  // A new component in the layout needs an entry here as well, or the comparison of the two name
  // sets at the end fails.
  const std::vector<std::pair<std::string, const vcl::TComponent*>> fields = {
      FIELD(Timer),
      FIELD(OrbexShellTrayIcon),
      FIELD(ButtonHide),
      FIELD(PopupMenuShellTray),
      FIELD(PpMnuTerminate),
      FIELD(PpMnuShow),
      FIELD(Bevel1),
      FIELD(Bevel2),
      FIELD(LMDFillStopWatch),
      FIELD(Label1),
      FIELD(Label2),
      FIELD(Bevel3),
      FIELD(BtnStartTimer1),
      FIELD(BtnStopTimer1),
      FIELD(BtnStartTimer2),
      FIELD(BtnStopTimer2),
      FIELD(LMDFillDateTime),
      FIELD(lbStopTime1),
      FIELD(lbStopTime2),
      FIELD(btnResetTimer1),
      FIELD(btnResetTimer2),
      FIELD(BtnSetInTopLeftCorner),
  };
#undef FIELD
  std::set<std::string> named;
  for (const auto& [name, field] : fields) {
    SCOPED_TRACE(name);
    // Checked separately because the comparison below would also pass if both the field and the
    // lookup were null.
    EXPECT_NE(field, nullptr);
    EXPECT_EQ(field, Form->FindComponent(name));
    named.insert(name);
  }
  // Every component of the layout has its field.
  std::set<std::string> stored;
  for (const TComponentRow& row : StoredComponents()) stored.insert(row.Name);
  // Comparing whole sets catches both directions: a component without a field in the table, and a
  // field whose component is gone from the layout. Order does not matter here.
  EXPECT_EQ(named, stored);
}

TEST_F(LayoutTest, WindowPropertiesAreTheStoredOnes) {
  EXPECT_EQ(Form->Name(), "frmMain");
  EXPECT_EQ(Form->Caption(), "Uhr");
  EXPECT_EQ(Form->ClientWidth(), 217);
  EXPECT_EQ(Form->ClientHeight(), 330);
  // The stored position still stands although Position asks for the desktop centre, as the window
  // has not been shown yet.
  EXPECT_EQ(Form->Left(), 393);
  EXPECT_EQ(Form->Top(), 144);
  EXPECT_EQ(Form->BorderStyle(), vcl::bsSingle);
  EXPECT_EQ(Form->BorderIcons(), (vcl::TBorderIcons{vcl::biSystemMenu, vcl::biMinimize}));
  EXPECT_EQ(Form->Color(), vcl::clBtnFace);
  EXPECT_EQ(Form->Position(), vcl::poDesktopCenter);
  // The pixel values in these tests, such as the client size of 217 x 330 and the font heights,
  // hold at this density.
  EXPECT_EQ(Form->PixelsPerInch(), 96);
  EXPECT_EQ(Form->TextHeight(), 13);
  EXPECT_FALSE(Form->OldCreateOrder());
  EXPECT_TRUE(Form->OnCreate);
  EXPECT_TRUE(Form->OnCloseQuery);

  const vcl::TFont* font = Form->Font();
  EXPECT_EQ(font->Name(), "MS Sans Serif");
  // A negative height measures the characters without the leading above them. At 96 pixels per
  // inch, 8 points give 8 * 96 / 72 = 10.67, rounded to 11.
  EXPECT_EQ(font->Height(), -11);
  EXPECT_EQ(font->Color(), vcl::clWindowText);
  EXPECT_TRUE(font->Style().Empty());
  EXPECT_EQ(font->Charset(), vcl::DEFAULT_CHARSET);
}

TEST_F(LayoutTest, LabelsHaveTheirTextsAlignmentsAndFonts) {
  for (vcl::TLabel* heading : {Form->Label1, Form->Label2}) {
    SCOPED_TRACE(heading->Name());
    EXPECT_EQ(heading->Alignment(), vcl::taCenter);
    EXPECT_FALSE(heading->AutoSize());
    // The headings take their font from the form, so the name and height below repeat the form's
    // own; the elapsed times further down switch this off and carry their own font.
    EXPECT_TRUE(heading->ParentFont());
    EXPECT_EQ(heading->Font()->Name(), "MS Sans Serif");
    EXPECT_EQ(heading->Font()->Height(), -11);
  }
  EXPECT_EQ(Form->Label1->Caption(), "Zeit 1");
  EXPECT_EQ(Form->Label2->Caption(), "Zeit 2");

  for (vcl::TLabel* elapsed : {Form->lbStopTime1, Form->lbStopTime2}) {
    SCOPED_TRACE(elapsed->Name());
    // Empty until a tick writes the first elapsed time.
    EXPECT_EQ(elapsed->Caption(), "");
    EXPECT_EQ(elapsed->Alignment(), vcl::taRightJustify);
    EXPECT_FALSE(elapsed->AutoSize());
    EXPECT_FALSE(elapsed->ParentFont());
    EXPECT_EQ(elapsed->Font()->Name(), "Arial");
    EXPECT_EQ(elapsed->Font()->Height(), -15);
    EXPECT_EQ(elapsed->Font()->Style(), vcl::TFontStyles{vcl::fsBold});
    EXPECT_EQ(elapsed->Font()->Color(), vcl::clNavy);
  }
}

TEST_F(LayoutTest, ButtonsHaveTheirCaptionsAndKeyboardOrder) {
  const std::vector<std::pair<vcl::TButton*, const char*>> captions = {
      {Form->ButtonHide, "Ausblenden"}, {Form->BtnSetInTopLeftCorner, "In Ecke setzen"},
      {Form->BtnStartTimer1, "Start"},  {Form->BtnStopTimer1, "Stopp"},
      {Form->btnResetTimer1, "Reset"},  {Form->BtnStartTimer2, "Start"},
      {Form->BtnStopTimer2, "Stopp"},   {Form->btnResetTimer2, "Reset"},
  };
  // The table above serves twice: its order is also the expected tab order. A new button therefore
  // has to be entered at its place in the keyboard order, not simply at the end.
  std::vector<vcl::TWinControl*> expectedOrder;
  for (const auto& [button, caption] : captions) {
    SCOPED_TRACE(button->Name());
    EXPECT_EQ(button->Caption(), caption);
    EXPECT_TRUE(button->TabStop());
    EXPECT_TRUE(button->OnClick);
    expectedOrder.push_back(button);
  }
  EXPECT_EQ(Form->TabList(), expectedOrder);
}

TEST_F(LayoutTest, EtchedLinesAreBottomAndLeftLines) {
  EXPECT_EQ(Form->Bevel1->Shape(), vcl::bsBottomLine);
  EXPECT_EQ(Form->Bevel2->Shape(), vcl::bsBottomLine);
  EXPECT_EQ(Form->Bevel3->Shape(), vcl::bsLeftLine);
  for (vcl::TBevel* bevel : {Form->Bevel1, Form->Bevel2, Form->Bevel3}) {
    EXPECT_EQ(bevel->Style(), vcl::bsLowered) << bevel->Name();
  }
}

TEST_F(LayoutTest, HeaderBarsAreFramelessGradientsWithBoldCaptions) {
  const std::vector<std::pair<vcl::TLMDFill*, const char*>> bars = {
      {Form->LMDFillDateTime, " Heute"},
      {Form->LMDFillStopWatch, " Stoppuhr"},
  };
  for (const auto& [bar, caption] : bars) {
    SCOPED_TRACE(bar->Name());
    EXPECT_EQ(bar->Caption()->Caption(), caption);
    EXPECT_EQ(bar->Caption()->Alignment(), vcl::agCenterLeft);
    const vcl::TFont* font = bar->Caption()->Font();
    EXPECT_EQ(font->Name(), "MS Sans Serif");
    EXPECT_EQ(font->Height(), -11);
    EXPECT_EQ(font->Style(), vcl::TFontStyles{vcl::fsBold});
    EXPECT_EQ(font->Color(), vcl::clCaptionText);
    EXPECT_EQ(font->Charset(), vcl::DEFAULT_CHARSET);

    EXPECT_EQ(bar->FillObject()->Style(), vcl::sfGradient);
    const vcl::TLMDGradient* gradient = bar->FillObject()->Gradient();
    EXPECT_EQ(gradient->Style(), vcl::gstHorizontal);
    EXPECT_EQ(gradient->Color(), vcl::clActiveCaption);
    EXPECT_EQ(gradient->EndColor(), vcl::clInactiveCaption);
    EXPECT_EQ(gradient->ColorCount(), 236);
    // An ASSERT, because front() and back() on an empty list would be undefined.
    ASSERT_EQ(gradient->Colors().size(), 236u);
    // The gradient keeps its end points as system colours but its computed steps as plain RGB
    // values, so the expected ends go through ColorToRGB first.
    EXPECT_EQ(gradient->Colors().front(), vcl::ColorToRGB(vcl::clActiveCaption));
    EXPECT_EQ(gradient->Colors().back(), vcl::ColorToRGB(vcl::clInactiveCaption));

    EXPECT_EQ(bar->Bevel()->Mode(), vcl::bmCustom);
    EXPECT_EQ(bar->Bevel()->StandardStyle(), vcl::lsSingleLowered);
    // Custom mode without edges: the gradient fills the whole bar.
    EXPECT_EQ(bar->FillRect(), At(0, 0, 201, 17));
  }
}

TEST_F(LayoutTest, TimerRunsAtAQuarterSecondFromCreation) {
  EXPECT_EQ(Form->Timer->Interval(), 250u);
  EXPECT_TRUE(Form->Timer->Enabled());
  EXPECT_TRUE(Form->Timer->OnTimer());
  // Enabled is backed by a running platform timer, and creating the form has started no second
  // one.
  EXPECT_EQ(win32::ActiveTimerCount(), 1);
}

TEST_F(LayoutTest, TrayIconHasItsMenuAndTheApplicationIcon) {
  TOrbexShellTrayIcon* tray = Form->OrbexShellTrayIcon;
  EXPECT_EQ(tray->PopupMenu(), Form->PopupMenuShellTray);
  // The design-time tip stands until the first tick.
  EXPECT_EQ(tray->TipText(), "Uhr");
  // Two empty icons would compare equal, so the application's icon must be known to hold an image
  // before the tray's is compared with it.
  ASSERT_FALSE(App->Icon()->Empty());
  EXPECT_EQ(tray->Icon()->Image(), App->Icon()->Image());
  // Nothing is in the notification area before "Ausblenden".
  EXPECT_TRUE(win32::ShellIcons().empty());

  vcl::TMenuItem* items = Form->PopupMenuShellTray->Items();
  // The count is asserted before the items are fetched by index: position 0 shows the window,
  // position 1 ends the program.
  ASSERT_EQ(items->Count(), 2);
  EXPECT_EQ(items->Items(0), Form->PpMnuShow);
  EXPECT_EQ(items->Items(1), Form->PpMnuTerminate);
  EXPECT_EQ(Form->PpMnuShow->Caption(), "Anzeigen");
  EXPECT_EQ(Form->PpMnuTerminate->Caption(), "Beenden");
  EXPECT_TRUE(Form->PpMnuShow->OnClick);
  EXPECT_TRUE(Form->PpMnuTerminate->OnClick);
}

TEST_F(LayoutTest, ApplicationIconIsA32PixelImageWithSmoothAlpha) {
  const QImage icon = App->Icon()->Image();
  EXPECT_EQ(icon.size(), QSize(32, 32));
  ASSERT_TRUE(icon.hasAlphaChannel());
  const QImage argb = icon.convertToFormat(QImage::Format_ARGB32);
  int transparent = 0;
  int partial = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const int alpha = qAlpha(argb.pixel(x, y));
      // Alpha 0 counts as clear and 1 to 254 as partial; fully opaque pixels count as neither. An
      // icon with a plain on-or-off mask would leave partial at 0 and fail below.
      if (alpha == 0) ++transparent;
      if (alpha > 0 && alpha < 255) ++partial;
    }
  }
  // The corners outside the round face are clear, its edge is smoothed.
  EXPECT_EQ(qAlpha(argb.pixel(0, 0)), 0);
  EXPECT_GT(transparent, 0);
  EXPECT_GT(partial, 0);
}

TEST_F(LayoutTest, TheApplicationIconCarriesEveryTraySizeAsItsOwnRendering) {
  // Each size is the very PNG that is installed for it, read without an
  // image plugin (whose pages every running program would carry).
  std::ifstream maps("/proc/self/maps");
  // The maps file lists what is loaded into this process. It has to be read before the PNG files
  // are opened below, since Qt's image reader may itself load plugins. Matching lines are
  // collected so that a failure shows which ones were there.
  std::string plugins;
  for (std::string line; std::getline(maps, line);)
    if (line.find("/imageformats/") != std::string::npos) plugins += line + '\n';
  EXPECT_EQ(plugins, "");
  const std::vector<QImage> images = App->Icon()->Images();
  std::vector<int> sizes;
  for (const QImage& image : images) {
    sizes.push_back(image.width());
    // The directory is a string literal joined to the pattern at compile time; a width of 16
    // selects "uhr-16.png".
    const QString path = QStringLiteral(UHR_ICON_DIR "/uhr-%1.png").arg(image.width());
    const QImage rendering(path);
    ASSERT_FALSE(rendering.isNull()) << path.toStdString();
    // Both sides are brought to one pixel format, so that a mere difference in storage does not
    // count as a different picture.
    EXPECT_TRUE(image.convertToFormat(QImage::Format_ARGB32) == rendering.convertToFormat(QImage::Format_ARGB32))
        << "the " << image.width() << "-pixel image is not " << path.toStdString();
  }
  // The order counts too: the check at double scale below relies on index 4 being the 48-pixel
  // image.
  EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64}));

  // The tray icon and the handle it hands to the shell carry every size.
  TOrbexShellTrayIcon* tray = Form->OrbexShellTrayIcon;
  EXPECT_EQ(tray->Icon()->Images(), images);
  EXPECT_EQ(win32::IconImages(tray->Icon()->Handle()), images);

  // So does the window's icon: the window manager and the task bar take the
  // rendering of the size they show, at 2 x too.
  const QIcon windowIcon = QApplication::windowIcon();
  // Premultiplying loses colour detail at low alpha, and a fully clear pixel becomes 0 whatever
  // its colour was. Both images go through the same conversion, so that this loss cannot make them
  // differ.
  const auto same = [](const QImage& a, const QImage& b) {
    return a.convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
           b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  for (const QImage& image : images)
    EXPECT_TRUE(same(windowIcon.pixmap(image.size()).toImage(), image)) << image.width();
  // 24 logical pixels at a ratio of 2.0 need 48 device pixels, so the 48-pixel rendering is
  // expected rather than an enlarged 24-pixel one.
  const QImage atTwice = windowIcon.pixmap(QSize(24, 24), 2.0).toImage();
  EXPECT_TRUE(same(atTwice, images[4])) << atTwice.width();
}

TEST_F(LayoutTest, FormCreateSetsUpCanvasAndStopWatches) {
  const vcl::TCanvas* canvas = Form->Canvas();
  EXPECT_EQ(canvas->Brush()->Style(), vcl::bsSolid);
  // Today's button face as a fixed colour, not the system colour.
  EXPECT_FALSE(vcl::IsSystemColor(canvas->Brush()->Color()));
  // The brush already holds the resolved value, so it is compared with the result of ColorToRGB
  // and not with clBtnFace itself.
  EXPECT_EQ(static_cast<win32::COLORREF>(canvas->Brush()->Color()), vcl::ColorToRGB(vcl::clBtnFace));
  EXPECT_EQ(canvas->Font()->Name(), "Arial");
  EXPECT_EQ(canvas->Font()->Size(), 12);
  // 12 points at 96 pixels per inch: 12 * 96 / 72 = 16, negative as a character height.
  EXPECT_EQ(canvas->Font()->Height(), -16);
  EXPECT_EQ(canvas->Font()->Style(), vcl::TFontStyles{vcl::fsBold});
  EXPECT_EQ(canvas->Font()->Color(), vcl::clWindowText);

  EXPECT_FALSE(Form->InTimer());
  // Read from the clock of elapsed time, which stands at 0 when the test begins.
  const TClockTime created = 0;
  // With equal start and stop times, both watches begin with an elapsed time of zero.
  for (const TStopWatch* stopWatch : {&Form->StopWatch1(), &Form->StopWatch2()}) {
    EXPECT_FALSE(stopWatch->Running);
    EXPECT_EQ(stopWatch->StartTime, created);
    EXPECT_EQ(stopWatch->StopTime, created);
  }
}

TEST_F(LayoutTest, FirstShowingFocusesAusblenden) {
  EXPECT_FALSE(Form->Visible());
  ShowWindow();
  EXPECT_TRUE(Form->Visible());
  // ButtonHide is the first entry of the tab order checked above, and it receives the focus
  // without a click or key press.
  EXPECT_TRUE(Form->ButtonHide->Focused());
}

} // namespace
} // namespace uhr::test
