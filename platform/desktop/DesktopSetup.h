#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// What the platform sets up for the desktop it runs on, around the life of
// Qt's application object.
namespace desktop {

// Before the application object exists. Under native Wayland a window's
// title bar is the compositor's where it draws them (it offers
// xdg-decoration: sway, KDE), and Qt's own where it does not (weston): for
// that one Qt starts the graphics driver, which the rest of the program does
// without, and it offers maximise also for a window of fixed size, which the
// window answers as KeepWindowStatesOfFixedSize says. So Qt's title bar is
// switched off where the compositor decorates (and asked for its title bar,
// which it draws all the same). A user's own
// QT_WAYLAND_DISABLE_WINDOWDECORATION stands; a compositor that does not
// answer within WaylandAnswerLimitMs keeps Qt's title bar.
void PrepareDesktop();

inline constexpr int WaylandAnswerLimitMs = 2000;

// How long Qt may take to let go of the desktop at the end.
inline constexpr unsigned DesktopFarewellSeconds = 5;

// Once the program's own objects are gone, right before the application
// object goes: should Qt's end of the display connection not be over within
// seconds, the process ends anyway, with exitCode and line on standard
// error. Qt's Wayland client can wait there for a read that no one makes
// (README, "Desktops"), and nothing of the program's is lost by then.
void BoundDesktopFarewell(unsigned seconds, int exitCode, const std::string& line);

// ---- The compositor's globals (exposed for the tests) ----

// The two requests that ask a Wayland compositor for its globals: the
// registry (id 2) and a sync (its callback, id 3), which is done once every
// global has been told.
std::vector<std::uint8_t> GlobalsRequest();

// What the compositor has answered so far: the interfaces of the globals
// told in whole messages, whether the sync is done, and whether the answer
// cannot be read (a message shorter than its header, a string that runs
// past its message, an error event): reading stops then.
struct TGlobalsAnswer {
  std::vector<std::string> Interfaces;
  bool Done = false;
  bool Broken = false;
  // Bytes of a message not yet whole; they belong before the next read.
  std::size_t Pending = 0;
};
TGlobalsAnswer ReadGlobalsAnswer(std::span<const std::uint8_t> bytes);

// The interfaces that the compositor at socketPath offers; empty when it
// cannot be reached, or does not answer in whole within limitMs.
std::vector<std::string> WaylandGlobals(const std::string& socketPath, int limitMs);

} // namespace desktop
