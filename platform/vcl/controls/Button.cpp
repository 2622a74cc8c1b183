/*
 * Wraps a QPushButton: its clicked signal runs Click with exceptions caught, and a changed caption
 * is passed on to the widget.
 */
#include "platform/vcl/controls/Button.h"

#include "platform/vcl/layout/ClassRegistry.h"
#include "platform/vcl/runtime/EventExceptions.h"

#include <QPushButton>
#include <QString>

namespace vcl {

TButton::TButton(TComponent* owner) : TWinControl(owner, new QPushButton) {
  auto* button = static_cast<QPushButton*>(Widget());
  // In a QDialog an auto-default button would also answer the Enter key while focused.
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, button, [this] {
    try {
      Click();
    } catch (...) {
      HandleEventException(this);
    }
  });
  SetTabStop(true);
  SetBounds(0, 0, 75, 25);
}

void TButton::Click() { TWinControl::Click(); }

void TButton::TextChanged() { static_cast<QPushButton*>(Widget())->setText(QString::fromUtf8(Caption())); }

void RegisterButtonComponents() { RegisterComponentClass<TButton>("TButton"); }

} // namespace vcl
