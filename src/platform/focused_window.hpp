#pragma once
// What the capture needs to know of the window that has the keyboard focus.
#include <string>

#include "base/result.hpp"

namespace penwick::platform {

struct FocusedWindow {
    // The class of its top-level window (X11's WM_CLASS class, e.g. "XTerm"),
    // or its instance name when it has no class; empty when it names none.
    std::string window_class;
    std::string instance;
    // Whether the application of the focused window owns the selection that
    // read_primary_selection() reads: what it has selected right now.
    bool owns_primary = false;
    // The process of its application; 0 when the window does not say.
    int process_id = 0;
    // Names the top-level window for a later activation (X11: its window id);
    // empty where windows cannot be named.
    std::string id;
};

Result<FocusedWindow> focused_window();

// Asks the window manager to give the keyboard focus to the window `id`
// names (FocusedWindow::id); answers once asked, not once it is done.
Result<void> activate_window(const std::string& id);

}  // namespace penwick::platform
