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
// What the program wants said without moving the focus it announces
// (AnnounceAccessibly).

#include <string>

namespace vcl {

class TCustomForm;

// Makes the library's interfaces known to Qt and has the controls tell their
// changes (TControl::ShownTextChanged, CanvasTextsChanged); once per
// process, more calls do nothing.
void InstallAccessibleInterfaces();

// Has a screen reader say text once, without moving the focus: the form's
// notification (an object of the notification role, after the controls and
// before the canvas's texts) takes text as its name and shows, which screen
// readers present as it comes. Until the first announcement it is hidden;
// afterwards it holds the last one.
void AnnounceAccessibly(TCustomForm* form, const std::string& text);

} // namespace vcl
