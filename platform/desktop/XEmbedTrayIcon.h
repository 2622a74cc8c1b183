#pragma once
// An icon in the X desktop's system tray: a small window of ours that the
// tray manager of the display's screen embeds (XEmbed), after the system
// tray protocol of freedesktop.org.
//
// The manager is whoever owns the selection _NET_SYSTEM_TRAY_S<screen>. The
// icon asks it to dock by a client message, draws the image of its own size,
// or the nearest larger one scaled, into whatever size the manager gives it
// (with an alpha channel where the manager offers
// a visual with one, else over the background of its place in the tray), and
// shows the tip as its tool tip. A press of a mouse button on it is reported
// with the pointer's place on the desktop, as the X server gives it with the
// press. When the manager goes (a panel that ends or restarts) or gives the
// icon back, the icon withdraws its window, so that nothing is left on the
// screen, and says so; Dock asks the next manager.

#include "platform/desktop/TrayClick.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace desktop {

// The tray manager's window on the X display's default screen, or 0: none
// there, or not on X11. One round trip to the X server.
std::uint32_t XEmbedTrayManager();

// Drops, before Qt sees them, the client messages to the program's windows
// that no peer has a right to send: XEmbed's, but for the embedder's notice
// to a docked icon, and those of protocols the program does not speak (Qt
// would log a line for each). Nothing on X11 says who sent a message; what
// Qt acts on otherwise (the window manager's protocols, drag and drop) goes
// on to it. Once per application; idempotent.
void FilterClientMessages();

// Whether a client message (an xcb_client_message_event_t) is a tray
// manager's announcement on the root window (MANAGER).
bool IsTrayManagerAnnouncement(const void* clientMessage);

struct TXEmbedCallbacks {
  // A press on the icon, or a double click of the left button: which one,
  // and the pointer's place on the desktop. The middle button and the wheel
  // have none.
  std::function<void(TTrayClick click, QPoint at)> Click;
  // The tray has let the icon go: its manager ended, or gave the icon back.
  std::function<void()> Lost;
};

class TXEmbedIconWindow;

class TXEmbedTrayIcon {
public:
  explicit TXEmbedTrayIcon(TXEmbedCallbacks callbacks);
  ~TXEmbedTrayIcon();
  TXEmbedTrayIcon(const TXEmbedTrayIcon&) = delete;
  TXEmbedTrayIcon& operator=(const TXEmbedTrayIcon&) = delete;

  // Asks the tray manager there is now to embed the icon; false when there
  // is none. An icon that is docked, or asked to be and not embedded yet,
  // stays where it is.
  bool Dock();
  // Whether a manager has embedded the icon (put its window into one of its
  // own), and has neither ended nor given it back since.
  bool Docked() const;
  // Shows the icon's window without a tray, for a caller that must not
  // depend on the desktop (a test); it counts as docked until it is dropped.
  void ShowWithoutTray();

  // Every size of the icon's picture (as IconImageSet orders them).
  void SetImages(const std::vector<QImage>& images);
  void SetToolTip(const QString& tip);

  // The icon's window from the request to dock on (before the manager has
  // embedded it too); nullptr before the first Dock and after the tray let
  // it go.
  QWidget* Window() const;

private:
  friend class TXEmbedIconWindow;
  friend struct TXEmbedTrayEvents;
  void Release(); // the manager has let go
  // From the loop: a docked icon gives up its window, which drew a large
  // size, and docks anew with a new one; otherwise the freed memory is
  // given back to the system.
  void RenewWindowSoon();

  TXEmbedCallbacks Callbacks;
  std::unique_ptr<TXEmbedIconWindow> IconWindow;
  std::uint32_t Manager = 0;  // the manager asked to take the icon, or 0
  std::uint32_t Embedder = 0; // the window of the manager's that holds it, or 0
  bool WithoutTray = false;
  std::vector<QImage> Images;
  QString ToolTip;
  // A renewal from the loop finds the icon only while it lives.
  std::shared_ptr<int> Alive = std::make_shared<int>(0);
};

} // namespace desktop
