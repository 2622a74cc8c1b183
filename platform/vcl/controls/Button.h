#pragma once

#include "platform/vcl/controls/Control.h"

namespace vcl {

// A push button (a QPushButton). It takes part in keyboard navigation; a
// click by the mouse or the space bar runs Click, and so OnClick, whose
// exception goes to the application's handler.
class TButton : public TWinControl {
public:
  explicit TButton(TComponent* owner);

  void Click() override;

protected:
  void TextChanged() override;
};

// Makes TButton known to the layout reader (RegisterStandardClasses calls it).
void RegisterButtonComponents();

} // namespace vcl
