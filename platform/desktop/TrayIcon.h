#pragma once

// One icon of the notification area on a tray of the desktop: an item of
// our own on the session bus for a StatusNotifierItem host, or a window of
// our own that an XEmbed tray embeds. The owner says which kind of tray the
// icon goes to (TTrayWatch::Choice tells which there is) and what it looks
// like; the icon speaks the tray's protocol and reports what the tray does.

#include "platform/desktop/IconLook.h"
#include "platform/desktop/TrayClick.h"
#include "platform/desktop/TrayMenu.h"
#include "platform/desktop/TrayWatch.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace desktop {

class TStatusNotifierItem;
class TXEmbedTrayIcon;
class TXEmbedProxyWatch;

// What the icon shows.
using TTrayIconLook = TIconLook;

// What the tray does with the icon, each from the loop unless said.
struct TTrayIconEvents {
  // A click, with the point on the desktop where it was made (XEmbed: the
  // pointer at the press) or where the host wants the menu.
  std::function<void(TTrayClick click, QPoint at)> Click;
  // The menu for a host that draws it itself (asked within the host's
  // call), and the item chosen there: its Index at each level.
  std::function<std::vector<TTrayMenuItem>()> Menu;
  std::function<void(std::vector<int> chosen)> MenuChosen;
  // The tray may have let go of the icon: its embedder went, or the watcher
  // dropped the item and kept it out.
  std::function<void()> Lost;
  // The watcher answered the item's latest registration: accepted, or
  // refused (an error, or no answer within the bound).
  std::function<void(bool accepted)> Answered;
  // A proxy of a StatusNotifierItem host made an item of its own of the
  // XEmbed icon (TTrayWatch notes which tray manager that is): the owner
  // may choose the tray again.
  std::function<void()> Proxied;
};

class TTrayIcon {
public:
  // trays: the watch whose bus the icon's item goes on; it outlives the icon.
  TTrayIcon(TTrayWatch& trays, TTrayIconEvents events);
  ~TTrayIcon();
  TTrayIcon(const TTrayIcon&) = delete;
  TTrayIcon& operator=(const TTrayIcon&) = delete;

  // The kind of tray the icon was put on last (None: none, or taken off).
  TTrayKind Kind() const;
  // Puts the icon on a tray of kind (not None), taking it off the other
  // kind, or only updates it where it is of that kind already.
  void PutOn(TTrayKind kind, const TTrayIconLook& look);
  // Puts the icon in its XEmbed window, shown even where no tray manager
  // embeds it (for a caller that must not depend on the desktop: the area
  // under a test's forced tray), or only updates it there; such an icon does
  // not look out for a proxy.
  void PutInWindow(const TTrayIconLook& look);
  // Shows the look where the icon is now; the picture is redrawn and the
  // host told only of what changed.
  void Update(const TTrayIconLook& look);
  // Takes it off its tray.
  void Remove();
  // Takes its item and the look-out off the bus, which is going (the
  // watch is dropped afterwards); an XEmbed icon stays.
  void LeaveBus();

  // Whether a tray shows it now: a watcher took its item and has a host,
  // or a tray manager embedded its window.
  bool InTray() const;
  // Whether the watcher accepted its item, or a tray manager embedded it
  // (also a window shown without a tray), whatever the hosts are.
  bool Accepted() const;
  // The item's name on the bus, or "".
  QString ItemService() const;
  // The window by which an XEmbed tray shows it, or nullptr.
  QWidget* Window() const;

  // An XEmbed icon that its tray let go asks the tray manager there is now.
  void DockAgain();
  // A watcher came (present) or went: the item registers with the new one,
  // or waits.
  void WatcherChanged(bool present);
  // An item that the watcher refused or never answered asks again.
  void RegisterAgain();

private:
  void PutAsItem(const TTrayIconLook& look);
  enum class TDocking { OnTray, WithoutTray };
  void PutAsXEmbed(const TTrayIconLook& look, TDocking docking);

  TTrayWatch& FTrays;
  TTrayIconEvents FEvents;
  // At most one of the two shows the icon.
  std::unique_ptr<TStatusNotifierItem> FItem;
  std::unique_ptr<TXEmbedTrayIcon> FXEmbed;
  // While the icon is docked by XEmbed where a StatusNotifierItem watcher
  // is: the look-out for a proxy's item of the icon.
  std::unique_ptr<TXEmbedProxyWatch> FProxyWatch;
  // Answers to a look-out of an earlier docking are dropped.
  std::shared_ptr<int> FAlive;
};

} // namespace desktop
