#pragma once
// Which monitor holds a window: pure arithmetic on physical pixels, shared by
// the backends and unit-tested without a display.
#include <optional>
#include <vector>

#include "host/app.hpp"

namespace penwick::host {

struct PhysicalRect {
    PhysicalPosition position;
    PhysicalSize size;
};

// The monitor that holds `window`: the one it overlaps most (the first of
// equals), else, when it overlaps none, the one nearest to its centre.
// None only when there are no monitors.
std::optional<Monitor> monitor_holding(const std::vector<Monitor>& monitors, PhysicalRect window);

// Where `window` goes when the monitors have changed (a screen shrank, a
// monitor was unplugged): none while the monitors still show all of it;
// otherwise the place nearest to where it stands that lies wholly on the
// monitor that holds it, its top-left corner on the monitor's when it is
// larger than that monitor. None also when there are no monitors.
std::optional<PhysicalPosition> position_kept_on_monitors(const std::vector<Monitor>& monitors, PhysicalRect window);

}  // namespace penwick::host
