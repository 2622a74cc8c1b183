#pragma once

#include "platform/vcl/controls/Control.h"

namespace vcl {

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

// An etched line or frame in the button shadow and highlight colours. A
// lowered line is shadow then highlight, reading from the top or left:
// bsBottomLine draws row Height - 2 in the shadow colour and row Height - 1
// in the highlight colour across the full width; bsLeftLine column 0 and
// column 1 across the full height; bsTopLine rows 0 and 1; bsRightLine
// columns Width - 2 and Width - 1. bsBox and bsFrame draw the rectangle's
// edges. A raised bevel swaps the colours. Nothing else is painted.
class TBevel : public TGraphicControl {
public:
  explicit TBevel(TComponent* owner);

  TBevelShape Shape() const { return FShape; }
  void SetShape(TBevelShape shape);
  TBevelStyle Style() const { return FStyle; }
  void SetStyle(TBevelStyle style);

  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override;

protected:
  void Paint(QPainter& painter) override;

private:
  TBevelShape FShape = bsBox;
  TBevelStyle FStyle = bsLowered;
};

// Makes TBevel known to the layout reader (RegisterStandardClasses calls it).
void RegisterBevelComponents();

} // namespace vcl
