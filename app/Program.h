#pragma once

#include "platform/vcl/runtime/PlatformRuntime.h"

namespace vcl {
class TApplication;
}

// The program's start-up and end, as main runs them around the platform's
// run time. They are apart from main so that the tests run the same steps
// on an application object of their own.

// What the platform's run time needs of the program: its name "uhr" and its
// lines for the desktop's problems (DesktopLines.h).
vcl::TProgramFacts UhrProgramFacts();

// The settings-change handler: the user's default locale becomes the
// thread's locale again and the locale texts are read anew.
void ReloadLocaleTexts();

// Initialises application, sets its title "Uhr", registers the program's
// own component classes with the layout reader, installs the settings-change
// handler and creates the main window frmMain from its stored layout.
void StartUhr(vcl::TApplication& application);

// A second start of the program in the same session asks this run to come
// forward: when the main window is hidden in the notification area it comes
// back as "Anzeigen" brings it (a failure is reported as any handler's), and
// the answer is true; a window on the screen, or minimised to its task-bar
// entry, can be reached already and stays as it is (false).
bool BringUhrBack();

// Runs the message loop until the application is terminated. From the
// moment the loop has ended no tick runs any more: the main window's timer is
// stopped before anything is destroyed.
void RunUhr(vcl::TApplication& application);
