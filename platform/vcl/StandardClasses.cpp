/*
 * Makes the library's component classes known by calling one register function per component unit;
 * a new unit needs its own call here.
 */
#include "platform/vcl/StandardClasses.h"

#include "platform/vcl/Bevel.h"
#include "platform/vcl/Button.h"
#include "platform/vcl/LMDFill.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/Menu.h"
#include "platform/vcl/Timer.h"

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
