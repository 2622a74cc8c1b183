#pragma once

// One icon of the notification area as a StatusNotifierItem on the session
// bus: the tray of KDE Plasma, XFCE, GNOME with AppIndicator, waybar and
// swaybar. Only the shell's own sources include this.

#include "platform/desktop/TrayMenu.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QDBusConnection;

namespace desktop {

// The names by which a StatusNotifierItem host's watcher is reached.
inline constexpr const char* WatcherService = "org.kde.StatusNotifierWatcher";
inline constexpr const char* WatcherPath = "/StatusNotifierWatcher";
inline constexpr const char* WatcherInterface = "org.kde.StatusNotifierWatcher";
inline constexpr const char* ItemInterface = "org.kde.StatusNotifierItem";
inline constexpr const char* ItemPath = "/StatusNotifierItem";

// How long a call on the bus may wait for its answer. An asynchronous call
// (the item's own with the watcher) holds nothing up and gives a slow host
// time; a call that the GUI thread waits for (the shell's question whether a
// host is there) holds the program up for at most its own, shorter bound.
inline constexpr int BusAnswerLimitMs = 5000;
inline constexpr int BusWaitLimitMs = 2000;

// The sizes at which the icon is offered to the host, in pixels.
inline constexpr int ItemIconSizes[] = {16, 22, 24, 32, 48, 64};

// The host's requests, with the desktop point it names (x, y of the call).
struct TStatusNotifierCallbacks {
  std::function<void(QPoint)> ContextMenu; // the right button
  std::function<void(QPoint)> Activate;    // the left button
  // The items of the menu that the host shows itself (asked when the host
  // reads the menu, and before it shows it).
  std::function<std::vector<TTrayMenuItem>()> Menu;
  // An item of that menu was chosen: the Index of the item at each level.
  std::function<void(std::vector<int>)> MenuChosen;
  // The watcher has dropped the item and kept it out when asked again: no
  // host shows it.
  std::function<void()> Dropped;
  // The watcher answered the latest registration: accepted, or refused (an
  // error, or no answer within the bound).
  std::function<void(bool accepted)> Answered;
};

class TItemObject;
class TMenuObject;

// An item exported on bus under "org.kde.StatusNotifierItem-PID-N" at
// /StatusNotifierItem, with its menu (com.canonical.dbusmenu) at
// /StatusNotifierItem/Menu. The properties are answered from what the item
// holds now; a change of title, icon or tip is signalled only when it changes
// something, so an item that nobody changes causes no traffic. The item
// registers itself with the watcher on Register and again whenever told to
// (a watcher that started late or restarted). It takes its name and object
// path off the bus when destroyed.
class TStatusNotifierItem {
public:
  // id: the application's id (its executable's name); title: the title it shows.
  TStatusNotifierItem(QDBusConnection bus, const QString& id, const QString& title, TStatusNotifierCallbacks callbacks);
  ~TStatusNotifierItem();
  TStatusNotifierItem(const TStatusNotifierItem&) = delete;
  TStatusNotifierItem& operator=(const TStatusNotifierItem&) = delete;

  // Whether the item has its name on the bus: false until the bus has
  // answered (nothing waits for it), and when it refused the object path or
  // had no name to give. A name of the process that another connection owns
  // is passed over for the next.
  bool Exported() const { return FExported; }
  // The item's well-known name on the bus (the one asked for last, until the
  // bus has given it).
  const QString& ServiceName() const { return FServiceName; }
  // Its object path: /StatusNotifierItem, or one of its own for a second item.
  const QString& Path() const { return FPath; }

  // Asks the watcher to show the item (asynchronous; the answer sets
  // Registered, which is false until then), once the item has its name.
  // Does nothing when the item could not export its objects; where the bus
  // gave no name, the registration is refused (Answered) and the next one
  // asks the bus for a name again. A watcher
  // that drops the item (as GNOME's AppIndicator extension does with one it
  // could not read) is asked twice more; then the item counts as Dropped
  // until the next Register.
  void Register();
  // Whether the watcher accepted the last registration.
  bool Registered() const { return FRegistered; }
  // Whether the watcher dropped the item and kept it out (see Dropped).
  bool Dropped() const { return FDropped; }
  // Called when the watcher has gone: the item waits for a new one.
  void ForgetRegistration() { FRegistered = false; }

