/*
 * Turns the fonts, brushes and colours of a layout into Qt's, and paints texts and filled
 * rectangles on an image. The setters of TFont and TBrush call OnChange when a value really
 * changes, while TCanvas compares settings at each use instead: Fonts() rebuilds the Qt font once
 * the TFont no longer matches the cached one. The canvas also keeps a list of the texts that still
 * stand on its surface, so that writing the same text again at the same place costs nothing. That
 * list must stay true to the image: drawing goes through Covered, and whoever erases the image by
 * other means has to call SurfaceErased.
 */
#include "platform/vcl/controls/Graphics.h"

#include "platform/vcl/controls/Screen.h"
#include "platform/vcl/layout/PropertyTable.h"
#include "platform/vcl/runtime/FontSetup.h"
#include "platform/win32/user/User.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QString>
#include <QTextLayout>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace vcl {

namespace {

struct TColorName {
  const char* Name;
  TColor Color;
};

// IdentToColor searches this table from the top, and a name missing here makes ReadColor reject
// the layout's value.
constexpr TColorName ColorNames[] = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption},
    {"clWindow", clWindow},
    {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText},
    {"clBtnHighlight", clBtnHighlight},
};

} // namespace

// Computes a * b / d in 64 bits, so the product cannot overflow before the division. -1 stands for
// a zero divisor and for a result outside int, and cannot be told from a true -1. Example:
// MulDiv(8, 96, 72) is (768 + 36) / 72 = 11.
int MulDiv(int a, int b, int d) {
  if (d == 0) {
    return -1;
  }
  std::int64_t numerator = static_cast<std::int64_t>(a) * b;
  std::int64_t denominator = d;
  // The sign moves to the numerator, because the rounding below needs a positive divisor.
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  // Adding half the divisor to the magnitude rounds halves away from zero.
  std::int64_t magnitude = ((numerator < 0 ? -numerator : numerator) + denominator / 2) / denominator;
  std::int64_t result = numerator < 0 ? -magnitude : magnitude;
  if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) {
    return -1;
  }
  return static_cast<int>(result);
}

// A system colour carries its index in the low byte and is looked up at each call, so the result
// follows the current scheme. For other colours the bits above the 24 of the RGB value are cut
// off.
win32::COLORREF ColorToRGB(TColor color) {
  if (IsSystemColor(color)) {
    return win32::GetSysColor(static_cast<int>(color & 0xFF));
  }
  return static_cast<win32::COLORREF>(color) & 0xFFFFFF;
}

QColor ToQColor(TColor color) {
  win32::COLORREF rgb = ColorToRGB(color);
  return QColor(win32::GetRValue(rgb), win32::GetGValue(rgb), win32::GetBValue(rgb));
}

// For an unknown name color keeps the value it had.
bool IdentToColor(const std::string& name, TColor& color) {
  for (const TColorName& entry : ColorNames) {
    if (SameText(name, entry.Name)) {
      color = entry.Color;
      return true;
    }
  }
  return false;
}

// A number is taken as it stands; ColorToRGB later decides whether it means a system colour. An
// identifier must be in ColorNames.
TColor ReadColor(const TLayoutValue& value, const std::string& property) {
  if (value.Kind() == TLayoutValue::vkInteger) {
    return value.AsInteger();
  }
  TColor color = clBlack;
  if (value.Kind() == TLayoutValue::vkIdentifier && IdentToColor(value.AsIdentifier(), color)) {
    return color;
  }
  // No return follows, so the function relies on Invalid not coming back.
  value.Invalid(property);
}

// ---- TFont ----

TFont::TFont() : FPixelsPerInch(Screen->PixelsPerInch()) { FHeight = -MulDiv(8, FPixelsPerInch, 72); }

// An empty name is ignored and the font keeps the one it has.
void TFont::SetName(const std::string& name) {
  if (name.empty() || name == FName) {
    return;
  }
  FName = name;
  Changed();
}

void TFont::SetHeight(int height) {
  if (height == FHeight) {
    return;
  }
  FHeight = height;
  Changed();
}

