/*
 * Paints a bar in three layers: a one-pixel frame, a solid or gradient fill, and a line of text.
 * The settings live in small objects that report changes through OnChange; a nested font or
 * gradient reports through the object holding it, and the bar's constructor ties the outer three
 * to Invalidate. Layout values arrive through ReadProperty and go through the same setters that
 * code uses, so both ways lead to a repaint. At paint time the inputs of the fill are gathered
 * into a key, and the fill is rendered again only when that key differs from the last one.
 */
#include "platform/vcl/controls/LMDFill.h"

#include "platform/vcl/layout/ClassRegistry.h"
#include "platform/vcl/layout/LayoutReader.h"
#include "platform/vcl/layout/PropertyTable.h"

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <iterator>

namespace vcl {

namespace {

// A COLORREF keeps red in its lowest byte, so 0x000000FF is pure red; QColor takes red, green and
// blue in that order.
QColor FromRGB(win32::COLORREF rgb) {
  return QColor(win32::GetRValue(rgb), win32::GetGValue(rgb), win32::GetBValue(rgb));
}

} // namespace

// ---- TLMDFillCaption ----

TLMDFillCaption::TLMDFillCaption() : FFont(std::make_unique<TFont>()) {
  // A change of the font is passed on as a change of the caption, with the caption as sender.
  // OnChange is looked up at the time of the call, so a handler assigned after construction is
  // reached too.
  FFont->OnChange = [this](TObject*) {
    if (OnChange) {
      OnChange(this);
    }
  };
}

void TLMDFillCaption::SetCaption(const std::string& caption) {
  if (caption == FCaption) {
    return;
  }
  FCaption = caption;
  if (OnChange) {
    OnChange(this);
  }
}

void TLMDFillCaption::SetAlignment(TLMDAlignment alignment) {
  if (alignment == FAlignment) {
    return;
  }
  FAlignment = alignment;
  if (OnChange) {
    OnChange(this);
  }
}

bool TLMDFillCaption::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
  static const TEnumName<TLMDAlignment> alignments[] = {
      {agTopLeft, "agTopLeft"},         {agTopCenter, "agTopCenter"},
      {agTopRight, "agTopRight"},       {agCenterLeft, "agCenterLeft"},
      {agCenter, "agCenter"},           {agCenterRight, "agCenterRight"},
      {agBottomLeft, "agBottomLeft"},   {agBottomCenter, "agBottomCenter"},
      {agBottomRight, "agBottomRight"},
  };
  using TRow = TPropertyRow<TLMDFillCaption>;
  // The rows are tried first; a name they do not handle goes on to the base class, whose answer is
  // returned. The enum table is static, which lets the lambdas use it without a capture.
  static const TRow properties[] = {
      {"Caption", [](TLMDFillCaption& c, const TPropertyInput& in) { c.SetCaption(in.Value.AsString()); }},
      {"Alignment", [](TLMDFillCaption& c, const TPropertyInput& in) { c.SetAlignment(in.Enum(alignments)); }},
      TRow::Part<&TLMDFillCaption::Font>("Font"),
  };
  return ReadProperties(*this, properties, name, value, reader) || TPersistent::ReadProperty(name, value, reader);
}

// ---- TLMDGradient ----

TLMDGradient::TLMDGradient() { Recompute(); }

void TLMDGradient::SetStyle(TLMDGradientStyle style) {
  if (style == FStyle) {
    return;
  }
  FStyle = style;
  // The direction does not affect the colour list, but Recompute is also what raises OnChange.
  Recompute();
}

// An equal colour is not skipped here: a system colour may stand for another RGB value by now, and
// setting it again brings the list up to date.
void TLMDGradient::SetColor(TColor color) {
  FColor = color;
  Recompute();
}

void TLMDGradient::SetEndColor(TColor color) {
  FEndColor = color;
  Recompute();
}

void TLMDGradient::SetColorCount(int count) {
  // The lower limit of 2 also keeps the divisor n - 1 in Recompute above zero. A count of 1
  // becomes 2, and 300 becomes 236.
  FColorCount = std::clamp(count, 2, 236);
  Recompute();
}

