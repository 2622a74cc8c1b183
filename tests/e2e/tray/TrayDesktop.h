#pragma once

// What the tray tests share beyond driving the program: the work area, the StatusNotifierItem watcher and items read
// over the session bus with gdbus, and the panel of tools/with-sni-panel.

#include "UhrDesktop.h"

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

// Whether the screen shows the clock's blue ring within area.
bool ShowsTheIconImage(const TRect& area);
// Whether the window is mapped on the screen.
bool Mapped(const std::string& window);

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

} // namespace uhr::e2e
