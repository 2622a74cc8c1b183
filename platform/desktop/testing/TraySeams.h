#pragma once

// The seams of the notification area: what the tests set in place of the
// desktop's trays. The desktop layer defines them; only the layer itself and
// the tests see this header (desktop_testing), so the program cannot call
// them.

#include <optional>
#include <string>

namespace desktop {

// While set, every area answers available, whatever the desktop has, and an
// icon goes to a window of its own that no tray needs to embed (true), or to
// none (false); std::nullopt gives the desktop's answer back.
void SetTrayOverride(std::optional<bool> available);
// While set, every area, also one made later, looks for StatusNotifierItem
// hosts on the bus at address instead of the session bus, letting go of the
// bus it had;
// std::nullopt gives the session bus back.
void SetTrayBusOverride(const std::optional<std::string>& address);

} // namespace desktop
