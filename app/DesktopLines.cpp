/*
 * Turns a desktop problem record into text. Sentence picks the wording by the record's Kind and
 * fills it, where the kind needs it, from Subject, Available, or Allowed and Needed through the
 * small helpers; DesktopLine puts the prefix in front. Nothing here prints or keeps state: main
 * gives a ready line to the start-up watchdog, and UhrProgramFacts hands the function itself to
 * the platform's run time.
 */
#include "app/DesktopLines.h"

#include <string>
#include <vector>

namespace {

using TKind = desktop::TDesktopProblem::TKind;

std::string Quoted(const std::string& text) { return "\u201E" + text + "\u201C"; }

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    // The separator depends on the text so far, so "a" and "b" give "a, b" with no comma at either
    // end.
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

// "<allowed><what> erlaubt, <needed><unit> nötig", in units of unit bytes.
std::string Figures(const desktop::TDesktopProblem& problem, unsigned long long unit, const std::string& what,
                    const std::string& unitName) {
  // Divides both figures by the same unit, which must not be 0. With unit 1024, 1048576 allowed
  // and 2097152 needed read "1024 KiB Adressraum erlaubt, 2048 KiB nötig".
  return std::to_string(problem.Allowed / unit) + what + " erlaubt, " + std::to_string(problem.Needed / unit) +
         unitName + " nötig";
}

std::string Sentence(const desktop::TDesktopProblem& problem) {
  switch (problem.Kind) {
  case TKind::NoDisplayVariable:
    return "Keine Anzeige gefunden (DISPLAY ist nicht gesetzt).";
  case TKind::DisplayUnreachable:
    return "Keine Anzeige gefunden (die Anzeige " + Quoted(problem.Subject) + " ist nicht erreichbar).";
  case TKind::DisplaySilent:
    return "Die Anzeige " + Quoted(problem.Subject) + " antwortet nicht.";
  case TKind::UnknownPlatform:
    return "Die Anzeigeart " + Quoted(problem.Subject) + " gibt es nicht (QT_QPA_PLATFORM); vorhanden sind " +
           Joined(problem.Available) + ".";
  case TKind::NoRuntimeFolder:
    return "Keine Wayland-Anzeige gefunden (XDG_RUNTIME_DIR ist nicht gesetzt).";
  case TKind::WaylandUnreachable:
    return "Keine Wayland-Anzeige gefunden (" + Quoted(problem.Subject) + " ist nicht erreichbar).";
  case TKind::TooFewFiles:
    return "Zu wenige Dateideskriptoren: " + Figures(problem, 1, "", "") + " (ulimit -n).";
  case TKind::TooLittleMemory:
    // The suffixes bring their own leading space, because Figures puts none after a number.
    return "Nicht genügend Speicher: " + Figures(problem, 1024, " KiB Adressraum", " KiB") + " (ulimit -v).";
  case TKind::LimitTooSmall:
    return "Eine Grenze des Prozesses ist zu klein: " + Figures(problem, 1, "", "") + ".";
  case TKind::NoThread:
    return "Nicht genügend Speicher: Qt kann keinen Thread starten.";
  case TKind::NoPlatformStarts:
    return "Keine Anzeige nutzbar: Qt kann keine Anzeigeart starten.";
  case TKind::QtFatal:
    // Subject goes in unquoted, and the full stop is added here.
    return "Abbruch beim Start: " + problem.Subject + ".";
  case TKind::StartupHangs:
    return "Der Start kommt nicht voran und wird abgebrochen.";
  case TKind::FarewellHangs:
    return "Die Anzeige gibt Uhr nicht frei; Uhr endet ohne sie.";
  }
  // Reached only by a Kind without a case above; without it the function would end with no return
  // value.
  return "Die Anzeige versagt.";
}

} // namespace

// No line break is added, so whoever prints the line supplies it.
std::string DesktopLine(const desktop::TDesktopProblem& problem) { return "uhr: " + Sentence(problem); }
