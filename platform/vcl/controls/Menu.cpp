#include "platform/vcl/controls/Menu.h"
#include "platform/desktop/DisplaySession.h"

#include "platform/vcl/controls/Form.h"
#include "platform/vcl/layout/ClassRegistry.h"
#include "platform/vcl/layout/LayoutReader.h"
#include "platform/vcl/layout/PropertyTable.h"
#include "platform/vcl/runtime/EventExceptions.h"
#include "platform/win32/user/Metrics.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <map>
#include <utility>

namespace vcl {

// ---- TMenuItem ----

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
  while (!FItems.empty()) {
    delete FItems.back();
  }
  if (FParent != nullptr) {
    FParent->Remove(this);
  }
}

void TMenuItem::Add(TMenuItem* item) {
  if (item == nullptr || item == this) {
    return;
  }
  if (item->FParent != nullptr) {
    item->FParent->Remove(item);
  }
  FItems.push_back(item);
  item->FParent = this;
}

void TMenuItem::Remove(TMenuItem* item) {
  auto place = std::find(FItems.begin(), FItems.end(), item);
  if (place == FItems.end()) {
    return;
  }
  FItems.erase(place);
  item->FParent = nullptr;
}

void TMenuItem::Click() {
  if (OnClick) {
    OnClick(this);
  }
}

void TMenuItem::SetParentComponent(TComponent* parent) {
  if (auto* menu = dynamic_cast<TPopupMenu*>(parent)) {
    menu->Items()->Add(this);
  } else if (auto* item = dynamic_cast<TMenuItem*>(parent)) {
    item->Add(this);
  }
}

bool TMenuItem::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
  static const TPropertyRow<TMenuItem> properties[] = {
      {"Caption", [](TMenuItem& item, const TPropertyInput& input) { item.SetCaption(input.Value.AsString()); }},
      {"Enabled", [](TMenuItem& item, const TPropertyInput& input) { item.SetEnabled(input.Value.AsBoolean()); }},
      {"Visible", [](TMenuItem& item, const TPropertyInput& input) { item.SetVisible(input.Value.AsBoolean()); }},
      {"Checked", [](TMenuItem& item, const TPropertyInput& input) { item.SetChecked(input.Value.AsBoolean()); }},
      {"OnClick", [](TMenuItem& item,
                     const TPropertyInput& input) { item.OnClick = input.Reader.Handler<TNotifyEvent>(input.Value); }},
  };
  return ReadProperties(*this, properties, name, value, reader) || TComponent::ReadProperty(name, value, reader);
}

// ---- TPopupMenu ----

TPopupMenu::TPopupMenu(TComponent* owner)
    : TComponent(owner), FItems(new TMenuItem(nullptr)), FAlive(std::make_shared<bool>(true)) {}

TPopupMenu::~TPopupMenu() {
  *FAlive = false;
  if (FOpenMenu != nullptr) {
    FOpenMenu->close();
  }
  delete FItems;
}

namespace {

void AddItems(QMenu* menu, TMenuItem* parent, std::map<QAction*, TMenuItem*>& actions) {
  for (int i = 0; i < parent->Count(); ++i) {
    TMenuItem* item = parent->Items(i);
    if (!item->Visible()) {
      continue;
    }
    if (item->Caption() == "-") {
      menu->addSeparator();
      continue;
    }
    QString text = QString::fromUtf8(item->Caption());
    if (item->Count() > 0) {
      QMenu* submenu = menu->addMenu(text);
      submenu->setEnabled(item->Enabled());
      AddItems(submenu, item, actions);
      continue;
    }
    QAction* action = menu->addAction(text);
    action->setEnabled(item->Enabled());
    if (item->Checked()) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    actions[action] = item;
  }
}

bool Contains(const TMenuItem* parent, const TMenuItem* item) {
  for (int i = 0; i < parent->Count(); ++i) {
    if (parent->Items(i) == item || Contains(parent->Items(i), item)) {
      return true;
    }
  }
  return false;
}

// The window the menu belongs to: the shown window of the form that owns
// it. On Wayland a popup can only stand on a surface of its own program, so
// a menu without such a window would become a window of its own.
QWidget* HostWindow(const TComponent* component) {
  for (const TComponent* owner = component; owner != nullptr; owner = owner->Owner()) {
    if (const auto* form = dynamic_cast<const TCustomForm*>(owner)) {
      QWidget* widget = form->Widget();
      return widget != nullptr && widget->isVisible() && !widget->isMinimized() ? widget : nullptr;
    }
  }
  return nullptr;
}

// The visible items of parent, as a tray that shows the menu itself shows them.
std::vector<desktop::TTrayMenuItem> Describe(const TMenuItem* parent) {
  std::vector<desktop::TTrayMenuItem> items;
  for (int i = 0; i < parent->Count(); ++i) {
    const TMenuItem* item = parent->Items(i);
    if (!item->Visible()) {
      continue;
    }
    items.push_back(desktop::TTrayMenuItem{i, item->Caption(), item->Enabled(), item->Checked(), Describe(item)});
  }
  return items;
}

// Runs the item that the tray's menu chose, as a click in the menu would:
// only an item that is still there, visible and enabled, and no submenu.
void RunChosen(TMenuItem* parent, const std::vector<int>& path) {
  TMenuItem* item = parent;
  for (const int index : path) {
    if (index < 0 || index >= item->Count()) {
      return;
    }
    item = item->Items(index);
    if (!item->Visible() || !item->Enabled()) {
      return;
    }
  }
  if (item == parent || item->Count() > 0 || item->Caption() == "-") {
    return;
  }
  try {
    item->Click();
  } catch (...) {
    HandleEventException(item);
  }
}

} // namespace

