#pragma once

namespace vcl {

// Makes the library's own component classes known to the layout reader:
// TBevel, TButton, TLabel, TLMDFill, TMenuItem, TPopupMenu, TTimer. The
// application object calls it when it is created; calling it again changes
// nothing.
void RegisterStandardClasses();

} // namespace vcl