// Points are the negated height converted at the font's own density: height -11 at 96 pixels per
// inch gives MulDiv(-11, 72, 96) = -8, so size 8. A positive height reads as a negative size.
int TFont::Size() const { return -MulDiv(FHeight, 72, FPixelsPerInch); }

// Only the height is stored, so a size is rounded to whole pixels: 8 points at 96 pixels per inch
// become height -11.
void TFont::SetSize(int points) { SetHeight(-MulDiv(points, FPixelsPerInch, 72)); }

void TFont::SetStyle(TFontStyles style) {
  if (style == FStyle) {
    return;
  }
  FStyle = style;
  Changed();
}

void TFont::SetColor(TColor color) {
  if (color == FColor) {
    return;
  }
  FColor = color;
  Changed();
}

void TFont::SetCharset(int charset) {
  if (charset == FCharset) {
    return;
  }
  FCharset = charset;
  Changed();
}

void TFont::Changed() {
  if (OnChange) {
    OnChange(this);
  }
}

// Copies the five settings and calls OnChange at most once, after all of them are in place, so a
// handler never sees a half-copied font. FPixelsPerInch stays as it is: the height in pixels is
// taken over, and Size may differ between fonts of different densities. A null source, or one of
// another class, ends in AssignError, which must not return since font is used right after.
void TFont::Assign(const TPersistent* source) {
  const TFont* font = dynamic_cast<const TFont*>(source);
  if (font == nullptr) {
    AssignError(source);
  }
  if (font == this) {
    return;
  }
  // Compared before the copying, as afterwards no difference would be left to see.
  bool changed = FName != font->FName || FHeight != font->FHeight || !(FStyle == font->FStyle) ||
                 FColor != font->FColor || FCharset != font->FCharset;
  FName = font->FName;
  FHeight = font->FHeight;
  FStyle = font->FStyle;
  FColor = font->FColor;
  FCharset = font->FCharset;
  if (changed) {
    Changed();
  }
}

// Each row passes its value through the setter, so reading a layout reports changes as code does.
// A name missing from the table goes on to TPersistent.
bool TFont::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
  static const TEnumName<int> charsets[] = {{DEFAULT_CHARSET, "DEFAULT_CHARSET"}, {ANSI_CHARSET, "ANSI_CHARSET"}};
  // The pitch is read and checked but changes nothing: fonts are chosen by name.
  enum TFontPitch { fpDefault, fpFixed, fpVariable };
  static const TEnumName<TFontPitch> pitches[] = {
      {fpDefault, "fpDefault"}, {fpFixed, "fpFixed"}, {fpVariable, "fpVariable"}};
  static const TEnumName<TFontStyle> styles[] = {
      {fsBold, "fsBold"}, {fsItalic, "fsItalic"}, {fsUnderline, "fsUnderline"}, {fsStrikeOut, "fsStrikeOut"}};
  static const TPropertyRow<TFont> properties[] = {
      {"Name", [](TFont& font, const TPropertyInput& in) { font.SetName(in.Value.AsString()); }},
      {"Height", [](TFont& font, const TPropertyInput& in) { font.SetHeight(in.Value.AsInteger()); }},
      {"Size", [](TFont& font, const TPropertyInput& in) { font.SetSize(in.Value.AsInteger()); }},
      {"Color", [](TFont& font, const TPropertyInput& in) { font.SetColor(ReadColor(in.Value, in.Name)); }},
      // A number or one of the names.
      {"Charset",
       [](TFont& font, const TPropertyInput& in) {
         font.SetCharset(in.Value.Kind() == TLayoutValue::vkInteger ? in.Value.AsInteger() : in.Enum(charsets));
       }},
      {"Pitch", [](TFont&, const TPropertyInput& in) { in.Enum(pitches); }},
      {"Style", [](TFont& font, const TPropertyInput& in) { font.SetStyle(in.EnumSet(styles)); }},
  };
  return ReadProperties(*this, properties, name, value, reader) || TPersistent::ReadProperty(name, value, reader);
}

