// The main of every Qt test program.
//
// Tests run on the offscreen platform unless QT_QPA_PLATFORM is already set:
// the end-to-end harness sets it to xcb and points DISPLAY at its own X
// server. Qt's high-DPI scaling is off, as in the program, so that one device
// pixel is one pixel. The QApplication lives for the whole run, so a test may
// create widgets, run event loops and use the clipboard or the tray.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // setenv with overwrite 0 leaves a platform that the caller chose.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
