#pragma once

// What the tray tests share beyond driving the program: the work area, the StatusNotifierItem watcher and items read
// over the session bus with gdbus, the panel of tools/with-tray-panel and, on GNOME, its probe of the shell's top bar.

#include "UhrDesktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace uhr::e2e {

// Where the button "Ausblenden" lies in the main window's client area.
inline constexpr int ButtonHideX = 156;
inline constexpr int ButtonHideY = 308;

// The work area of the desktop (_NET_WORKAREA): the screen without the
// panels' struts. Qt keeps a popup menu inside it.
std::optional<TRect> WorkArea();
// Where a menu of size menu that is asked to open at (x, y) has its top-left
// corner: at the point, moved only as far as needed to keep it inside the
// work area (as Qt places a popup menu). The distance of the real menu from
// it is the measure of a menu opened "at the point".
std::pair<int, int> MenuDistance(const TWindowInfo& menu, int x, int y);

// The program's (pid) icons that a tray has embedded: windows of its class,
// of an icon's size, below a top-level window of another program, and
// viewable; their places on the screen.
std::vector<TRect> EmbeddedIcons(int pid);
// Whether the screen shows the clock's blue ring within area.
bool ShowsTheIconImage(const TRect& area);
// The smallest rectangle of a picture of area that holds every pixel (x, y)
// for which marked holds, on the screen; nothing where none does.
std::optional<TRect> MarkedPixels(const TPicture& picture, const TRect& area,
                                  const std::function<bool(int x, int y)>& marked);
// Where the screen shows the clock's blue ring within area: the smallest
// rectangle that holds every pixel of it; nothing while no such pixel is there.
std::optional<TRect> IconImageWithin(const TRect& area);
// The program's window of an embedded icon: the one of its windows at the
// icon's place; "" when none is.
std::string IconWindowAt(const TRect& icon, const std::string& mainWindow);
// The program's tip: a shown window of its class that is neither the main
// window nor the icon's, of a tip's size.
std::optional<TWindowInfo> ShownTip(const std::string& mainWindow, const std::string& iconWindow);
// Whether the window is mapped on the screen.
bool Mapped(const std::string& window);
// The window's client area once it has held still for three readings in a
// row while viewable (a window manager frames a window after it is mapped,
// and the program's placement follows the frame); nothing when it never
// does.
std::optional<TRect> SettledPlace(const std::string& window);
// Whether the window manager has put the window into the iconic state
// (WM_STATE): minimised.
bool Iconic(const std::string& window);

// Runs "$UHR_SNI_PANEL command" (start, stop, crash) to its end; true when it
// succeeded.
bool Panel(const std::string& command);

// The items the watcher lists (its RegisteredStatusNotifierItems), empty
// without a watcher.
std::vector<std::string> RegisteredItems();
// The bus name of the program's item (pid) among the registered ones, or "".
std::string ItemOf(int pid);
// A property of the item at /StatusNotifierItem, as gdbus prints it.
std::string ItemProperty(const std::string& service, const std::string& name);
// Calls a method of the item with two integers, as a host does.
bool CallItem(const std::string& service, const std::string& method, int x, int y);
// Whether a name is owned on the session bus.
bool BusNameOwned(const std::string& name);

// The desktop of tools/with-tray-panel: UHR_SNI_HOST (xfce, sway or gnome).
std::string SniHost();

// An item's icon in GNOME Shell's top bar, as the probe of tools/with-tray-panel
// reads it from the shell.
struct TTopBarIcon {
  std::string Item; // the item's bus name
  TRect Place;      // on the screen
  bool Shown = false;
  // The AppIndicator extension found the item complete and keeps it; until
  // then the icon is an empty placeholder.
  bool Ready = false;
  int ImageWidth = 0; // of the image taken from IconPixmap or a theme's file; 0 for none
  bool MenuOpen = false;
};
std::vector<TTopBarIcon> TopBarIcons();
std::optional<TTopBarIcon> TopBarIconOf(const std::string& item);
// Waits for the top bar to show the item complete: the AppIndicator
// extension puts an empty icon there as soon as the item registers, reads the
// item and completes the icon or drops it (about a second later; under load
// it sometimes drops one it could read, and the program, pid, registers it
// again under the same name). Fails the test, saying what it saw, when the
// icon never is complete.
std::optional<TTopBarIcon> WaitForCompleteTopBarIcon(const std::string& item, int pid);
// An entry of the shell's open menu of an icon.
struct TTopBarMenuItem {
  std::string Label;
  TRect Place;
};
std::vector<TTopBarMenuItem> TopBarMenuItems(const std::string& item);
// A click into the shell by its virtual pointer (button 1 left, 2 middle, 3
// right): real input, as the shell's own event handling sees it.
void ShellClick(int x, int y, int button);
// Activates an X window as the shell's overview does when it is chosen
// there: a minimised one comes back. False when the shell does not know it.
bool ShellActivate(const std::string& window);

// A test on a desktop of tools/with-tray-panel: the panel started (unless a
// test wants it late) and the program's window shown.
class TPanelDesktopTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("UHR_SNI_PANEL") == nullptr) GTEST_SKIP() << "not on tools/with-tray-panel";
    if (StartPanelFirst) {
      ASSERT_TRUE(Panel("start")) << "the panel did not start";
    }
    Window = Uhr.WaitForMainWindow();
    ASSERT_FALSE(Window.empty()) << "the window \"Uhr\" did not appear";
    // sway and i3 set no frame extents (sway places an X window itself).
    const std::string host = SniHost();
    if (host != "sway" && host != "waybar" && host != "i3") {
      ASSERT_TRUE(WaitUntilPlaced(Window)) << "the window did not come to stand framed in the middle of the screen";
    }
  }

  // The pointer leaves the button first: xdotool's synchronous move to where
  // the pointer is already waits for a move that never comes.
  void ClickAusblenden() const {
    RunCommand("xdotool mousemove 1 300");
    Uhr.ClickAt(ButtonHideX, ButtonHideY);
  }

  // Hides the program and returns where iconIn finds its icon in the panel,
  // once the watcher lists its item and the window is gone.
  std::optional<TRect> HideToPanel(const std::function<std::optional<TRect>()>& iconIn) const {
    ClickAusblenden();
    EXPECT_TRUE(WaitFor([&] { return !ItemOf(Uhr.Pid()).empty() && !Mapped(Window); }))
        << "no item registered, or the window stayed";
    std::optional<TRect> icon;
    EXPECT_TRUE(WaitFor([&] { return (icon = iconIn()).has_value(); })) << "the panel shows no icon of the clock";
    if (icon) {
      std::cout << "icon at " << icon->Left << "," << icon->Top << ", " << icon->Width << "x" << icon->Height << "\n";
    }
    return icon;
  }

  bool StartPanelFirst = true;
  TUhrProcess Uhr;
  std::string Window;
};

} // namespace uhr::e2e
