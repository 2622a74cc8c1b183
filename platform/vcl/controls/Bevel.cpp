/*
 * Draws an etched line or frame in two colours and loads its shape and style from a layout. The
 * setters store a value that differs from the old one and ask for a repaint. Paint then turns the
 * style into a pair of colours and the shape into their places, using the size at that moment.
 * ReadProperty goes through the same setters.
 */
#include "platform/vcl/controls/Bevel.h"

#include "platform/vcl/layout/ClassRegistry.h"
#include "platform/vcl/layout/PropertyTable.h"

#include <QColor>
#include <QPainter>

namespace vcl {

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 50, 50); }

void TBevel::SetShape(TBevelShape shape) {
  if (shape == FShape) {
    return;
  }
  FShape = shape;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle style) {
  if (style == FStyle) {
    return;
  }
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
  // At height 50 these are rows 48 and 49. At height 1 the first row falls at -1, outside the
  // widget, and the second colour alone shows.
  case bsBottomLine:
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
    // Drawn last, so the second colour takes the top right and bottom left corners.
    painter.fillRect(0, h - 1, w, 1, second);
    painter.fillRect(w - 1, 0, 1, h, second);
    break;
  case bsFrame:
    // Two nested rectangles, one pixel apart: an etched groove or ridge.
    painter.setPen(second);
    // With a one-pixel pen drawRect reaches one pixel past the given size: at width 50 this
    // rectangle spans columns 1 to 49 and the next one 0 to 48. The first colour is drawn later
    // and wins where they cross.
    painter.drawRect(1, 1, w - 2, h - 2);
    painter.setPen(first);
    painter.drawRect(0, 0, w - 2, h - 2);
    break;
  case bsSpacer:
    break;
  }
}

bool TBevel::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
  // Static, so that the captureless functions in the rows below can use the table.
  static const TEnumName<TBevelShape> shapes[] = {
      {bsBox, "bsBox"},           {bsFrame, "bsFrame"},
      {bsTopLine, "bsTopLine"},   {bsBottomLine, "bsBottomLine"},
      {bsLeftLine, "bsLeftLine"}, {bsRightLine, "bsRightLine"},
      {bsSpacer, "bsSpacer"},
  };
  static const TEnumName<TBevelStyle> styles[] = {{bsLowered, "bsLowered"}, {bsRaised, "bsRaised"}};
  static const TPropertyRow<TBevel> properties[] = {
      {"Shape", [](TBevel& bevel, const TPropertyInput& input) { bevel.SetShape(input.Enum(shapes)); }},
      {"Style", [](TBevel& bevel, const TPropertyInput& input) { bevel.SetStyle(input.Enum(styles)); }},
  };
  return ReadProperties(*this, properties, name, value, reader) || TGraphicControl::ReadProperty(name, value, reader);
}

void RegisterBevelComponents() { RegisterComponentClass<TBevel>("TBevel"); }

} // namespace vcl
