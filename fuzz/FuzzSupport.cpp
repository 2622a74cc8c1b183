/*
 * Ends a failed check with one line on stderr and an abort, and starts Qt with its environment set
 * first, because the QApplication constructor reads it.
 */
#include "fuzz/FuzzSupport.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace uhr::fuzz {

void CheckFailed(const char* condition, const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: broken promise: %s (%s)\n", file, line, what, condition);
  std::abort();
}

void StartQtOffscreen() {
  if (QCoreApplication::instance() != nullptr) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  // QApplication keeps a reference to argc, so both outlive it.
  static int argc = 1;
  static char name[] = "uhr-fuzz";
  static char* argv[] = {name, nullptr};
  // Held by a pointer and never deleted, so no Qt teardown runs among the static destructors at
  // exit.
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
}

} // namespace uhr::fuzz
