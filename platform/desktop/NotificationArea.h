#pragma once

// The icons of the notification area on the trays the desktop has, each for
// its whole life: which tray shows it, what it takes to stay there while
// trays come and go, and when it counts as lost. The layer above tells an
// icon what it looks like and when it goes, and hears of its clicks, its menu
// and its loss; how a tray is spoken to stays in here.

#include "platform/desktop/IconLook.h"
#include "platform/desktop/TrayClick.h"
#include "platform/desktop/TrayMenu.h"

#include <QPoint>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace desktop {

class TNotificationIcon;

// A timer of the area, kept by the layer above on its clock. Start sets it to
// run the due function once, ms from now, from the loop (a timer already
// running starts afresh), and answers false when no timer could be set; Stop
// takes it back, if it runs.
struct TAreaTimer {
  std::function<bool(unsigned ms)> Start;
  std::function<void()> Stop;
};
// Makes a timer that runs due when it falls due.
using TAreaTimerMaker = std::function<TAreaTimer(std::function<void()> due)>;

// What an icon tells its owner, each from the loop unless said.
struct TIconNotices {
  // A click, with the point on the desktop where it was made or where the
  // tray wants the menu.
  std::function<void(TTrayClick click, QPoint at)> Click;
  // The menu for a tray that draws it itself (asked within the tray's
  // request), and the item chosen there: its Index at each level.
  std::function<std::vector<TTrayMenuItem>()> Menu;
  std::function<void(std::vector<int> chosen)> MenuChosen;
  // The icon was shown, or offered to a tray, and no tray has shown it for
  // the grace (LostGraceMs) since: once, until a tray shows it again.
  std::function<void()> Lost;
};

// Where an icon is, for diagnostics and tests: whether a tray took it, the
// kind of tray by name ("" for none) and the icon's own name there ("" for
// none).
struct TIconPlace {
  bool Taken = false;
  std::string Tray;
  std::string Name;
};

// The trays of the desktop, shared by the icons shown on them, and what the
// icons need to follow them. Nothing here waits for a peer: what the desktop
// has is learnt from its notices and answers in the loop.
class TNotificationArea {
public:
  // How long a tray has to take an icon back before the icon counts as lost.
  static constexpr unsigned LostGraceMs = 5000;

  // timers: makes the area's timers, which run only while something is
  // stranded or being tried again.
  explicit TNotificationArea(const TAreaTimerMaker& timers);
  ~TNotificationArea();
  TNotificationArea(const TNotificationArea&) = delete;
  TNotificationArea& operator=(const TNotificationArea&) = delete;

  // Starts following the desktop's trays, so that Available knows them by
  // the time it is asked; an area that follows them goes on doing so.
  void Watch();
  // Whether the desktop has a tray that would show an icon now, as far as is
  // known without waiting: one that has not answered yet counts as none.
  bool Available();
  // Takes every icon off its tray and lets go of the desktop's trays, as at
  // the end of the application; an icon shown afterwards starts afresh.
  void Leave();

private:
  friend class TNotificationIcon;
  struct TState;
  std::unique_ptr<TState> F;
};

// One icon of the area, on a tray from its first Show until Remove or its
// end.
class TNotificationIcon {
public:
  // area outlives the icon.
  TNotificationIcon(TNotificationArea& area, TIconNotices notices);
  ~TNotificationIcon();
  TNotificationIcon(const TNotificationIcon&) = delete;
  TNotificationIcon& operator=(const TNotificationIcon&) = delete;

  // Shows look: the first time on the tray there is, later where the icon is
  // (one on no tray yet takes a tray that has come since).
  void Show(const TIconLook& look);
  // Takes the icon off its tray for good.
  void Remove();

  TIconPlace Place() const;
  // The window by which the tray shows the icon, where it is one, or nullptr.
  QWidget* Window() const;

private:
  friend class TNotificationArea;
  struct TState;
  std::unique_ptr<TState> F;
};

} // namespace desktop