// Builds a new Qt font at each call; TFontCache keeps the result for the canvas. The pixel size is
// at least 1, since Qt refuses 0. Colour and charset are not part of the Qt font: the canvas sets
// the colour on its painter.
QFont TFont::QtFont() const {
  QFont font(QString::fromUtf8(FName));
  // A negative height is the em height; a positive one is the cell height,
  // taken here as an em height of that many pixels.
  font.setPixelSize(std::max(1, std::abs(FHeight)));
  font.setBold(FStyle.Contains(fsBold));
  font.setItalic(FStyle.Contains(fsItalic));
  font.setUnderline(FStyle.Contains(fsUnderline));
  font.setStrikeOut(FStyle.Contains(fsStrikeOut));
  // Comes last, so that it gets the font with its size and style already set.
  FitToDesignedWidths(font, FName);
  return font;
}

namespace {

// Undoes the sRGB transfer curve for each channel and weights the results by the eye's
// sensitivity, giving 0 for black and 1 for white.
double RelativeLuminance(const QColor& color) {
  auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.red()) + 0.7152 * linear(color.green()) + 0.0722 * linear(color.blue());
}

// The worst contrast counts, as the text has to be legible on each of the backgrounds. The start
// value 21 is the highest ratio there is, black on white: (1 + 0.05) / (0 + 0.05).
double LeastContrast(const QColor& text, std::initializer_list<QColor> backgrounds) {
  double least = 21;
  for (const QColor& background : backgrounds) {
    least = std::min(least, ContrastRatio(text, background));
  }
  return least;
}

} // namespace

// The order of the two colours does not matter; equal colours give 1.
double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Keeps the wanted colour while it contrasts enough with each background, otherwise takes black or
// white, whichever has the better worst case; a tie goes to black. On a mid grey of 128 black
// reaches about 5.3 and white about 3.9, so black is taken.
QColor ReadableColor(const QColor& text, std::initializer_list<QColor> backgrounds) {
  if (LeastContrast(text, backgrounds) >= ReadableContrast) {
    return text;
  }
  const QColor black(0, 0, 0);
  const QColor white(255, 255, 255);
  return LeastContrast(black, backgrounds) >= LeastContrast(white, backgrounds) ? black : white;
}

// A label of fixed size keeps its place in the layout, and a line on a
// canvas its room, whatever family the desktop serves for the font. A text
// 48.3 pixels wide, right-aligned in 48, would start a third of a pixel
// outside.
QFont FittedFont(QFont font, const QString& text, int width) {
  // With no room there is nothing to fit to: the font comes back unchanged, and the caller has to
  // cut the text itself.
  if (width <= 0 || text.isEmpty()) {
    return font;
  }
  qreal advance = QFontMetricsF(font).horizontalAdvance(text);
  if (advance <= width) {
    return font;
  }
  const int initial = font.stretch() == QFont::AnyStretch ? 100 : font.stretch();
  // The first guess assumes that the width grows in step with the stretch: 120 pixels into 100
  // gives 83. Real fonts deviate from that, so the loop measures and goes down by one until the
  // text fits or 50 is reached.
  int stretch = std::max(50, static_cast<int>(initial * width / advance));
  for (; stretch >= 50; --stretch) {
    font.setStretch(stretch);
    advance = QFontMetricsF(font).horizontalAdvance(text);
    if (advance <= width) {
      return font;
    }
  }
  font.setStretch(50);
  // Only when half the width is still too much does the size shrink, a pixel at a time. The font
  // must be sized in pixels, as QtFont does it: for one sized in points pixelSize() is -1 and this
  // loop does not run. Even at one pixel the text may stay too wide.
  for (int pixels = font.pixelSize() - 1; pixels >= 1 && advance > width; --pixels) {
    font.setPixelSize(pixels);
    advance = QFontMetricsF(font).horizontalAdvance(text);
  }
  return font;
}

// ---- TBrush ----

void TBrush::SetColor(TColor color) {
  if (color == FColor) {
    return;
  }
  FColor = color;
  if (OnChange) {
    OnChange(this);
  }
}

void TBrush::SetStyle(TBrushStyle style) {
  if (style == FStyle) {
    return;
  }
  FStyle = style;
  if (OnChange) {
    OnChange(this);
  }
}

// Goes through the setters, so OnChange may run twice, the first time with the new colour and
// still the old style.
void TBrush::Assign(const TPersistent* source) {
  const TBrush* brush = dynamic_cast<const TBrush*>(source);
  if (brush == nullptr) {
    AssignError(source);
  }
  SetColor(brush->FColor);
  SetStyle(brush->FStyle);
}

