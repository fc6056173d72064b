#pragma once
// The rule the X11 answers to what the GTK host asks of the window system
// (platform/gdk_window_system.hpp, answered in gdk_window_system.cpp) follow
// for the keyboard focus.
#include <optional>

namespace penwick::platform::x11 {

// What one X focus event (core or XInput 2; both use the same numbers for
// the modes they share) says of a top-level window's focus: focused, not
// focused, or nothing (a grab's start or end, a move between the window and
// its own children, the pointer's focus).
std::optional<bool> focus_after_event(bool focus_in, int mode, int detail);

}  // namespace penwick::platform::x11