void TLMDGradient::Recompute() {
  // The system colours are resolved now; a later change of the colour
  // scheme reaches the list only with the next change of a setting.
  win32::COLORREF start = ColorToRGB(FColor);
  win32::COLORREF end = ColorToRGB(FEndColor);
  int n = FColorCount;
  // The first colour is exactly the start and the last exactly the end, as i = n - 1 adds the
  // whole difference. From 0 to 255 in 16 colours, i = 1 gives MulDiv(1, 255, 15) = 17; from 200
  // down to 100 in 5 colours, it gives 200 - 25 = 175.
  auto channel = [n](int from, int to, int i) { return from + MulDiv(i, to - from, n - 1); };
  // The list is rebuilt in place, and Colors() returns a reference to it, so iterators into it do
  // not outlive a change of a setting.
  FColors.clear();
  FColors.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Each channel lies between its start and end value, so within 0..255.
    int r = channel(win32::GetRValue(start), win32::GetRValue(end), i);
    int g = channel(win32::GetGValue(start), win32::GetGValue(end), i);
    int b = channel(win32::GetBValue(start), win32::GetBValue(end), i);
    FColors.push_back(
        win32::RGB(static_cast<win32::BYTE>(r), static_cast<win32::BYTE>(g), static_cast<win32::BYTE>(b)));
  }
  // The call from the constructor notifies nobody, because OnChange is still empty then.
  if (OnChange) {
    OnChange(this);
  }
}

bool TLMDGradient::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
  static const TEnumName<TLMDGradientStyle> styles[] = {{gstHorizontal, "gstHorizontal"}, {gstVertical, "gstVertical"}};
  static const TPropertyRow<TLMDGradient> properties[] = {
      {"Style", [](TLMDGradient& g, const TPropertyInput& in) { g.SetStyle(in.Enum(styles)); }},
      {"Color", [](TLMDGradient& g, const TPropertyInput& in) { g.SetColor(ReadColor(in.Value, in.Name)); }},
      {"EndColor", [](TLMDGradient& g, const TPropertyInput& in) { g.SetEndColor(ReadColor(in.Value, in.Name)); }},
      {"ColorCount",
       [](TLMDGradient& g, const TPropertyInput& in) { g.SetColorCount(in.Value.AsInteger(2, 236, in.Name)); }},
  };
  return ReadProperties(*this, properties, name, value, reader) || TPersistent::ReadProperty(name, value, reader);
}

// ---- TLMDFillObject ----

TLMDFillObject::TLMDFillObject() : FGradient(std::make_unique<TLMDGradient>()) {
  // A gradient change is reported with the fill object as sender, and it is reported even while
  // the style is not sfGradient.
  FGradient->OnChange = [this](TObject*) {
    if (OnChange) {
      OnChange(this);
    }
  };
}

void TLMDFillObject::SetStyle(TLMDFillStyle style) {
  if (style == FStyle) {
    return;
  }
  FStyle = style;
  if (OnChange) {
    OnChange(this);
  }
}

void TLMDFillObject::SetColor(TColor color) {
  // Skipping an equal value loses nothing here: only the TColor is stored, and the bar resolves it
  // at each paint.
  if (color == FColor) {
    return;
  }
  FColor = color;
  if (OnChange) {
    OnChange(this);
  }
}

bool TLMDFillObject::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
  static const TEnumName<TLMDFillStyle> styles[] = {
      {sfNone, "sfNone"}, {sfBrush, "sfBrush"}, {sfGradient, "sfGradient"}};
  using TRow = TPropertyRow<TLMDFillObject>;
  static const TRow properties[] = {
      {"Style", [](TLMDFillObject& f, const TPropertyInput& in) { f.SetStyle(in.Enum(styles)); }},
      {"Color", [](TLMDFillObject& f, const TPropertyInput& in) { f.SetColor(ReadColor(in.Value, in.Name)); }},
      TRow::Part<&TLMDFillObject::Gradient>("Gradient"),
  };
  return ReadProperties(*this, properties, name, value, reader) || TPersistent::ReadProperty(name, value, reader);
}

// ---- TLMDBevel ----

void TLMDBevel::SetMode(TLMDBevelMode mode) {
  if (mode == FMode) {
    return;
  }
  FMode = mode;
  if (OnChange) {
    OnChange(this);
  }
}

void TLMDBevel::SetStandardStyle(TLMDBevelStandardStyle style) {
  if (style == FStandardStyle) {
    return;
  }
  FStandardStyle = style;
  if (OnChange) {
    OnChange(this);
  }
}

// Both FillRect and the frame step of Paint go by this width, so the fill starts exactly where the
// frame ends.
int TLMDBevel::Width() const {
  // Custom mode has neither an inner nor an outer edge and no border.
  if (FMode == bmCustom || FStandardStyle == lsNone) {
    return 0;
  }
  return 1;
}