bool TBrush::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
  static const TEnumName<TBrushStyle> styles[] = {{bsSolid, "bsSolid"}, {bsClear, "bsClear"}};
  static const TPropertyRow<TBrush> properties[] = {
      {"Color", [](TBrush& brush, const TPropertyInput& in) { brush.SetColor(ReadColor(in.Value, in.Name)); }},
      {"Style", [](TBrush& brush, const TPropertyInput& in) { brush.SetStyle(in.Enum(styles)); }},
  };
  return ReadProperties(*this, properties, name, value, reader) || TPersistent::ReadProperty(name, value, reader);
}

// ---- TCanvas ----

namespace {

// The canvas keeps the measurements of this many texts (the lines a window
// writes over and over, each measured by the program after writing it) and
// remembers this many texts standing on its surface.
constexpr std::size_t KeptMeasurements = 8;
// TextOutWithin compares each new text with all of these, so the number also bounds that search.
constexpr std::size_t KeptStandingTexts = 16;
// Wider than any text on one line; a text line's width is a 26.6 fixed-point
// number inside Qt.
constexpr qreal MaxLineWidth = 1 << 20;

// Right and bottom edges are exclusive: rectangles spanning 0 to 10 and 10 to 20 only touch and do
// not meet.
bool Meet(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

QColor FromRGB(win32::COLORREF rgb) {
  return QColor(win32::GetRValue(rgb), win32::GetGValue(rgb), win32::GetBValue(rgb));
}

} // namespace

// The settings of a TFont that make its Qt font, that Qt font and its
// metrics.
struct TCanvas::TFontCache {
  std::string Name;
  int Height = 0;
  TFontStyles Style;
  int Charset = DEFAULT_CHARSET;
  QFont Font;
  QFontMetrics Metrics;

