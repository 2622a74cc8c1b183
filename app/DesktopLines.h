#pragma once

#include "platform/desktop/DesktopProblem.h"

#include <string>

// The program's own lines for what keeps the desktop from serving it, as it
// writes them on standard error: one German line each, starting with the
// program's name ("uhr: Keine Anzeige gefunden (DISPLAY ist nicht gesetzt).").
// Names the user chose (a display, a platform) stand in German quotation
// marks.
std::string DesktopLine(const desktop::TDesktopProblem& problem);