bool TLMDBevel::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
  static const TEnumName<TLMDBevelMode> modes[] = {{bmStandard, "bmStandard"}, {bmCustom, "bmCustom"}};
  static const TEnumName<TLMDBevelStandardStyle> styles[] = {
      {lsNone, "lsNone"}, {lsSingleLowered, "lsSingleLowered"}, {lsSingleRaised, "lsSingleRaised"}};
  static const TPropertyRow<TLMDBevel> properties[] = {
      {"Mode", [](TLMDBevel& b, const TPropertyInput& in) { b.SetMode(in.Enum(modes)); }},
      {"StandardStyle", [](TLMDBevel& b, const TPropertyInput& in) { b.SetStandardStyle(in.Enum(styles)); }},
  };
  return ReadProperties(*this, properties, name, value, reader) || TPersistent::ReadProperty(name, value, reader);
}

// ---- TLMDFill ----

TLMDFill::TLMDFill(TComponent* owner)
    : TGraphicControl(owner),
      FCaption(std::make_unique<TLMDFillCaption>()),
      FFillObject(std::make_unique<TLMDFillObject>()),
      FBevel(std::make_unique<TLMDBevel>()) {
  // One handler serves all three parts. Assigning another OnChange to a part replaces it, and
  // changes of that part then no longer repaint the bar.
  auto repaint = [this](TObject*) { Invalidate(); };
  FCaption->OnChange = repaint;
  FFillObject->OnChange = repaint;
  FBevel->OnChange = repaint;
  // The bar paints every pixel of its rectangle itself.
  Widget()->setAttribute(Qt::WA_OpaquePaintEvent);
  SetBounds(0, 0, 100, 17);
}

TLMDFill::~TLMDFill() = default;

TRect TLMDFill::FillRect() const {
  int inset = FBevel->Width();
  // With a frame, a bar of 100 by 17 gives {1, 1, 99, 16}, a fill of 98 by 15. The max keeps the
  // right and bottom edges from passing the left and top ones: a framed bar 1 pixel wide gives a
  // fill width of 0, not -1.
  return TRect{inset, inset, std::max(inset, Width() - inset), std::max(inset, Height() - inset)};
}

void TLMDFill::ChangeScale(int m, int d) {
  TGraphicControl::ChangeScale(m, d);
  // The caption has a font object of its own, so it is scaled here. A size of 8 scaled by 120/96
  // becomes 10.
  FCaption->Font()->SetSize(MulDiv(FCaption->Font()->Size(), m, d));
}

