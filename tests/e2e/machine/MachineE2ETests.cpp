// The real program on machines unlike the test desktop: two monitors with
// the primary one on the right, a zone file replaced while it runs, a display
// without a window manager (and one that starts later), its window destroyed
// by another client, and start-ups that cannot succeed.

#include "PrivateDisplay.h"
#include "UhrDesktop.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace uhr::e2e {
namespace {

namespace fs = std::filesystem;

TDisplaySetup Display(bool windowManager, std::string screen = "1024x768x24", std::vector<std::string> monitors = {}) {
  TDisplaySetup setup;
  setup.WindowManager = windowManager;
  setup.Screen = std::move(screen);
  setup.Monitors = std::move(monitors);
  return setup;
}

TRunSetup Started(std::map<std::string, std::optional<std::string>> environment,
              std::optional<unsigned long long> fileDescriptors = std::nullopt,
              std::optional<unsigned long long> addressSpaceKiB = std::nullopt) {
  TRunSetup setup;
  setup.Environment = std::move(environment);
  setup.FileDescriptors = fileDescriptors;
  setup.AddressSpaceKiB = addressSpaceKiB;
  return setup;
}

// ---- Start-ups that cannot succeed ----

// Each ends at once with exit code 1 and one line on standard error that
// says what is missing: no abort, no core, no hang.
TEST(StartupFailureE2E, EachEndsWithOneGermanLineAndExitCodeOne) {
  TPrivateDisplay display(Display(false));
  ASSERT_TRUE(display.Ready()) << display.Problem();
  struct TCase {
    const char* Name;
    TRunSetup Setup;
    const char* Line;
  };
  const TCase cases[] = {
      {"DISPLAY unset", Started({{"DISPLAY", std::nullopt}}), "uhr: Keine Anzeige gefunden (DISPLAY ist nicht gesetzt).\n"},
      {"DISPLAY leads nowhere",
       Started({{"DISPLAY", ":9999"}}),
       "uhr: Keine Anzeige gefunden (die Anzeige \u201E:9999\u201C ist nicht erreichbar).\n"},
      {"an unknown platform", Started({{"QT_QPA_PLATFORM", "foo"}}), "uhr: Die Anzeigeart \u201Efoo\u201C gibt es nicht"},
      {"16 file descriptors", Started({}, 16), "uhr: Zu wenige Dateideskriptoren: 16 erlaubt, 64 nötig (ulimit -n).\n"},
#ifndef UHR_SANITIZED
      {"100 MB of address space",
       Started({}, std::nullopt, 100000),
       "uhr: Nicht genügend Speicher: 100000 KiB Adressraum erlaubt, 163840 KiB nötig (ulimit -v).\n"},
#endif
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRunResult result = RunUhrToEnd(c.Setup, std::chrono::seconds(20));
    EXPECT_FALSE(result.EndedAtLimit) << "still running";
    EXPECT_EQ(result.Signal, 0);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Errors.rfind(c.Line, 0), 0u) << result.Errors;
    EXPECT_EQ(result.Errors.find('\n'), result.Errors.size() - 1) << "more than one line: " << result.Errors;
  }
}

} // namespace
} // namespace uhr::e2e
