#pragma once

#include "platform/vcl/controls/Control.h"

#include <QFont>

namespace vcl {

// A line of text on a form. It paints its background in its colour (the
// parent's, by default) and its caption in its font, aligned in its
// rectangle; "&" marks the next character as the accelerator, "&&" is one
// "&". With AutoSize it takes the size of its text; without, a text wider
// than the label is drawn condensed (then smaller) until it fits, so that
// none of it is cut off.
class TLabel : public TGraphicControl {
public:
  explicit TLabel(TComponent* owner);

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment alignment);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool autoSize);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool transparent);

  // Alignment, AutoSize, Transparent and the control's properties.
  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override;

protected:
  void Paint(QPainter& painter) override;
  void TextChanged() override;
  void FontChanged() override;
  void Loaded() override;

private:
  void AdjustBounds();
  // The font the caption is drawn in.
  QFont PaintFont();

  TAlignment FAlignment = taLeftJustify;
  bool FAutoSize = true;
  bool FTransparent = false;
  // The last fit: what it was made for, and the font it gave.
  QFont FFitBase;
  int FFitWidth = -1;
  qsizetype FFitLength = -1;
  QFont FFitted;
};

// Makes TLabel known to the layout reader (RegisterStandardClasses calls it).
void RegisterLabelComponents();

} // namespace vcl