void TLMDFill::Paint(QPainter& painter) {
  TRect fill = FillRect();
  int w = fill.Width();
  int h = fill.Height();

  // 1. The frame (none in custom mode).
  if (FBevel->Width() > 0) {
    QColor shadow = ToQColor(clBtnShadow);
    QColor highlight = ToQColor(clBtnHighlight);
    // A width above 0 rules out lsNone, so a frame that is not lowered is raised.
    bool lowered = FBevel->StandardStyle() == lsSingleLowered;
    QColor topLeft = lowered ? shadow : highlight;
    QColor bottomRight = lowered ? highlight : shadow;
    // The four lines overlap at the corners and the later ones win: the top right and bottom left
    // pixels take the bottom-right colour.
    painter.fillRect(0, 0, Width(), 1, topLeft);
    painter.fillRect(0, 0, 1, Height(), topLeft);
    painter.fillRect(0, Height() - 1, Width(), 1, bottomRight);
    painter.fillRect(Width() - 1, 0, 1, Height(), bottomRight);
  }

  // 2. The fill, drawn off-screen once and copied in one piece.
  if (w > 0 && h > 0 && FFillObject->Style() != sfNone) {
    // Only the fields that the style uses are set and the others keep their defaults, so changing
    // the gradient under a solid fill does not cause a new rendering.
    TFillKey key;
    key.Width = w;
    key.Height = h;
    key.Style = FFillObject->Style();
    if (key.Style == sfBrush) {
      // A system colour is looked up at each paint, as an uncached fill would.
      key.Color = ColorToRGB(FFillObject->Color());
    } else {
      key.Direction = FFillObject->Gradient()->Style();
      key.Colors = FFillObject->Gradient()->Colors();
    }
    painter.drawImage(fill.Left, fill.Top, Fill(key));
  }

  // 3. The caption: one line, no background, "&" an ordinary character.
  const std::string& caption = FCaption->Caption();
  if (caption.empty()) {
    return;
  }
  QFont font = FCaption->Font()->QtFont();
  QFontMetrics metrics(font);
  QString text = QString::fromUtf8(caption);
  int textWidth = metrics.horizontalAdvance(text);
  int textHeight = metrics.height();
  // This relies on the order of TLMDAlignment, three columns to a row: agCenterRight is 5, so
  // column 2 and row 1.
  int column = static_cast<int>(FCaption->Alignment()) % 3; // left, centre, right
  int row = static_cast<int>(FCaption->Alignment()) / 3;    // top, centre, bottom
  // A text wider than the fill gets a start left of it: centred, 120 pixels in 98 begin 11 pixels
  // before the edge and overhang equally on both sides.
  int x = column == 0 ? fill.Left : column == 1 ? fill.Left + (w - textWidth) / 2 : fill.Right - textWidth;
  int y = row == 0 ? fill.Top : row == 1 ? fill.Top + (h - textHeight) / 2 : fill.Bottom - textHeight;
  painter.save();
  // The clip keeps an overlong text off the frame; the save and restore around it keep clip, font
  // and pen from staying on the caller's painter.
  painter.setClipRect(QRect(fill.Left, fill.Top, w, h));
  painter.setFont(font);
  // Readable on the whole fill: the caption colour where it is, else black
  // or white (a white caption on a light selection colour).
  const QColor captionColor = ToQColor(FCaption->Font()->Color());
  // The two ends of the list stand for the whole gradient. Without a fill the colour behind the
  // text is not known here, so the caption colour is used as it is.
  if (FFillObject->Style() == sfGradient && !FFillObject->Gradient()->Colors().empty()) {
    const std::vector<win32::COLORREF>& colors = FFillObject->Gradient()->Colors();
    painter.setPen(ReadableColor(captionColor, {FromRGB(colors.front()), FromRGB(colors.back())}));
  } else if (FFillObject->Style() == sfBrush) {
    painter.setPen(ReadableColor(captionColor, {ToQColor(FFillObject->Color())}));
  } else {
    painter.setPen(captionColor);
  }
  // drawText takes the baseline, while y is the top of the line, hence the added ascent.
  painter.drawText(x, y + metrics.ascent(), text);
  painter.restore();
}

// Keeps one image at a time. The returned reference holds until a call with a different key
// replaces the image.
const QImage& TLMDFill::Fill(const TFillKey& key) {
  if (FFillImage && key == FFillKey) {
    return *FFillImage;
  }
  auto image = std::make_unique<QImage>(key.Width, key.Height, QImage::Format_RGB32);
  if (key.Style == sfBrush) {
    image->fill(FromRGB(key.Color));
  } else {
    // This painter ends with the block, before the image is handed out to be drawn.
    QPainter stripes(image.get());
    int n = static_cast<int>(key.Colors.size());
    bool horizontal = key.Direction == gstHorizontal;
    int extent = horizontal ? key.Width : key.Height;
    for (int i = 0; i < n; ++i) {
      // Each stripe ends where the next begins, and the last ends at extent, so no pixel of the
      // uninitialised image is left out. For 98 pixels and 16 colours the first stripes are 0 to
      // 6, 6 to 12 and 12 to 18.
      int from = MulDiv(i, extent, n);
      int to = MulDiv(i + 1, extent, n);
      // With more colours than pixels some stripes are empty: for 10 pixels and 16 colours, stripe
      // 1 runs from 1 to 1.
      if (to <= from) {
        continue;
      }
      QColor color = FromRGB(key.Colors[static_cast<std::size_t>(i)]);
      if (horizontal) {
        stripes.fillRect(from, 0, to - from, key.Height, color);
      } else {
        stripes.fillRect(0, from, key.Width, to - from, color);
      }
    }
  }
  FFillImage = std::move(image);
  // The key must be stored together with its image, since the next paint trusts the image on the
  // key alone.
  FFillKey = key;
  ++FFillRenders;
  return *FFillImage;
}

bool TLMDFill::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
  using TRow = TPropertyRow<TLMDFill>;
  // The rows name getters, not setters: the constructor makes the parts and they are never
  // replaced, so a layout changes them in place.
  static const TRow properties[] = {
      TRow::Part<&TLMDFill::Caption>("Caption"),
      TRow::Part<&TLMDFill::FillObject>("FillObject"),
      TRow::Part<&TLMDFill::Bevel>("Bevel"),
  };
  return ReadProperties(*this, properties, name, value, reader) || TGraphicControl::ReadProperty(name, value, reader);
}

void RegisterLMDFillComponents() { RegisterComponentClass<TLMDFill>("TLMDFill"); }

} // namespace vcl