  // Metrics is built from Font, so Font has to stay declared before it.
  explicit TFontCache(const TFont& font)
      : Name(font.Name()),
        Height(font.Height()),
        Style(font.Style()),
        Charset(font.Charset()),
        Font(font.QtFont()),
        Metrics(Font) {}
  // The colour is left out on purpose of the match: it does not alter glyphs or widths, and
  // TextOutWithin compares it on its own.
  bool Matches(const TFont& font) const {
    return Height == font.Height() && Style == font.Style() && Charset == font.Charset() && Name == font.Name();
  }
};

// The image is not owned: it has to outlive the canvas's use of it. A null target is allowed and
// makes drawing do nothing, while measuring still works.
TCanvas::TCanvas(QImage* target)
    : FTarget(target), FBrush(std::make_unique<TBrush>()), FFont(std::make_unique<TFont>()) {}

// Defined here, where TFontCache is complete, because destroying the cache needs the whole type.
TCanvas::~TCanvas() = default;

bool TCanvas::HasSurface() { return FTarget != nullptr && !FTarget->isNull(); }

// origin is the canvas position of the image's top-left pixel; the painters shift by its negative.
// Here the image starts at the canvas's own origin, whatever rectangle is asked for.
QImage* TCanvas::Surface(const TRect&, QPointF& origin) {
  origin = QPointF();
  return HasSurface() ? FTarget : nullptr;
}

void TCanvas::SurfaceChanged(const TRect&) {}

void TCanvas::TextsChanged() {}

// Copies, in the order of drawing, so the caller's list is unaffected by later drawing.
std::vector<TCanvas::TTextOnSurface> TCanvas::TextsOnSurface() const {
  std::vector<TTextOnSurface> texts;
  texts.reserve(FStanding.size());
  for (const TStandingText& standing : FStanding) {
    texts.push_back(TTextOnSurface{standing.Place, standing.Text, standing.Cell});
  }
  return texts;
}

// The returned reference holds until a later call finds the font changed and replaces the cache.
const TCanvas::TFontCache& TCanvas::Fonts() const {
  if (!FFontCache || !FFontCache->Matches(*FFont)) {
    FFontCache = std::make_unique<TFontCache>(*FFont);
    // Texts that stand were drawn in another font: in this one, each is
    // drawn again.
    ++FFontGeneration;
    // The kept widths belong to the old font. The replacement index starts over with the emptied
    // list.
    FMeasurements.clear();
    FNextMeasurement = 0;
  }
  return *FFontCache;
}

// Fonts() has to run before the search, since it throws away widths measured in an earlier font.
int TCanvas::Measure(const std::string& text) const {
  const TFontCache& fonts = Fonts();
  for (const TMeasurement& measurement : FMeasurements) {
    if (measurement.Text == text) {
      return measurement.Width;
    }
  }
  int width = fonts.Metrics.horizontalAdvance(QString::fromUtf8(text));
  Remember(text, width);
  return width;
}

// Overwrites the entry of the same text, so no text is kept twice. Once the list is full, the
// slots are reused in turn: the ninth text replaces slot 0, the tenth slot 1.
void TCanvas::Remember(const std::string& text, int width) const {
  for (TMeasurement& measurement : FMeasurements) {
    if (measurement.Text == text) {
      measurement.Width = width;
      return;
    }
  }
  if (FMeasurements.size() < KeptMeasurements) {
    FMeasurements.push_back(TMeasurement{text, width});
  } else {
    FMeasurements[FNextMeasurement] = TMeasurement{text, width};
    FNextMeasurement = (FNextMeasurement + 1) % KeptMeasurements;
  }
}

// Forgets the standing texts whose cells meet rect and tells whether there were any. It does not
// call TextsChanged; that is left to the caller.
bool TCanvas::Covered(const TRect& rect) {
  return std::erase_if(FStanding, [&rect](const TStandingText& standing) { return Meet(standing.Cell, rect); }) > 0;
}

void TCanvas::SurfaceErased(const TRect& rect) {
  if (Covered(rect)) {
    TextsChanged();
  }
}

void TCanvas::SurfaceErased() {
  if (FStanding.empty()) {
    return;
  }
  FStanding.clear();
  TextsChanged();
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  TextOutWithin(x, y, text, std::numeric_limits<int>::max());
}

// Draws text with its cell's top-left corner at x, y, narrowed to room when it is wider, and
// returns the width of the cell, or 0 without a surface. A text already standing there with the
// same look is not drawn again.
int TCanvas::TextOutWithin(int x, int y, const std::string& text, int room) {
  // Without a surface nothing is drawn, and nothing is measured for it.
  if (!HasSurface()) {
    return 0;
  }
  const TFontCache& fonts = Fonts();
  // Colours are resolved to RGB before the comparison below, so that a changed system colour
  // counts as a different look and the text is drawn anew.
  win32::COLORREF fontColor = ColorToRGB(FFont->Color());
  win32::COLORREF brushColor = ColorToRGB(FBrush->Color());
  TBrushStyle brushStyle = FBrush->Style();
  // On its own background a text is drawn readable: the brush keeps the
  // colour it was given (the window's face of start-up), while a system
  // colour of the font follows the scheme in force.
  if (brushStyle == bsSolid) {
    const QColor readable = ReadableColor(FromRGB(fontColor), {FromRGB(brushColor)});
    fontColor = win32::RGB(static_cast<win32::BYTE>(readable.red()), static_cast<win32::BYTE>(readable.green()),
                           static_cast<win32::BYTE>(readable.blue()));
  }
  // A clear brush draws no background, whatever its colour.
  for (const TStandingText& standing : FStanding) {
    // FontGeneration stands for all font settings but the colour. A font changed and changed back
    // between two uses of the canvas still matches; one used in between has a new generation.
    if (standing.Place == TPoint{x, y} && standing.Text == text && standing.FontGeneration == FFontGeneration &&
        standing.Room == room && standing.FontColor == fontColor && standing.BrushStyle == brushStyle &&
        (brushStyle == bsClear || standing.BrushColor == brushColor)) {
      return standing.Cell.Width();
    }
  }

  // One shaping gives both the cell's width and the glyphs drawn; a text
  // too wide for its room is shaped once more in the fitted font.
  QString qtext = QString::fromUtf8(text);
  QTextLayout layout(qtext, fonts.Font);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  // The returned line belongs to the layout and is good until the layout is shaped again. The huge
  // line width keeps the text from being cut into a second line.
  auto shape = [&layout] {
    layout.beginLayout();
    QTextLine shaped = layout.createLine();
    if (shaped.isValid()) {
      shaped.setLineWidth(MaxLineWidth);
    }
    layout.endLayout();
    return shaped;
  };
  QTextLine line = shape();
  int width = line.isValid() ? qRound(line.horizontalAdvance()) : 0;
  // The natural width is remembered, before any fitting, so TextWidth right after agrees with the
  // shaping done here and does not depend on room.
  Remember(text, width);
  if (line.isValid() && line.horizontalAdvance() > room) {
    const int fit = std::max(room, 0);
    layout.setFont(FittedFont(fonts.Font, qtext, fit));
    line = shape();
    // The limit is needed because FittedFont may give up, or return the font unchanged when fit is
    // 0; the cell then stays within the room and the clipping cuts the rest.
    width = line.isValid() ? std::min(qRound(line.horizontalAdvance()), fit) : 0;
  }
  // The height comes from the unfitted font, so a narrowed text fills a cell as high as its
  // neighbours'.
  QRect cell(x, y, width, fonts.Metrics.height());
  // Built from left plus width, because QRect's own right() and bottom() lie one pixel inside the
  // exclusive edges that TRect uses.
  TRect drawn{cell.left(), cell.top(), cell.left() + cell.width(), cell.top() + cell.height()};
  QPointF origin;
  QImage* surface = Surface(drawn, origin);
  if (surface == nullptr || surface->isNull()) {
    return 0;
  }
  {
    // The block ends the painter before SurfaceChanged lets others at the image.
    QPainter painter(surface);
    painter.translate(-origin);
    // Nothing outside the text's own cell is touched, not even by a glyph
    // that reaches beyond its advance.
    painter.setClipRect(cell);
    if (brushStyle == bsSolid) {
      painter.fillRect(cell, FromRGB(brushColor));
    }
    painter.setPen(FromRGB(fontColor));
    // The baseline on the whole pixel below the cell's top by the font's ascent.
    if (line.isValid()) {
      // draw takes the top of the line, so the line's own ascent is subtracted. With a font ascent
      // of 12 and a fitted line's ascent of 9 the line starts at y + 3, and its baseline is at y +
      // 12 like that of an unfitted text.
      layout.draw(&painter, QPointF(x, y + fonts.Metrics.ascent() - line.ascent()));
    }
  }
  // Must come before the new entry is added, which would otherwise be removed by its own cell. The
  // result is not needed, as TextsChanged runs below in any case.
  Covered(drawn);
  if (FStanding.size() >= KeptStandingTexts) {
    // The oldest text drops out of the list but stays on the image; written again, it is simply
    // drawn again.
    FStanding.erase(FStanding.begin());
  }
  FStanding.push_back(
      TStandingText{TPoint{x, y}, text, FFontGeneration, room, fontColor, brushStyle, brushColor, drawn});
  SurfaceChanged(drawn);
  TextsChanged();
  return width;
}

// Does nothing with a clear brush or an empty rectangle.
void TCanvas::FillRect(const TRect& rect) {
  if (FBrush->Style() != bsSolid || rect.Width() <= 0 || rect.Height() <= 0 || !HasSurface()) {
    return;
  }
  QPointF origin;
  QImage* surface = Surface(rect, origin);
  if (surface == nullptr || surface->isNull()) {
    return;
  }
  {
    QPainter painter(surface);
    painter.translate(-origin);
    painter.fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), ToQColor(FBrush->Color()));
  }
  // The list is brought up to date before either notification runs, so both find it matching the
  // image.
  const bool covered = Covered(rect);
  SurfaceChanged(rect);
  if (covered) {
    TextsChanged();
  }
}

int TCanvas::TextWidth(const std::string& text) const { return Measure(text); }

// The height is that of the font's line, the same for every text.
int TCanvas::TextHeight(const std::string&) const { return Fonts().Metrics.height(); }

TSize TCanvas::TextExtent(const std::string& text) const { return TSize{Measure(text), Fonts().Metrics.height()}; }

} // namespace vcl
