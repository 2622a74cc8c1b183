/*
 * Draws a line, box or frame that looks etched or raised by pairing a shadow with a highlight
 * colour. The setters store shape and style and ask for a repaint; Paint picks the colour order
 * from the style and the geometry from the shape. ReadProperty feeds the same setters from a
 * stored layout.
 */
#include "platform/vcl/Bevel.h"

#include "platform/vcl/LayoutReader.h"

#include <QColor>
#include <QPainter>

namespace vcl {

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 50, 50); }

void TBevel::SetShape(TBevelShape shape) {
  // An unchanged value causes no repaint.
  if (shape == FShape) return;
  FShape = shape;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle style) {
  if (style == FStyle) return;
  FStyle = style;
  Invalidate();
}

void TBevel::Paint(QPainter& painter) {
  QColor shadow = ToQColor(clBtnShadow);
  QColor highlight = ToQColor(clBtnHighlight);
  // A lowered edge is shadow first, reading from the top or left; a raised
  // one highlight first.
  QColor first = FStyle == bsLowered ? shadow : highlight;
  QColor second = FStyle == bsLowered ? highlight : shadow;
  int w = Width();
  int h = Height();
  auto row = [&painter, w](int y, const QColor& color) { painter.fillRect(0, y, w, 1, color); };
  auto column = [&painter, h](int x, const QColor& color) { painter.fillRect(x, 0, 1, h, color); };
  switch (FShape) {
  case bsTopLine:
    row(0, first);
    row(1, second);
    break;
  case bsBottomLine:
    // The pair sits against the far edge: with a height of 50 it fills rows 48 and 49.
    row(h - 2, first);
    row(h - 1, second);
    break;
  case bsLeftLine:
    column(0, first);
    column(1, second);
    break;
  case bsRightLine:
    column(w - 2, first);
    column(w - 1, second);
    break;
  case bsBox:
    // Top and left edges in the first colour, bottom and right in the second.
    painter.fillRect(0, 0, w, 1, first);
    painter.fillRect(0, 0, 1, h, first);
    // Drawn after the first colour, so the top right and bottom left corners take the second.
    painter.fillRect(0, h - 1, w, 1, second);
    painter.fillRect(w - 1, 0, 1, h, second);
    break;
  case bsFrame:
    // Two nested rectangles, one pixel apart: an etched groove or ridge.
    painter.setPen(second);
    // With a one-pixel pen drawRect reaches one pixel beyond the given size: at 50 by 50 this
    // outline spans 1 to 49 and the next one 0 to 48. The first colour is drawn last and wins
    // where they cross.
    painter.drawRect(1, 1, w - 2, h - 2);
    painter.setPen(first);
    painter.drawRect(0, 0, w - 2, h - 2);
    break;
  case bsSpacer:
    break;
  }
}

bool TBevel::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
  if (SameText(name, "Shape")) {
    // The index found here is cast to TBevelShape, so the names must stand in the enum's order.
    static const char* const names[] = {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"};
    const std::string& shape = value.AsIdentifier();
    for (int i = 0; i < 7; ++i) {
      if (SameText(shape, names[i])) {
        SetShape(static_cast<TBevelShape>(i));
        return true;
      }
    }
    value.Invalid(name);
  }
  if (SameText(name, "Style")) {
    const std::string& style = value.AsIdentifier();
    if (SameText(style, "bsLowered"))
      SetStyle(bsLowered);
    else if (SameText(style, "bsRaised"))
      SetStyle(bsRaised);
    else
      value.Invalid(name);
    return true;
  }
  return TGraphicControl::ReadProperty(name, value, reader);
}

} // namespace vcl
