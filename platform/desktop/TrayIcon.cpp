/*
 * Keeps one icon of the program in the notification area, either as a StatusNotifierItem on the
 * session bus (FItem) or as an XEmbed window (FXEmbed). PutOn and PutInWindow take the old form
 * off before they make another, and which pointer is set is the whole record of the current kind.
 * Later changes of look go through Update to the form in use. Answers of the host and mouse clicks
 * come back through FEvents.
 */
#include "platform/desktop/TrayIcon.h"
#include "platform/desktop/StatusNotifierItem.h"
#include "platform/desktop/XEmbedTrayIcon.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <utility>

namespace desktop {

TTrayIcon::TTrayIcon(TTrayWatch& trays, TTrayIconEvents events)
    : FTrays(trays), FEvents(std::move(events)), FAlive(std::make_shared<int>(0)) {}

TTrayIcon::~TTrayIcon() { Remove(); }

TTrayKind TTrayIcon::Kind() const {
  if (FItem) {
    return TTrayKind::StatusNotifierItem;
  }
  return FXEmbed ? TTrayKind::XEmbed : TTrayKind::None;
}

void TTrayIcon::PutOn(TTrayKind kind, const TTrayIconLook& look) {
  // None takes nothing off: like the kind already in use, it only refreshes the look. Remove is
  // what clears the icon.
  if (kind == TTrayKind::None || kind == Kind()) {
    Update(look);
    return;
  }
  Remove();
  if (kind == TTrayKind::StatusNotifierItem) {
    PutAsItem(look);
  } else {
    PutAsXEmbed(look, TDocking::OnTray);
  }
}

void TTrayIcon::PutInWindow(const TTrayIconLook& look) {
  // An icon that is already XEmbed keeps its place, docked or not; only its look changes.
  if (Kind() == TTrayKind::XEmbed) {
    Update(look);
    return;
  }
  Remove();
  PutAsXEmbed(look, TDocking::WithoutTray);
}

void TTrayIcon::PutAsItem(const TTrayIconLook& look) {
  TStatusNotifierCallbacks callbacks;
  callbacks.ContextMenu = [this](QPoint at) {
    if (FEvents.Click) {
      FEvents.Click(TTrayClick::RightDown, at);
    }
  };
  callbacks.Activate = [this](QPoint at) {
    if (FEvents.Click) {
      FEvents.Click(TTrayClick::LeftDown, at);
    }
  };
  // The item calls none of these when empty.
  callbacks.Menu = FEvents.Menu;
  callbacks.MenuChosen = FEvents.MenuChosen;
  callbacks.Dropped = FEvents.Lost;
  callbacks.Answered = FEvents.Answered;
  FItem = FTrays.NewItem(look.Id, look.Title, std::move(callbacks));
  FItem->SetIcon(look.Images);
  FItem->SetToolTip(look.Tip);
  // Comes last, so that a host reading the item on registration finds its icon and tip set. The
  // outcome arrives later through Answered.
  FItem->Register();
}

void TTrayIcon::PutAsXEmbed(const TTrayIconLook& look, TDocking docking) {
  // The icon calls neither when empty.
  TXEmbedCallbacks callbacks{FEvents.Click, FEvents.Lost};
  FXEmbed = std::make_unique<TXEmbedTrayIcon>(std::move(callbacks));
  FXEmbed->SetImages(look.Images);
  FXEmbed->SetToolTip(look.Tip);
  // When docking fails with OnTray, the undocked icon is kept: Kind then says XEmbed while InTray
  // is false, and DockAgain can try once more.
  if (!FXEmbed->Dock() && docking == TDocking::WithoutTray) {
    FXEmbed->ShowWithoutTray();
  }
  FTrays.FollowXEmbedTrays();
  // A proxy that makes an item of the icon for a host shows the window's
  // class as the title and no tip: the icon is to move to an item of its own.
  QWidget* window = FXEmbed->Window();
  if (window == nullptr || docking == TDocking::WithoutTray || !FTrays.WatcherPresent()) {
    return;
  }
  // Read now, so that the proxy is noted against the tray manager of this moment, even if another
  // has taken over when the watch reports.
  const std::uint32_t manager = XEmbedTrayManager();
  FProxyWatch = FTrays.NewProxyWatch(static_cast<std::uint32_t>(window->winId()),
                                     [this, manager, alive = std::weak_ptr<int>(FAlive)] {
                                       // Outside the look-out, which the move ends.
                                       QTimer::singleShot(0, QCoreApplication::instance(), [this, manager, alive] {
                                         // The order matters: alive is tested before FXEmbed is
                                         // read, as this object may be gone by then. FXEmbed is
                                         // empty if the icon was removed or moved meanwhile.
                                         if (alive.expired() || !FXEmbed) {
                                           return;
                                         }
                                         FTrays.NoteProxy(manager);
                                         if (FEvents.Proxied) {
                                           FEvents.Proxied();
                                         }
                                       });
                                     });
}

void TTrayIcon::Update(const TTrayIconLook& look) {
  if (FItem) {
    FItem->SetTitle(look.Title);
    FItem->SetIcon(look.Images);
    FItem->SetToolTip(look.Tip);
  }
  if (FXEmbed) {
    // The icon repaints only for another picture, and the tip costs no
    // repaint: the tip follows the clock once a second.
    FXEmbed->SetImages(look.Images);
    FXEmbed->SetToolTip(look.Tip);
  }
}

void TTrayIcon::Remove() {
  FProxyWatch.reset();
  FItem.reset();
  FXEmbed.reset();
}

void TTrayIcon::LeaveBus() {
  FProxyWatch.reset();
  FItem.reset();
}

bool TTrayIcon::InTray() const {
  if (FItem) {
    // Stricter than Accepted: with a watcher that took the item but no host to draw it, Accepted
    // is true and InTray false.
    return FItem->Exported() && FItem->Registered() && !FItem->Dropped() && FTrays.HostPresent();
  }
  return FXEmbed && FXEmbed->Docked();
}

bool TTrayIcon::Accepted() const { return FItem ? FItem->Registered() : FXEmbed && FXEmbed->Docked(); }

QString TTrayIcon::ItemService() const { return FItem ? FItem->ServiceName() : QString(); }

QWidget* TTrayIcon::Window() const { return FXEmbed ? FXEmbed->Window() : nullptr; }

void TTrayIcon::DockAgain() {
  if (FXEmbed && !FXEmbed->Docked()) {
    FXEmbed->Dock();
  }
}

void TTrayIcon::WatcherChanged(bool present) {
  if (!FItem) {
    return;
  }
  if (present) {
    FItem->Register(); // a new watcher knows nothing of the item
  } else {
    FItem->ForgetRegistration();
  }
}

void TTrayIcon::RegisterAgain() {
  // A dropped item is left alone, since Register would end its Dropped state; only a new watcher
  // (WatcherChanged) asks for it again.
  if (FItem && !FItem->Registered() && !FItem->Dropped()) {
    FItem->Register();
  }
}

} // namespace desktop
