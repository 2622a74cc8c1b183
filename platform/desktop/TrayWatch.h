#pragma once

// What the desktop has of trays, known from the notices of the session bus
// and of the X server and from answers that arrive in the loop: nothing here
// waits for a peer. The shell asks it which trays are there, and has the
// icons it shows on the bus made here.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace desktop {

class TStatusNotifierItem;
class TXEmbedProxyWatch;
struct TStatusNotifierCallbacks;

// The kinds of tray an icon can be shown on.
enum class TTrayKind { None, StatusNotifierItem, XEmbed };

// The kind's name as tests and diagnostics show it: "StatusNotifierItem",
// "XEmbed", or "" for none.
const char* TrayKindName(TTrayKind kind);

// What the watch tells its owner, each from the loop.
struct TTrayWatchNotices {
  // Something that the choice of a tray depends on may have changed: a
  // host came or went, the watcher answered, an X tray manager was
  // announced or a window destroyed.
  std::function<void()> Changed;
  // The StatusNotifierItem watcher has a new owner (present), one that knows
  // nothing of the items registered before, or has gone.
  std::function<void(bool present)> WatcherChanged;
  // The bus the watch was connected to has gone (its daemon ended): the
  // owner lets go of what it made on it, then of the bus (Drop), and
  // Connect reaches a bus that is back.
  std::function<void()> BusLost;
};

// The trays of one desktop: a StatusNotifierItem watcher with its hosts on
// the session bus, and the X display's XEmbed tray manager.
//
// The watch keeps a connection of its own to the bus (named per attempt,
// so that one that went never stands for one that is back), learns the
// watcher's owner from the bus's notice of a change plus one asynchronous
// look-up, and asks the watcher whether it has a host whenever it says its
// hosts changed. A host is followed by its own name on the bus as well
// (org.kde.StatusNotifierHost-PID and the like), where it has one: a host
// whose name appears counts, also when the watcher says nothing of it (as
// kded's says nothing of a panel that starts again), and a watcher whose
// hosts have all gone counts as none, also while it still says it has one.
// Where the watcher is the Ayatana indicator service, which says it has a
// host as long as it runs, its hosts are the indicator applets, by their
// names on the bus. A watcher that does not answer in time is no tray; one
// that does not know the question is taken at its word.
class TTrayWatch {
public:
  explicit TTrayWatch(TTrayWatchNotices notices);
  ~TTrayWatch();
  TTrayWatch(const TTrayWatch&) = delete;
  TTrayWatch& operator=(const TTrayWatch&) = delete;

  // The bus to watch: a D-Bus address, or none for the session's (from
  // DBUS_SESSION_BUS_ADDRESS). Takes effect at the next Connect; Drop first.
  void SetBusAddress(std::optional<std::string> address);
  // Connects to the bus unless connected, and starts following its watcher
  // and hosts; false when no bus could be reached (or there is no
  // application object yet).
  bool Connect();
  bool Connected() const;
  // Lets go of the bus and forgets what it knew of it; the items made on it
  // must be gone first.
  void Drop();

  // Whether a watcher owns its name now.
  bool WatcherPresent() const;
  // Whether a watcher is there that has said it has a host, and whose hosts
  // have not all gone.
  bool HostPresent() const;

  // Whether Qt talks X11 to a display that has an XEmbed tray manager.
  bool XEmbedTrayPresent() const;
  // From now on the X server's notices that a tray manager may have gone (a
  // window destroyed) or come (its announcement) are Changed notices.
  // Idempotent.
  void FollowXEmbedTrays();

  // Where Qt talks X11: drops, before Qt sees them, the client messages to
  // the program's windows that no peer has a right to send (see
  // XEmbedTrayIcon.h). Once per application.
  void FilterClientMessages() const;

  // The tray to show an icon on now, as far as is known. On an X11 session
  // an XEmbed tray is taken first where there is one: there the right click
  // is the user's own, on our window, at the pointer, while some
  // StatusNotifierItem hosts never ask an item without an exported menu for
  // its menu (XFCE's panel shows its own). Under a Wayland session (the
  // program an X client of XWayland), and where the XEmbed tray is a proxy
  // that made an item of its own of an icon (NoteProxy), a host comes
  // first: such a tray knows nothing of where the icon is shown.
  TTrayKind Choice() const;
  // The tray manager (its window) that made an item of its own of an icon.
  void NoteProxy(std::uint32_t manager);

  // An item on the watched bus (connected or not: one on no bus is not
  // Exported). id: the application's id; title: the title it shows.
  std::unique_ptr<TStatusNotifierItem> NewItem(const QString& id, const QString& title,
                                               TStatusNotifierCallbacks callbacks) const;
  // A look-out on the watched bus for a proxy's item of the XEmbed icon
  // whose window is window.
  std::unique_ptr<TXEmbedProxyWatch> NewProxyWatch(std::uint32_t window, std::function<void()> found) const;

private:
  struct TState;
  std::unique_ptr<TState> F;
};

} // namespace desktop
