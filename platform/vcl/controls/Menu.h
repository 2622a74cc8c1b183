#pragma once

#include "platform/desktop/TrayMenu.h"
#include "platform/vcl/Component.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;

// Menus. A menu item belongs to the menu (or item) it is placed in and is
// owned, like the menu, by the form; destroying a menu or an item destroys
// the items in it.
namespace vcl {

class TMenuItem : public TComponent {
public:
  explicit TMenuItem(TComponent* owner);
  // Destroys the items in it, then leaves its parent item.
  ~TMenuItem() override;

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption) { FCaption = caption; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled) { FEnabled = enabled; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool visible) { FVisible = visible; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool checked) { FChecked = checked; }

  // The items in this one, in order.
  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int index) const { return FItems.at(static_cast<size_t>(index)); }
  TMenuItem* Parent() const { return FParent; }
  // Appends item (taking it out of its former parent item).
  void Add(TMenuItem* item);
  void Remove(TMenuItem* item);

  TNotifyEvent OnClick;
  // Runs OnClick.
  virtual void Click();

  // A layout puts an item into the menu or item it is nested in.
  void SetParentComponent(TComponent* parent) override;
  // Caption, Enabled, Visible, Checked, OnClick.
  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override;

private:
  std::string FCaption;
  bool FEnabled = true;
  bool FVisible = true;
  bool FChecked = false;
  std::vector<TMenuItem*> FItems;
  TMenuItem* FParent = nullptr;
};

enum TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TComponent {
public:
  explicit TPopupMenu(TComponent* owner);
  // Destroys its items.
  ~TPopupMenu() override;

  // The root item; the menu's items are the root item's.
  TMenuItem* Items() const { return FItems; }

  // Where the menu stands against the point of Popup: paLeft puts its left
  // edge there, paRight its right edge, paCenter its middle.
  TPopupAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TPopupAlignment alignment) { FAlignment = alignment; }

  // Opens the menu at the screen point (x, y) and returns when it closes.
  // While it is open, its loop delivers posted messages and timers. Either
  // mouse button chooses an item; the chosen item's Click runs after the
  // menu has closed, its exception going to the application's handler.
  // The menu may be destroyed while it is open; it closes then.
  virtual void Popup(int x, int y);
  // True while Popup runs.
  bool Showing() const { return FShowing; }

  // The menu as a tray that draws it itself takes it: the visible items, as
  // the menu would show them now (OnPopup runs first, as before the menu
  // opens), and the choice of one of them by its place, which runs only an
  // item that is there, visible and enabled, and no submenu. A choice while
  // the menu is open closes it, and the item runs once it has closed. The
  // provider does nothing once the menu is destroyed.
  desktop::TTrayMenuProvider TrayMenuProvider();

  TNotifyEvent OnPopup;

  // Alignment, OnPopup.
  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override;

private:
  TMenuItem* FItems;
  TPopupAlignment FAlignment = paLeft;
  bool FShowing = false;
  QMenu* FOpenMenu = nullptr;
  // An item that a tray chose while the menu was open, to run after it.
  std::optional<std::vector<int>> FChosenWhileOpen;
  // Cleared by the destructor, so that Popup sees it when the menu was
  // destroyed while it was open.
  std::shared_ptr<bool> FAlive;
};

// Makes TMenuItem and TPopupMenu known to the layout reader (RegisterStandardClasses calls it).
void RegisterMenuComponents();

} // namespace vcl
