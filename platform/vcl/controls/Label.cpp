#include "platform/vcl/controls/Label.h"

#include "platform/vcl/layout/ClassRegistry.h"
#include "platform/vcl/layout/PropertyTable.h"

#include <QColor>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <algorithm>

namespace vcl {

namespace {

// The caption as it is drawn: "&&" is one "&", a single "&" marks the next
// character and is not drawn.
QString DrawnText(const std::string& caption) {
  QString text = QString::fromUtf8(caption);
  QString drawn;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
      ++i;
    }
    drawn += text[i];
  }
  return drawn;
}

} // namespace

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
  // An opaque label paints every pixel of its rectangle, so a new caption
  // repaints the label alone and not the form beneath it.
  Widget()->setAttribute(Qt::WA_OpaquePaintEvent, !FTransparent);
  SetBounds(0, 0, 65, 17);
}

void TLabel::SetAlignment(TAlignment alignment) {
  if (alignment == FAlignment) {
    return;
  }
  FAlignment = alignment;
  Invalidate();
}

void TLabel::SetAutoSize(bool autoSize) {
  if (autoSize == FAutoSize) {
    return;
  }
  FAutoSize = autoSize;
  AdjustBounds();
}

void TLabel::SetTransparent(bool transparent) {
  if (transparent == FTransparent) {
    return;
  }
  FTransparent = transparent;
  Widget()->setAttribute(Qt::WA_OpaquePaintEvent, !FTransparent);
  Invalidate();
}

void TLabel::AdjustBounds() {
  if (!FAutoSize || ComponentState().Contains(csLoading)) {
    return;
  }
  QFontMetrics metrics(Font()->QtFont());
  int width = metrics.horizontalAdvance(DrawnText(Caption()));
  int height = metrics.height();
  // A right-aligned label keeps its right edge.
  int left = FAlignment == taRightJustify ? Left() + Width() - width : Left();
  SetBounds(left, Top(), width, height);
}

void TLabel::TextChanged() {
  AdjustBounds();
  Invalidate();
  ShownTextChanged();
}

void TLabel::FontChanged() {
  TGraphicControl::FontChanged();
  AdjustBounds();
}

void TLabel::Loaded() {
  TGraphicControl::Loaded();
  AdjustBounds();
}

QFont TLabel::PaintFont() {
  QFont font = Font()->QtFont();
  if (FAutoSize) {
    return font;
  }
  QString text = DrawnText(Caption());
  // The texts of a ticking label change four times a second, their widths
  // seldom: a fit is measured again only when font, width or length change.
  if (font != FFitBase || Width() != FFitWidth || text.size() != FFitLength) {
    FFitBase = font;
    FFitWidth = Width();
    FFitLength = text.size();
    FFitted = FittedFont(font, text, Width());
  } else if (QFontMetricsF(FFitted).horizontalAdvance(text) > Width()) {
    FFitted = FittedFont(font, text, Width());
  }
  return FFitted;
}

void TLabel::Paint(QPainter& painter) {
  QRect area(0, 0, Width(), Height());
  if (!FTransparent) {
    painter.fillRect(area, ToQColor(Color()));
  }
  // The painter starts with the widget's font, which follows Font(); a text
  // that does not fit a label of fixed size is drawn in the fitted font.
  const QFont font = PaintFont();
  if (font != painter.font()) {
    painter.setFont(font);
  }
  // A fixed colour of the layout (the stopwatches' navy) that the desktop's
  // scheme leaves unreadable on the label's face gives way to black or
  // white; a disabled label keeps the scheme's grey.
  painter.setPen(Enabled() ? ReadableColor(ToQColor(Font()->Color()), {ToQColor(Color())}) : ToQColor(clGrayText));
  int horizontal = FAlignment == taCenter         ? Qt::AlignHCenter
                   : FAlignment == taRightJustify ? Qt::AlignRight
                                                  : Qt::AlignLeft;
  painter.drawText(area, horizontal | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic,
                   QString::fromUtf8(Caption()));
}

bool TLabel::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
  static const TEnumName<TAlignment> alignments[] = {
      {taLeftJustify, "taLeftJustify"}, {taRightJustify, "taRightJustify"}, {taCenter, "taCenter"}};
  static const TPropertyRow<TLabel> properties[] = {
      {"Alignment", [](TLabel& label, const TPropertyInput& input) { label.SetAlignment(input.Enum(alignments)); }},
      {"AutoSize", [](TLabel& label, const TPropertyInput& input) { label.SetAutoSize(input.Value.AsBoolean()); }},
      {"Transparent",
       [](TLabel& label, const TPropertyInput& input) { label.SetTransparent(input.Value.AsBoolean()); }},
  };
  return ReadProperties(*this, properties, name, value, reader) || TGraphicControl::ReadProperty(name, value, reader);
}

void RegisterLabelComponents() { RegisterComponentClass<TLabel>("TLabel"); }

} // namespace vcl