void TPopupMenu::Popup(int x, int y) {
  if (FShowing) {
    return;
  }
  if (OnPopup) {
    OnPopup(this);
  }
  // With its form's window shown, the menu is a popup of that window. With
  // the window hidden (the menu of the notification area) there is nothing
  // to stand on under Wayland: the menu becomes a small window of its own,
  // and its fixed size lets a tiling compositor float it instead of
  // stretching it over the screen. Under X11 a popup needs no host.
  QWidget* host = HostWindow(this);
  QMenu menu(host);
  std::map<QAction*, TMenuItem*> actions;
  AddItems(&menu, FItems, actions);
  if (menu.isEmpty()) {
    return;
  }

  // (x, y) is in screen coordinates; the menu opens at that place of the desktop.
  win32::POINT onDesktop = win32::ScreenToDesktop(win32::POINT{x, y});
  QPoint point(onDesktop.x, onDesktop.y);
  int width = menu.sizeHint().width();
  if (FAlignment == paRight) {
    point.rx() -= width;
  } else if (FAlignment == paCenter) {
    point.rx() -= width / 2;
  }

  if (host == nullptr && desktop::QtTalksWayland()) {
    menu.setFixedSize(menu.sizeHint());
  }

  // A menu that the display never shows can neither be seen nor be closed
  // with the mouse; it closes when the program loses the focus it had while
  // the menu opened (a click elsewhere), as it does on Escape and when the
  // program is told to end.
  QPointer<QMenu> open(&menu);
  bool wasActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
  QMetaObject::Connection focus = QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &menu,
                                                   [open, &wasActive](Qt::ApplicationState state) {
                                                     if (state == Qt::ApplicationActive) {
                                                       wasActive = true;
                                                     } else if (wasActive && open) {
                                                       open->close();
                                                     }
                                                   });

  std::shared_ptr<bool> alive = FAlive;
  FShowing = true;
  FOpenMenu = &menu;
  FChosenWhileOpen.reset();
  QAction* chosen = menu.exec(point);
  QObject::disconnect(focus);
  if (!*alive) {
    return;
  }
  FShowing = false;
  FOpenMenu = nullptr;
  if (FChosenWhileOpen) {
    RunChosen(FItems, *std::exchange(FChosenWhileOpen, std::nullopt));
    return;
  }

  // The click runs after the menu has closed, and only for an item that is
  // still in the menu: a handler run inside the menu's loop may have
  // destroyed it.
  auto found = actions.find(chosen);
  if (found == actions.end() || !Contains(FItems, found->second)) {
    return;
  }
  try {
    found->second->Click();
  } catch (...) {
    HandleEventException(found->second);
  }
}

desktop::TTrayMenuProvider TPopupMenu::TrayMenuProvider() {
  const std::weak_ptr<bool> alive = FAlive;
  desktop::TTrayMenuProvider provider;
  provider.Items = [this, alive] {
    const std::shared_ptr<bool> living = alive.lock();
    if (!living || !*living) {
      return std::vector<desktop::TTrayMenuItem>();
    }
    if (OnPopup) {
      OnPopup(this);
    }
    // OnPopup may have destroyed the menu.
    return *living ? Describe(FItems) : std::vector<desktop::TTrayMenuItem>();
  };
  provider.Choose = [this, alive](const std::vector<int>& chosen) {
    const std::shared_ptr<bool> living = alive.lock();
    if (!living || !*living) {
      return;
    }
    if (FShowing && FOpenMenu != nullptr) {
      FChosenWhileOpen = chosen;
      FOpenMenu->close();
      return;
    }
    RunChosen(FItems, chosen);
  };
  return provider;
}

bool TPopupMenu::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
  static const TEnumName<TPopupAlignment> alignments[] = {
      {paLeft, "paLeft"}, {paRight, "paRight"}, {paCenter, "paCenter"}};
  static const TPropertyRow<TPopupMenu> properties[] = {
      {"Alignment", [](TPopupMenu& menu, const TPropertyInput& input) { menu.SetAlignment(input.Enum(alignments)); }},
      {"OnPopup", [](TPopupMenu& menu,
                     const TPropertyInput& input) { menu.OnPopup = input.Reader.Handler<TNotifyEvent>(input.Value); }},
  };
  return ReadProperties(*this, properties, name, value, reader) || TComponent::ReadProperty(name, value, reader);
}

void RegisterMenuComponents() {
  RegisterComponentClass<TMenuItem>("TMenuItem");
  RegisterComponentClass<TPopupMenu>("TPopupMenu");
}

} // namespace vcl
