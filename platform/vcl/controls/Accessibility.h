#pragma once

// What a screen reader reads of the controls and of the form's canvas,
// through Qt's accessibility (over AT-SPI on Linux desktops). Buttons are
// Qt's own; labels and header bars are static texts named by what they
// show; a form has, after its controls, one static text for each text that
// stands on its canvas, whose text follows what is drawn there; etched
// lines are separators. A control's description (SetAccessibleDescription)
// is handed in by the program.
//
// Changes are told as a label's are, by a change of name, and only when a
// text changes: nothing is announced for a tick that shows what was shown.
namespace vcl {

// Makes the library's interfaces known to Qt and has the controls tell their
// changes (TControl::ShownTextChanged, CanvasTextsChanged); once per
// process, more calls do nothing.
void InstallAccessibleInterfaces();

} // namespace vcl
