/*
 * Gathers the registration calls of the library's component units in one place; they must run
 * before a layout naming one of these classes is read.
 */
#include "platform/vcl/layout/StandardClasses.h"

#include "platform/vcl/controls/Bevel.h"
#include "platform/vcl/controls/Button.h"
#include "platform/vcl/controls/LMDFill.h"
#include "platform/vcl/controls/Label.h"
#include "platform/vcl/controls/Menu.h"
#include "platform/vcl/controls/Timer.h"

namespace vcl {

void RegisterStandardClasses() {
  RegisterBevelComponents();
  RegisterButtonComponents();
  RegisterLabelComponents();
  RegisterLMDFillComponents();
  RegisterMenuComponents();
  RegisterTimerComponents();
}

} // namespace vcl
