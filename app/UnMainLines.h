#pragma once

// Where the main window writes its date and time lines on its canvas: the
// top left corner of each text, in client pixels at 96 pixels per inch. The
// controls' places are in the stored layout (UnMain.layout); these two are
// the window's own drawing. The tests and tools read them from here (the
// shell tools through tools/uhr-geometry), so this header includes nothing
// and holds one plain constant a line.

inline constexpr int TextLineLeft = 10;
inline constexpr int DateLineTop = 32;
inline constexpr int TimeLineTop = 56;
