#pragma once

// What the platform sets up for the desktop it runs on, around the life of
// Qt's application object.
namespace vcl {

// Once the application object exists: the font stand-ins, and the end of
// the session and the termination signals, from the start on.
//
// Under Wayland a window's title bar is the compositor's where it offers one
// (xdg-decoration: sway), and Qt's own where it does not (weston): that one
// offers maximise also for a window of fixed size, which the window answers
// as KeepWindowStatesOfFixedSize says. A user's own
// QT_WAYLAND_DISABLE_WINDOWDECORATION=1 takes Qt's title bar away.
void SetUpDesktop();

// How long Qt may take to let go of the desktop at the end.
inline constexpr unsigned DesktopFarewellSeconds = 5;

// Once the program's own objects are gone, right before the application
// object goes: should Qt's end of the display connection not be over within
// seconds, the process ends anyway, with exitCode and one line on standard
// error. Qt 6.4's Wayland client now and then waits for ever there (its
// event thread waits for a read that no one makes), after the window was
// closed by its title bar; nothing of the program's is lost by then.
void BoundDesktopFarewell(unsigned seconds, int exitCode);

} // namespace vcl
