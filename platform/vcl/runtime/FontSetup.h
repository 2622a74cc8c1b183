#pragma once

#include <string>

class QFont;

// The families the stored layouts ask for, on a desktop that has none of
// them. "Arial" is served by a metric-compatible family where one is
// installed (Liberation Sans, from fonts-liberation2 or fonts-liberation;
// Arimo); where none is, by whatever fontconfig offers, condensed to Arial's
// widths so that a text still fits the place that was laid out for it.
// "MS Sans Serif" has no metric-compatible free family: DejaVu Sans stands
// in, as its line height at the layout's 8 points (13 pixels for 11) is the
// stored text height, so the layout keeps its scale; its texts are wider
// than the original's, and the layout's captions still fit their controls.
namespace vcl {

// Registers the stand-ins with Qt's font matching. Needs the application
// object; calling it again does nothing more.
void InstallFontSubstitutes();

// Adjusts font (asked for as family) to the widths the family was designed
// with, where the family that serves it is not metric-compatible: the
// stretch that makes a stopwatch reading no wider than in the design (at
// least 50 per cent). Other families and metric-compatible stand-ins are left alone.
void FitToDesignedWidths(QFont& font, const std::string& family);

} // namespace vcl