  void SetTitle(const QString& title);
  // images: every size of the icon, ascending (as an icon holds them). The
  // host is told of the new icon only when one of the pixmaps it reads
  // changes. Where an icon theme installed on the machine holds an icon
  // named by the item's id that is this picture at every size the item
  // offers, the item offers that icon by its name (IconName, with the
  // theme's folder as IconThemePath) and no pixmaps: a host that reads the
  // item again after each change of the tip then reads a few hundred bytes.
  // Elsewhere it names the icon in a theme folder of its own in the user's
  // runtime folder (RuntimeIconTheme.h), for hosts that draw an icon by its
  // name alone, and offers the pixmaps too.
  void SetIcon(const std::vector<QImage>& images);
  // The theme's icon the item offers by name ("" for none), and the folder
  // of its theme.
  const QString& IconName() const { return FIconName; }
  const QString& IconThemePath() const { return FIconThemePath; }
  void SetToolTip(const QString& tip);

  // The menu's object path.
  QString MenuPath() const { return FPath + QStringLiteral("/Menu"); }

private:
  friend class TItemObject;
  friend class TMenuObject;
  void Emit(const char* signal);
  // Asks the watcher whether it still lists the item (after it said that it
  // dropped an item).
  void CheckListed();
  void Listed(bool listed);
  void SendRegistration();
  // Asks the bus for the next name of the process, without waiting.
  void RequestName();

  std::unique_ptr<QDBusConnection> FBus;
  QString FServiceName;
  QString FPath;
  QString FId;
  QString FTitle;
  QString FToolTip;
  std::vector<QImage> FImages;
  QString FIconName;
  QString FIconThemePath;
  bool FIconPixmaps = true; // offered, as no installed theme holds the icon
  TStatusNotifierCallbacks FCallbacks;
  std::unique_ptr<TItemObject> FObject;
  std::unique_ptr<TMenuObject> FMenuObject;
  // Hears of the watcher's notice that it dropped an item.
  std::unique_ptr<QObject> FDropWatch;
  bool FObjectsExported = false; // the item's and the menu's object paths
  bool FExported = false;        // the name too
  bool FNamePending = false;
  int FNameAttempts = 0; // names asked for since the last given
  bool FRegistrationWanted = false;
  bool FRegistered = false;
  bool FDropped = false;
  int FRegistrationsAfterDrop = 0;
  // Answers of the watcher to older registrations are ignored.
  std::shared_ptr<int> FRegistration;
  // The bus's answer to a name request finds the item only while it lives.
  std::shared_ptr<int> FAlive;
};

// Looks out for an item of another program that stands for an XEmbed icon's
// window: a proxy that docks XEmbed icons and makes an item of each for a
// StatusNotifierItem host (KDE Plasma's on X11, LXQt's) names the window it
// holds in the item's WindowId, and shows that item with a title and tip of
// its own making (the window's class) in place of the program's. The items
// the watcher lists now and those it announces later are asked for their
// WindowId; found is called, from the loop, at the first that names window.
// Nothing waits for an answer.
class TXEmbedProxyWatch {
public:
  TXEmbedProxyWatch(QDBusConnection bus, std::uint32_t window, std::function<void()> found);
  ~TXEmbedProxyWatch();
  TXEmbedProxyWatch(const TXEmbedProxyWatch&) = delete;
  TXEmbedProxyWatch& operator=(const TXEmbedProxyWatch&) = delete;

private:
  class TReceiver;
  std::unique_ptr<TReceiver> FReceiver;
};

// The icon at size x size pixels as the host takes it: ARGB32 with the
// bytes of each pixel in network order (alpha first), rows from the top.
// images are the icon's sizes, ascending. The image of exactly that size is
// taken as it is; otherwise the nearest larger one (or, lacking one, the
// largest) is scaled: down by averaging over the area of each pixel with
// premultiplied alpha, so that neither detail nor translucent edges turn
// dark or jagged; up by whole multiples with the nearest pixel, so that small
// artwork stays crisp, and smoothly otherwise. No image gives transparent
// pixels.
QByteArray ItemPixmapData(const std::vector<QImage>& images, int size);

// The folder of icon themes (".../icons") that holds, in its hicolor theme,
// the icon name as a PNG at every size of ItemIconSizes, each with the
// pixels that ItemPixmapData gives of images at that size; "" when none
// does. The folders are searched as the desktop's icon lookup searches them:
// $XDG_DATA_HOME (~/.local/share), then each of $XDG_DATA_DIRS
// (/usr/local/share:/usr/share), each with "icons" appended.
QString ThemeFolderOfIcon(const QString& name, const std::vector<QImage>& images);

} // namespace desktop
