#pragma once

// What the platform sets up for the desktop it runs on, around the creation
// of Qt's application object.
namespace vcl {

// Before the application object exists. Under Wayland a window's title bar
// is the compositor's where it offers one (xdg-decoration: sway, KDE); Qt's
// own stand-in title bar is switched off, as it offers maximise for a window
// of fixed size, and a compositor that holds a client to the maximised size
// (weston) cuts the program off on that click. Where the compositor draws no
// title bar, the window has none; it is moved with the compositor's own
// means. A user's own QT_WAYLAND_DISABLE_WINDOWDECORATION stands.
void PrepareDesktop();

// Once the application object exists: the font stand-ins, and the end of
// the session and the termination signals, from the start on.
void SetUpDesktop();

} // namespace vcl
